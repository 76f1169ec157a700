// F12's screenshot: the frame's render target copied on the frame's own list and written as a
// PNG whose pixels are the target's, under a name made of the date and time.

#include "../d3d12/FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureReadback.h"
#include "render/ScreenshotCapture.h"

#include <DirectXTex.h>
#include <d3dx12.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ScreenshotCaptureTest : public FrameworkTest {};

// The target is cleared once and never drawn again, so both requested shots must match a single
// direct readback of it. Record runs three times: first without a request, then once after each
// Request.
TEST_F(ScreenshotCaptureTest, TheSavedPngHoldsTheFramesPixelsAndEachShotGetsItsOwnName)
{
    const fs::path folder = fs::path(ENGINE_TEST_OUTPUT_DIR) / "screenshot-capture";
    // Leftovers of an earlier run go first. The folder is not made again here, so the capture has
    // to cope with a missing one.
    fs::remove_all(folder);
    Device& device = TestDevice();
    // A BGRA target of orange: a channel order left unswapped shows as blue.
    const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_B8G8R8A8_UNORM, 37, 5, 1, 1, 1, 0,
                                                   D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // A row of 37 texels takes 148 bytes, while Direct3D 12 aligns the rows of a buffer copy to
    // 256. A copy that ignored the padding would skew every row after the first.
    const std::shared_ptr<Texture> frame = device.CreateTexture(desc);
    CommandQueue& queue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    auto list = queue.GetCommandList();
    list->ClearTexture(frame, orange);
    queue.ExecuteCommandList(list);

    ScreenshotCapture capture(folder);
    list = queue.GetCommandList();
    capture.Record(*list, *frame);
    EXPECT_FALSE(capture.IsPending()) << "nothing is copied unless asked";
    queue.ExecuteCommandList(list);
    EXPECT_TRUE(capture.Finish(device).empty());

    std::vector<fs::path> files;
    for (int shot = 0; shot < 2; ++shot) {
        capture.Request();
        list = queue.GetCommandList();
        capture.Record(*list, *frame);
        ASSERT_TRUE(capture.IsPending());
        // Until the list is executed the copy is only recorded, so this has to come before Finish.
        queue.ExecuteCommandList(list);
        std::ostringstream said;
        std::streambuf* previous = std::cout.rdbuf(said.rdbuf());
        files.push_back(capture.Finish(device));
        // Restored before the assertions: a failing ASSERT returns at once and would leave
        // std::cout writing to a destroyed buffer.
        std::cout.rdbuf(previous);
        ASSERT_FALSE(files.back().empty());
        EXPECT_NE(said.str().find("Screenshot saved: "), std::string::npos) << said.str();
        EXPECT_EQ(files.back().parent_path(), folder);
    }
    EXPECT_NE(files[0], files[1]) << "a second shot never replaces the first";

    const std::vector<uint8_t> expected = ReadTextureRgba8(device, *frame, ReadbackAlpha::Opaque);
    for (const fs::path& file : files) {
        DirectX::TexMetadata metadata{};
        DirectX::ScratchImage image;
        ASSERT_EQ(DirectX::LoadFromWICFile(file.wstring().c_str(), DirectX::WIC_FLAGS_NONE, &metadata, image), S_OK);
        ASSERT_EQ(metadata.width, 37u);
        ASSERT_EQ(metadata.height, 5u);
        const DirectX::Image* pixels = image.GetImage(0, 0, 0);
        ASSERT_TRUE(pixels);
        // Rows are compared one by one because the loaded image steps by its rowPitch and the
        // expected bytes are packed: row 2 starts at byte 296.
        for (size_t y = 0; y < 5; ++y)
            EXPECT_EQ(std::vector<uint8_t>(pixels->pixels + y * pixels->rowPitch,
                                           pixels->pixels + y * pixels->rowPitch + 37 * 4),
                      std::vector<uint8_t>(expected.begin() + y * 37 * 4, expected.begin() + (y + 1) * 37 * 4))
                << "row " << y << " of " << file;
    }
    // Fixed values check the reference itself, since a channel swap common to both paths would
    // pass the comparison above. Alpha is 255 although the clear wrote 0.25.
    EXPECT_EQ(expected[0], 255);
    EXPECT_EQ(expected[2], 0);
    EXPECT_EQ(expected[3], 255) << "what the screen shows is opaque";
}

} // namespace
