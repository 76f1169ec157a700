#pragma once
// The window's three back buffers: presents them in turn and keeps the CPU
// from reusing a buffer the GPU is still drawing into.

#include "d3d12/RenderTarget.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <memory>

using Microsoft::WRL::ComPtr;

class CommandQueue;
class Device;
class Texture;

class SwapChain {
public:
    static constexpr uint32_t BufferCount = 3;

    virtual ~SwapChain();
    SwapChain(const SwapChain&) = delete;
    SwapChain& operator=(const SwapChain&) = delete;

    // The render target whose Color0 is the current back buffer.
    const RenderTarget& GetRenderTarget();
    // Copies (or resolves) `texture` into the back buffer when given, presents
    // and returns the index of the next back buffer.
    uint32_t Present(const std::shared_ptr<Texture>& texture = nullptr);

    HANDLE GetFrameLatencyWaitableObject() const { return frameLatencyWaitableObject; }
    uint32_t GetCurrentBackBufferIndex() const { return currentBackBuffer; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    DXGI_FORMAT GetRenderTargetFormat() const { return renderTargetFormat; }
    bool IsTearingSupported() const { return tearingSupported; }
    ComPtr<IDXGISwapChain4> GetDXGISwapChain() const { return dxgiSwapChain; }

protected:
    SwapChain(Device& device, HWND hWnd, DXGI_FORMAT renderTargetFormat);

private:
    Device& device;
    CommandQueue& commandQueue;
    ComPtr<IDXGISwapChain4> dxgiSwapChain;
    std::array<std::shared_ptr<Texture>, BufferCount> backBufferTextures;
    RenderTarget renderTarget;
    uint32_t currentBackBuffer = 0;
    std::array<uint64_t, BufferCount> fenceValues{};
    HANDLE frameLatencyWaitableObject = nullptr;
    HWND windowHandle;
    uint32_t width = 0;
    uint32_t height = 0;
    DXGI_FORMAT renderTargetFormat;
    bool vSync = true;
    bool tearingSupported = false;
    bool fullscreen = false;
};
