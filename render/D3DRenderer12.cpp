/*
 * Creates the adapter choice, device, swap chain and depth buffer in Initialize, then runs each
 * frame in two steps: PreRender points the render target at the current back buffer and clears it,
 * and Present shows it and waits for the swap chain. Drawing is recorded between the two on the
 * caller's command list. Failed DirectX calls checked in Initialize surface as exceptions, while
 * the frame methods return false as long as there is no swap chain.
 */
#include "render/D3DRenderer12.h"

#include "app/WindowSurface.h"
#include "d3d12/AdapterReader.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/SwapChain.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureCache.h"
#include "d3d12/ThrowIfFailed.h"

#include <d3dx12.h>

#include <stdexcept>

D3DRenderer12::D3DRenderer12() = default;

D3DRenderer12::~D3DRenderer12()
{
    if (device) {
        // Nothing may still run on the GPU while its objects go.
        device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT).Flush();
        device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE).Flush();
        device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY).Flush();
    }
    // The render target shares ownership of a back buffer, so it lets go before the swap chain
    // does, and the device goes last because the other objects were made from it.
    renderTarget = RenderTarget();
    swapChain.reset();
    // Cached file textures belong to this device.
    TextureCache::Clear();
    device.reset();
}

bool D3DRenderer12::Initialize(std::shared_ptr<WindowSurface> windowSurface)
{
    // A missing window throws; the method does not report failure through its return value.
    if (!windowSurface)
        throw std::invalid_argument("The renderer needs a window.");
    backBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    backgroundColor = {0.4f, 0.6f, 0.9f, 1.0f};
    window = std::move(windowSurface);

    ComPtr<IDXGIFactory6> factory;
    ThrowIfFailed(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)));
    adapterReader = std::make_shared<AdapterReader>(factory, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, false);
    adapterReader->ReadAdapters();
    adapterData = AdapterReader::ChooseAdapter(adapterReader->GetAdapters());
    device = Device::Create(adapterData);
    // Texture loads and the GUI's font need mip generation; its pipeline is compiled once, now.
    device->GetGenerateMipsPSO();

    swapChain = device->CreateSwapChain(window->GetHandle(), backBufferFormat);
    // The depth buffer below takes its size from these, since colour and depth attachments must
    // match.
    width = swapChain->GetWidth();
    height = swapChain->GetHeight();

    // One sample at quality 0 means no multisampling.
    sampleDesc = {1, 0};
    depthBufferFormat = DXGI_FORMAT_D32_FLOAT;
    depthStencilClearValue = {1.0f, 0};

    const CD3DX12_RESOURCE_DESC depthDesc =
        CD3DX12_RESOURCE_DESC::Tex2D(depthBufferFormat, width, height, 1, 1, sampleDesc.Count, sampleDesc.Quality,
                                     D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, D3D12_TEXTURE_LAYOUT_UNKNOWN);
    // The clear value given at creation is the one PreRender clears with; D3D12 clears fastest
    // when the two agree.
    D3D12_CLEAR_VALUE depthClearValue{};
    depthClearValue.Format = depthBufferFormat;
    depthClearValue.DepthStencil = depthStencilClearValue;
    auto depthTexture = device->CreateTexture(depthDesc, &depthClearValue);
    depthTexture->SetName(L"Depth Render Target");

    renderTarget.AttachTexture(AttachmentPoint::Color0,
                               swapChain->GetRenderTarget().GetTexture(AttachmentPoint::Color0));
    renderTarget.AttachTexture(AttachmentPoint::DepthStencil, depthTexture);
    return true;
}

void D3DRenderer12::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Maps 0..255 to 0..1, so 102 becomes 0.4.
    backgroundColor = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
}

void D3DRenderer12::SetBackgroundColor(float red, float green, float blue, float alpha)
{
    backgroundColor = {red, green, blue, alpha};
}

bool D3DRenderer12::PreRender(const std::shared_ptr<CommandList>& commandList)
{
    // False before Initialize has made the swap chain, or without a command list; nothing is
    // recorded then.
    if (!swapChain || !commandList)
        return false;
    // The back buffer changes with every present.
    renderTarget.AttachTexture(AttachmentPoint::Color0,
                               swapChain->GetRenderTarget().GetTexture(AttachmentPoint::Color0));
    commandList->ClearTexture(renderTarget.GetTexture(AttachmentPoint::Color0), backgroundColor.data());
    commandList->ClearDepthStencilTexture(renderTarget.GetTexture(AttachmentPoint::DepthStencil),
                                          depthStencilClearValue.Depth);
    return true;
}

bool D3DRenderer12::Present()
{
    if (!swapChain)
        return false;
    swapChain->Present();
    // Holds the caller back until the swap chain can take another frame, which keeps input delay
    // short. The wait ends after 1000 ms at most, and a timeout still counts as a successful
    // present.
    if (waitForFrameLatency)
        WaitForSingleObjectEx(swapChain->GetFrameLatencyWaitableObject(), 1000, TRUE);
    return true;
}
