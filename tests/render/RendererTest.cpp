// The Direct3D 12 renderer in a window on the stand-in: swap chain set-up,
// the frame's targets and the cleared, presented back buffer read back.
#include "../d3d12/resources/ResourceTestSupport.h"

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/SwapChain.h"
#include "d3d12/Texture.h"
#include "events/EventManager.h"
#include "render/D3DRenderer12.h"

#include <d3d12sdklayers.h>
#include <gtest/gtest.h>

namespace {

// Needs no window or device, as the colour can be set and read before Initialize. The explicit
// uint8_t values select the byte version, where 128 becomes 128 / 255, about 0.502; the float
// version stores its values unscaled.
TEST(RendererColourTest, ByteComponentsAreScaledToUnitFloats)
{
    D3DRenderer12 renderer;
    EXPECT_EQ(renderer.GetBackgroundColor(), (std::array<float, 4>{0.4f, 0.6f, 0.9f, 1.0f}));
    renderer.SetBackgroundColor(uint8_t{255}, uint8_t{128}, uint8_t{0}, uint8_t{255});
    EXPECT_EQ(renderer.GetBackgroundColor(), (std::array<float, 4>{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    renderer.SetBackgroundColor(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(renderer.GetBackgroundColor(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Gives each test its own 320 by 240 window and renderer, and fails the test in TearDown if the
// debug layer stored an error.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComPtr<ID3D12Debug> debug;
        // Validation must be enabled before Initialize creates the device, or the info queue
        // requested below would not be available.
        if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
            debug->EnableDebugLayer();
        ApplicationOptions options;
        options.width = 320;
        options.height = 240;
        window = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, options));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(renderer->Initialize(window));
        ASSERT_TRUE(SUCCEEDED(renderer->GetDevice()->GetD3D12Device().As(&infoQueue)));
    }

    void TearDown() override
    {
        // Null when an assertion ended SetUp early; there are then no messages to read.
        if (!infoQueue)
            return;
        for (UINT64 i = 0; i < infoQueue->GetNumStoredMessages(); ++i) {
            SIZE_T length = 0;
            // With a null buffer this call only reports the message's size, which includes the
            // text stored behind the struct.
            infoQueue->GetMessage(i, nullptr, &length);
            std::vector<char> storage(length);
            auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
            // Severity values rise as messages get milder, so this keeps corruption and errors and
            // ignores warnings.
            if (SUCCEEDED(infoQueue->GetMessage(i, message, &length)) &&
                message->Severity <= D3D12_MESSAGE_SEVERITY_ERROR)
                ADD_FAILURE() << std::string(message->pDescription, message->DescriptionByteLength);
        }
    }

    EventManager eventManager{"Renderer test", true};
    std::shared_ptr<WindowSurface> window;
    std::shared_ptr<D3DRenderer12> renderer = std::make_shared<D3DRenderer12>();
    ComPtr<ID3D12InfoQueue> infoQueue;
};

TEST_F(RendererTest, SwapChainHasThreeWaitableBuffersWithoutTearing)
{
    const auto swapChain = renderer->GetSwapChain();
    DXGI_SWAP_CHAIN_DESC1 desc{};
    ASSERT_EQ(swapChain->GetDXGISwapChain()->GetDesc1(&desc), S_OK);
    EXPECT_FALSE(swapChain->IsTearingSupported());
    // Compares the whole flag word, so an additional flag fails the test just as a missing one
    // does.
    EXPECT_EQ(desc.Flags, 0x40u);
    EXPECT_EQ(desc.BufferCount, 3u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    EXPECT_EQ(renderer->GetWidth(), 320u);
    EXPECT_EQ(renderer->GetHeight(), 240u);
    EXPECT_EQ(desc.Width, renderer->GetWidth());
    EXPECT_NE(swapChain->GetFrameLatencyWaitableObject(), nullptr);

    // The depth buffer belongs to the renderer's target and is checked for its view as well as its
    // format, since a depth texture without a view could not be bound.
    const auto depth = renderer->GetRenderTarget().GetTexture(AttachmentPoint::DepthStencil);
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->HasDepthStencilView());
    EXPECT_EQ(depth->GetName(), L"Depth Render Target");
    EXPECT_EQ(depth->GetD3D12ResourceDesc().Format, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(renderer->GetRenderTarget().GetSize().width, 320u);
}

TEST_F(RendererTest, EveryFrameClearsTheBackBufferItRendersInto)
{
    const auto device = renderer->GetDevice();
    auto& queue = device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    // Four frames for three buffers: the last one has to come back to the first buffer, which must
    // then show the new colour and not the old one.
    const std::array<std::array<uint8_t, 3>, 4> colours = {{{255, 128, 0}, {0, 255, 0}, {10, 20, 30}, {255, 255, 255}}};
    std::vector<ID3D12Resource*> backBuffers;
    for (const auto& colour : colours) {
        renderer->SetBackgroundColor(colour[0], colour[1], colour[2], uint8_t{255});
        auto list = queue.GetCommandList();
        ASSERT_TRUE(renderer->PreRender(list));
        const auto target = renderer->GetRenderTarget().GetTexture(AttachmentPoint::Color0);
        const auto current = renderer->GetSwapChain()->GetRenderTarget().GetTexture(AttachmentPoint::Color0);
        // The renderer's target has to follow the swap chain from frame to frame; a target kept
        // from an earlier frame would differ here.
        EXPECT_EQ(target, current);
        EXPECT_EQ(target->GetName(),
                  L"Backbuffer[" + std::to_wstring(renderer->GetSwapChain()->GetCurrentBackBufferIndex()) + L"]");
        EXPECT_TRUE(renderer->PostRender());
        queue.ExecuteCommandList(list);

        // The pixels are read before Present because a flip-discard swap chain does not preserve a
        // buffer's contents once it is presented.
        const std::vector<uint8_t> pixels = ReadSubresource(*device, target->GetD3D12Resource().Get(), 0);
        ASSERT_EQ(pixels.size(), 320u * 240u * 4u);
        // The buffer holds 307,200 bytes. The offsets are the first pixel, byte 153,640 (row 120,
        // column 10) and the last pixel, so a clear covering only part of the target would be
        // likely to show.
        for (size_t i : {size_t{0}, pixels.size() / 2 + 40, pixels.size() - 4}) {
            EXPECT_EQ(pixels[i], colour[0]);
            EXPECT_EQ(pixels[i + 1], colour[1]);
            EXPECT_EQ(pixels[i + 2], colour[2]);
            EXPECT_EQ(pixels[i + 3], 255);
        }
        // Raw pointers are enough, as they are only compared later; the swap chain keeps the
        // buffers alive.
        backBuffers.push_back(target->GetD3D12Resource().Get());
        EXPECT_TRUE(renderer->Present());
    }
    // The buffers are used in turn.
    EXPECT_NE(backBuffers[0], backBuffers[1]);
    EXPECT_NE(backBuffers[1], backBuffers[2]);
    // Frame 3 uses buffer 3 mod 3 = 0, the same as frame 0.
    EXPECT_EQ(backBuffers[0], backBuffers[3]);
}

} // namespace
