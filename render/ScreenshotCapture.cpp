/*
 * Turns a request into a PNG in two steps: Record trades the flag for a pending readback, and
 * Finish consumes that readback and encodes its pixels. The command list given to Record has to be
 * submitted before Finish runs, since flushing the queue only completes work already handed to it.
 * Standard exceptions raised while reading back or saving are printed and end the attempt without
 * reaching the caller.
 */
#include "render/ScreenshotCapture.h"

#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/TextureReadback.h"
#include "d3d12/ThrowIfFailed.h"

#include <DirectXTex.h>
#include <comdef.h>

#include <ctime>
#include <exception>
#include <iostream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

ScreenshotCapture::ScreenshotCapture(fs::path screenshotFolder)
    : folder(std::move(screenshotFolder))
{}

ScreenshotCapture::~ScreenshotCapture() = default;

void ScreenshotCapture::Record(CommandList& commandList, const Texture& frame)
{
    if (!requested)
        return;
    // Cleared before the attempt, so a readback that throws is reported once and not retried on
    // each later frame.
    requested = false;
    try {
        pending = std::make_unique<TextureReadback>(commandList, frame);
    } catch (const std::exception& error) {
        std::cerr << "Screenshot not taken: " << error.what() << '\n';
    }
}

fs::path ScreenshotCapture::NextFileName() const
{
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    // The program's one thread of logic is the only caller.
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
    fs::path file = folder / (std::string(stamp) + ".png");
    std::error_code error;
    // If the plain name and "_2" both exist, n reaches 3 and "_3" is returned. A failed existence
    // check counts as not existing, which ends the loop.
    for (int n = 2; fs::exists(file, error); ++n)
        file = folder / (std::string(stamp) + "_" + std::to_string(n) + ".png");
    return file;
}

fs::path ScreenshotCapture::Finish(Device& device)
{
    if (!pending)
        return {};
    // Taking ownership here empties pending on every path out, failures included.
    const std::unique_ptr<TextureReadback> readback = std::move(pending);
    try {
        device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).Flush();
        // What the screen shows is opaque, whatever the back buffer's alpha holds.
        std::vector<uint8_t> pixels = readback->ReadRgba8(ReadbackAlpha::Opaque);

        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            std::cerr << "Screenshot not saved: the folder " << folder.string()
                      << " cannot be made: " << error.message() << '\n';
            return {};
        }
        const fs::path file = NextFileName();
        DirectX::Image image{};
        image.width = readback->GetWidth();
        image.height = readback->GetHeight();
        image.format = DXGI_FORMAT_R8G8B8A8_UNORM;
        // Rows are tightly packed at four bytes per pixel, so a width of 1920 gives 7680 bytes.
        image.rowPitch = static_cast<size_t>(image.width) * 4;
        image.slicePitch = image.rowPitch * image.height;
        // The image only borrows the pixels; the vector must outlive the save.
        image.pixels = pixels.data();
        const HRESULT written = DirectX::SaveToWICFile(
            image, DirectX::WIC_FLAGS_NONE, DirectX::GetWICCodec(DirectX::WIC_CODEC_PNG), file.wstring().c_str());
        if (FAILED(written)) {
            std::cerr << "Screenshot not saved to " << file.string() << ": "
                      << NarrowText(_com_error(written).ErrorMessage()) << '\n';
            return {};
        }
        // An error here changes only the printed path, as the file is already written.
        const fs::path shown = fs::absolute(file, error);
        std::cout << "Screenshot saved: " << (error ? file : shown).string() << std::endl;
        return file;
    } catch (const std::exception& error) {
        std::cerr << "Screenshot not saved: " << error.what() << '\n';
        return {};
    }
}
