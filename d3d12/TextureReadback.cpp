/*
 * Copies the first subresource of a texture into CPU-readable memory and returns it as tightly
 * packed RGBA bytes. The work is split in two: the TextureReadback constructor records the GPU
 * copy into a command list, and ReadRgba8 maps the buffer and converts the texels. Between the
 * two, the list must be executed and the GPU must have finished it. ReadTextureRgba8 performs the
 * whole sequence for callers that can block.
 */
#include "d3d12/TextureReadback.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/Texture.h"
#include "d3d12/ThrowIfFailed.h"

#include <DxgiFormatNames.h>
#include <d3dx12.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t BytesPerPixel = 4;

// How the four stored bytes differ from RGBA; bgra means the first and third bytes have to be
// swapped.
struct ReadableFormat {
    bool bgra;
    bool opaque; // the fourth byte is padding, not alpha
};

// The formats whose texels are four bytes of red, green, blue (in some order) and alpha.
bool FindReadableFormat(DXGI_FORMAT format, ReadableFormat& readable)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        readable = {false, false};
        return true;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        readable = {true, false};
        return true;
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        readable = {true, true};
        return true;
    default:
        // The output argument is left untouched here, so callers must test the result before using
        // it.
        return false;
    }
}

[[noreturn]] void Reject(const char* why, const D3D12_RESOURCE_DESC& desc)
{
    throw std::invalid_argument(std::string("TextureReadback: ") + why + " (format " + DXGIFormatName(desc.Format) +
                                ", dimension " + std::to_string(desc.Dimension) + ", samples " +
                                std::to_string(desc.SampleDesc.Count) + ")");
}

} // namespace

// Both checks come before any allocation or recording, so a rejected texture leaves the command
// list as it was.
TextureReadback::TextureReadback(CommandList& commandList, const Texture& texture)
{
    const D3D12_RESOURCE_DESC desc = texture.GetD3D12ResourceDesc();
    ReadableFormat readable{};
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D || desc.SampleDesc.Count != 1)
        Reject("only single-sampled 2-D textures are read back", desc);
    if (!FindReadableFormat(desc.Format, readable))
        Reject("only 8-bit RGBA and BGRA textures are read back", desc);
    bgra = readable.bgra;
    opaqueFormat = readable.opaque;
    width = static_cast<uint32_t>(desc.Width);
    height = desc.Height;

    ID3D12Device5* device = commandList.GetDevice().GetD3D12Device().Get();
    UINT64 totalBytes = 0;
    // Direct3D pads each row of the buffer to a multiple of 256 bytes. A texture 100 texels wide
    // has 400 bytes per row but a RowPitch of 512, which is why the footprint is kept for
    // ReadRgba8.
    device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &totalBytes);
    const CD3DX12_HEAP_PROPERTIES readbackHeap(D3D12_HEAP_TYPE_READBACK);
    const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(totalBytes);
    // Resources in a readback heap must be created in COPY_DEST and stay there, so the buffer
    // needs no barrier.
    ThrowIfFailed(device->CreateCommittedResource(&readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                  D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(&buffer)),
                  "TextureReadback: the readback buffer");

    // The copy requires its source in COPY_SOURCE, so this transition has to precede it.
    commandList.TransitionBarrier(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, 0, true);
    const CD3DX12_TEXTURE_COPY_LOCATION destination(buffer.Get(), footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(texture.GetD3D12Resource().Get(), 0);
    commandList.GetD3D12CommandList()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    // A Direct3D command list holds no references to the resources it uses, yet both must survive
    // until the GPU has run the copy.
    commandList.TrackResource(texture);
    commandList.TrackResource(buffer);
}

// Call this only after the GPU has completed the recorded copy; nothing here waits for it.
std::vector<uint8_t> TextureReadback::ReadRgba8(ReadbackAlpha alpha) const
{
    const size_t rowBytes = static_cast<size_t>(width) * BytesPerPixel;
    const size_t rowPitch = footprint.Footprint.RowPitch;
    void* mapped = nullptr;
    const D3D12_RANGE readRange{static_cast<SIZE_T>(footprint.Offset),
                                static_cast<SIZE_T>(footprint.Offset + rowPitch * height)};
    ThrowIfFailed(buffer->Map(0, &readRange, &mapped));
    // Copying row by row drops the padding: with the 100-texel width, row 2 is read from byte 1024
    // and written at byte 800.
    std::vector<uint8_t> rows(rowBytes * height);
    const auto* source = static_cast<const uint8_t*>(mapped) + footprint.Offset;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows.data() + y * rowBytes, source + y * rowPitch, rowBytes);
    // An empty range tells Direct3D that the CPU wrote nothing.
    const D3D12_RANGE noWrite{0, 0};
    buffer->Unmap(0, &noWrite);

    const bool opaque = opaqueFormat || alpha == ReadbackAlpha::Opaque;
    // Stored blue, green, red bytes 10, 20, 30 come out as 30, 20, 10. Only the order changes:
    // sRGB values stay encoded, and alpha becomes 255 if the format has none or the caller asked
    // for opaque.
    for (size_t i = 0; i < rows.size(); i += BytesPerPixel) {
        if (bgra)
            std::swap(rows[i], rows[i + 2]);
        if (opaque)
            rows[i + 3] = 255;
    }
    return rows;
}

// Blocks the calling thread until the copy has finished. The list comes from the same queue that
// executes it, and the fence value from that submission is what makes the later mapping valid.
std::vector<uint8_t> ReadTextureRgba8(Device& device, const Texture& texture, ReadbackAlpha alpha)
{
    CommandQueue& queue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    const std::shared_ptr<CommandList> list = queue.GetCommandList();
    const TextureReadback readback(*list, texture);
    queue.WaitForFenceValue(queue.ExecuteCommandList(list));
    return readback.ReadRgba8(alpha);
}
