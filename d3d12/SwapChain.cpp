/*
 * Creates the window's swap chain on the direct queue and runs the end of each frame. The
 * constructor wraps every DXGI buffer in a Texture, and GetRenderTarget exposes the one at
 * currentBackBuffer for drawing. Present submits the last commands for that buffer, records a
 * fence value for it, moves to the next index and waits until the GPU has finished with that
 * buffer. A caller must therefore fetch the render target again after each Present.
 */
#include "d3d12/SwapChain.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/Texture.h"
#include "d3d12/ThrowIfFailed.h"

#include <string>

namespace {

class MakeSwapChain : public SwapChain {
public:
    MakeSwapChain(Device& device, HWND hWnd, DXGI_FORMAT format)
        : SwapChain(device, hWnd, format)
    {}
};

} // namespace

SwapChain::SwapChain(Device& device, HWND hWnd, DXGI_FORMAT renderTargetFormat)
    : device(device)
    , commandQueue(device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT))
    , windowHandle(hWnd)
    , renderTargetFormat(renderTargetFormat)
{
    ComPtr<IDXGIFactory> factory;
    // The adapter's parent is the factory that enumerated it, so the swap chain comes from the
    // same factory as the device's adapter.
    ThrowIfFailed(device.GetAdapterData()->adapter->GetParent(IID_PPV_ARGS(&factory)));
    ComPtr<IDXGIFactory5> factory5;
    ThrowIfFailed(factory.As(&factory5));

    BOOL allowTearing = FALSE;
    // A failed query counts as no tearing support, not as an error.
    if (FAILED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowTearing, sizeof(allowTearing))))
        allowTearing = FALSE;
    tearingSupported = allowTearing == TRUE;

    RECT clientRect{};
    GetClientRect(windowHandle, &clientRect);
    width = static_cast<uint32_t>(clientRect.right - clientRect.left);
    height = static_cast<uint32_t>(clientRect.bottom - clientRect.top);

    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = width;
    desc.Height = height;
    desc.Format = renderTargetFormat;
    desc.Stereo = FALSE;
    // Flip-model buffers cannot be multisampled, which is why Present resolves multisampled
    // textures instead of copying them.
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = BufferCount;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    if (tearingSupported)
        desc.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;

    ComPtr<IDXGISwapChain1> swapChain1;
    // For Direct3D 12, DXGI takes the command queue here, not the device.
    ThrowIfFailed(factory5->CreateSwapChainForHwnd(commandQueue.GetD3D12CommandQueue().Get(), windowHandle, &desc,
                                                   nullptr, nullptr, &swapChain1));
    ThrowIfFailed(swapChain1.As(&dxgiSwapChain));
    ThrowIfFailed(factory5->MakeWindowAssociation(windowHandle, DXGI_MWA_NO_ALT_ENTER));

    currentBackBuffer = dxgiSwapChain->GetCurrentBackBufferIndex();
    // This call and the next are valid only because the waitable-object flag was set in
    // desc.Flags.
    ThrowIfFailed(dxgiSwapChain->SetMaximumFrameLatency(2));
    frameLatencyWaitableObject = dxgiSwapChain->GetFrameLatencyWaitableObject();

    for (uint32_t i = 0; i < BufferCount; ++i) {
        ComPtr<ID3D12Resource> backBuffer;
        ThrowIfFailed(dxgiSwapChain->GetBuffer(i, IID_PPV_ARGS(&backBuffer)));
        // DXGI created these buffers, so their state is registered here, ahead of the barriers
        // recorded on them.
        ResourceStateTracker::AddGlobalResourceState(backBuffer.Get());
        backBufferTextures[i] = device.CreateTexture(backBuffer);
        backBufferTextures[i]->SetName(L"Backbuffer[" + std::to_wstring(i) + L"]");
    }
}

SwapChain::~SwapChain()
{
    // The GPU may still be presenting from the buffers.
    commandQueue.Flush();
}

const RenderTarget& SwapChain::GetRenderTarget()
{
    // Attached anew on each call because the index changes with Present; the returned reference is
    // to one shared member.
    renderTarget.AttachTexture(AttachmentPoint::Color0, backBufferTextures[currentBackBuffer]);
    return renderTarget;
}

uint32_t SwapChain::Present(const std::shared_ptr<Texture>& texture)
{
    auto commandList = commandQueue.GetCommandList();
    const auto& backBuffer = backBufferTextures[currentBackBuffer];
    if (texture) {
        if (texture->GetD3D12ResourceDesc().SampleDesc.Count > 1)
            commandList->ResolveSubresource(*backBuffer, *texture);
        else
            commandList->CopyResource(*backBuffer, *texture);
    }
    // The buffer must be in the PRESENT state, and this list submitted, before DXGI's Present is
    // called.
    commandList->TransitionBarrier(*backBuffer, D3D12_RESOURCE_STATE_PRESENT);
    commandQueue.ExecuteCommandList(commandList);

    const UINT syncInterval = vSync ? 1 : 0;
    // DXGI accepts the tearing flag only with sync interval 0 and outside exclusive full screen.
    const UINT presentFlags = tearingSupported && !fullscreen && !vSync ? DXGI_PRESENT_ALLOW_TEARING : 0;
    ThrowIfFailed(dxgiSwapChain->Present(syncInterval, presentFlags));

    // The signal is stored under the old index before the index moves on. If buffer 0 is presented
    // with value 7 and buffer 1 comes next, slot 0 holds 7 and the wait uses slot 1, from that
    // buffer's last use (0 if it had none).
    fenceValues[currentBackBuffer] = commandQueue.Signal();
    currentBackBuffer = dxgiSwapChain->GetCurrentBackBufferIndex();
    commandQueue.WaitForFenceValue(fenceValues[currentBackBuffer]);
    device.ReleaseStaleDescriptors();
    return currentBackBuffer;
}

std::shared_ptr<SwapChain> Device::CreateSwapChain(HWND hWnd, DXGI_FORMAT backBufferFormat)
{
    return std::make_shared<MakeSwapChain>(*this, hWnd, backBufferFormat);
}
