/*
 * Implements IRenderer on Direct3D 12 for one window. Initialize has to come first: until then the
 * device, swap chain and window accessors return null and the size is 0 by 0. Each frame then goes
 * through PreRender, the caller's drawing into GetRenderTarget, and Present. OnRestore, Shutdown
 * and PostRender do no work here.
 */
#pragma once
// The Direct3D 12 renderer: owns the adapters, the device, the swap chain and
// the frame's render target (current back buffer plus a depth buffer).

#include "d3d12/RenderTarget.h"
#include "render/IRenderer.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <dxgi1_6.h>

#include <array>
#include <memory>

class AdapterReader;
struct AdapterData;
class SwapChain;
class Texture;

class D3DRenderer12 final : public IRenderer {
public:
    D3DRenderer12();
    ~D3DRenderer12();
    // A copy would share the device, and its destructor would flush and take apart what the
    // original still uses.
    D3DRenderer12(const D3DRenderer12&) = delete;
    D3DRenderer12& operator=(const D3DRenderer12&) = delete;

    bool Initialize(std::shared_ptr<WindowSurface> window) override;
    // The overloads differ in scale: 255 here equals 1.0f in the other. Plain int arguments fit
    // both equally well and do not compile.
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    void SetBackgroundColor(float red, float green, float blue, float alpha) override;
    std::array<float, 4> GetBackgroundColor() const override { return backgroundColor; }
    HRESULT OnRestore() override { return S_OK; }
    // Releases nothing; the GPU flush and the teardown happen in the destructor.
    void Shutdown() override {}
    bool PreRender(const std::shared_ptr<CommandList>& commandList) override;
    bool Present() override;
    bool PostRender() override { return true; }
    std::shared_ptr<WindowSurface> GetWindow() const override { return window; }
    // The colour attachment is replaced in each PreRender, so do not keep its texture from one
    // frame to the next.
    RenderTarget& GetRenderTarget() override { return renderTarget; }
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    std::shared_ptr<Device> GetDevice() const override { return device; }

    std::shared_ptr<SwapChain> GetSwapChain() const { return swapChain; }
    DXGI_FORMAT GetBackBufferFormat() const { return backBufferFormat; }
    DXGI_FORMAT GetDepthBufferFormat() const { return depthBufferFormat; }
    DXGI_SAMPLE_DESC GetSampleDesc() const { return sampleDesc; }

private:
    // Makes Present wait on the swap chain's latency object after showing a frame.
    bool waitForFrameLatency = true;
    std::shared_ptr<AdapterReader> adapterReader;
    std::shared_ptr<AdapterData> adapterData;
    std::shared_ptr<Device> device;
    std::shared_ptr<SwapChain> swapChain;
    std::shared_ptr<WindowSurface> window;
    DXGI_FORMAT backBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    DXGI_FORMAT depthBufferFormat = DXGI_FORMAT_D32_FLOAT;
    std::array<float, 4> backgroundColor{0.4f, 0.6f, 0.9f, 1.0f};
    D3D12_DEPTH_STENCIL_VALUE depthStencilClearValue{1.0f, 0};
    RenderTarget renderTarget;
    uint32_t width = 0;
    uint32_t height = 0;
    DXGI_SAMPLE_DESC sampleDesc{1, 0};
};
