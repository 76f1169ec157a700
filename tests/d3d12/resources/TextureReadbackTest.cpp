// Reading render targets back: RGBA rows whatever the copy's row pitch, the byte order and the
// sRGB encoding, and a clear refusal of textures that are not 8-bit colour.

#include "../FrameworkTestDevice.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureReadback.h"

#include <d3dx12.h>

#include <stdexcept>

namespace {

// Clears small render targets to a known colour, reads them back through ReadTextureRgba8 and
// compares every byte, then checks that a float texture is turned down. ClearedTarget submits the
// clear on the direct queue before returning the texture, so the readback is always requested
// after it. Both tests use the device shared through the fixture.
class TextureReadbackTest : public FrameworkTest {};

// A render target of `format`, 37 pixels wide (148 bytes a row, copied at a 256-byte pitch),
// cleared to `color`.
std::shared_ptr<Texture> ClearedTarget(Device& device, DXGI_FORMAT format, const float color[4])
{
    // One mip level and one sample; the render target flag is what permits the clear. With three
    // rows, leftover row padding would shift the second and third rows.
    const auto desc = CD3DX12_RESOURCE_DESC::Tex2D(format, 37, 3, 1, 1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    auto texture = device.CreateTexture(desc);
    auto& queue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    auto list = queue.GetCommandList();
    list->ClearTexture(texture, color);
    queue.ExecuteCommandList(list);
    return texture;
}

TEST_F(TextureReadbackTest, RowsComeBackTightInRgbaOrderWithSrgbBytesAsStored)
{
    // Red and blue differ, so a missed swap of the B8G8R8A8 case shows up as 0 in the first byte.
    const float color[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    struct Case {
        DXGI_FORMAT format;
        uint8_t green; // 0.5 as stored: 128 linear, 188 sRGB-encoded
    };
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 128},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 188},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 128},
    };
    for (const Case& c : cases) {
        const auto texture = ClearedTarget(TestDevice(), c.format, color);
        const std::vector<uint8_t> kept = ReadTextureRgba8(TestDevice(), *texture);
        ASSERT_EQ(kept.size(), 37u * 3u * 4u) << c.format;
        for (size_t i = 0; i < kept.size(); i += 4) {
            ASSERT_EQ(kept[i], 255) << c.format << " at byte " << i;
            // 0.5 * 255 is 127.5, so either neighbouring integer is accepted.
            ASSERT_NEAR(kept[i + 1], c.green, 1) << c.format << " at byte " << i;
            ASSERT_EQ(kept[i + 2], 0) << c.format << " at byte " << i;
            // Alpha is never sRGB-encoded: 0.25 * 255 = 63.75 rounds to 64 in all three formats.
            ASSERT_EQ(kept[i + 3], 64) << c.format << " at byte " << i;
        }
        const std::vector<uint8_t> opaque = ReadTextureRgba8(TestDevice(), *texture, ReadbackAlpha::Opaque);
        EXPECT_EQ(opaque[3], 255) << c.format;
        EXPECT_EQ(opaque.back(), 255) << c.format;
    }
}

TEST_F(TextureReadbackTest, TexturesOtherThanEightBitColourAreRefusedByName)
{
    const auto desc =
        CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R32_FLOAT, 4, 4, 1, 1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    const auto texture = TestDevice().CreateTexture(desc);
    auto list = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).GetCommandList();
    // Only std::invalid_argument counts as the refusal; another exception type escapes the handler
    // and fails the test.
    try {
        TextureReadback readback(*list, *texture);
        FAIL() << "a float texture was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("R32_FLOAT"), std::string::npos) << error.what();
    }
    TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).ExecuteCommandList(list);
}

} // namespace
