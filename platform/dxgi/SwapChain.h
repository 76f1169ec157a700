#pragma once
// A flip-model swap chain over the Direct3D 12 runtime.
//
// The back buffers are ordinary runtime resources (R8G8B8A8_UNORM or another
// display format, render target, copy destination) that the program renders
// into. Present copies the current back buffer into an image of a Vulkan
// swapchain of the window's SDL surface (a blit: window surfaces usually offer
// only B8G8R8A8, and the window may have been resized) and presents it FIFO.
// Without a window, or when the window offers no usable surface, the swap chain
// renders offscreen: Present still rotates the buffers and signals completion.
//
// The frame-latency waitable object is a semaphore: it starts at the maximum
// frame latency and each present adds one when its GPU work has completed, so
// a program that waits on it once per frame runs at most that many frames ahead.

#include "platform/dxgi/DxgiObject.h"
// After the DXGI headers, which bring the COM adapter that d3d12.h needs.
#include "platform/d3d12/VulkanBridge.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct SDL_Window;

namespace standin::dxgi {

class Factory;

class SwapChain final : public DxgiObject<IDXGISwapChain4, IDXGIObject, IDXGIDeviceSubObject, IDXGISwapChain,
                                          IDXGISwapChain1, IDXGISwapChain2, IDXGISwapChain3> {
public:
    // queue: the runtime's ID3D12CommandQueue that presents. hwnd: a window of
    // the Win32 layer, or 0 for an offscreen swap chain (then Width and Height
    // must be given).
    static HRESULT Create(Factory* factory, IUnknown* queue, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc,
                          IDXGISwapChain1** swapChain);

    // IDXGIObject, IDXGIDeviceSubObject
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override;
    // IDXGISwapChain
    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT buffer, REFIID riid, void** surface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT newFormat,
                                            UINT swapChainFlags) override;
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* newTargetParameters) override;
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) override;
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* lastPresentCount) override;
    // IDXGISwapChain1
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* hwnd) override;
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID, void** unknown) override;
    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT presentFlags,
                                       const DXGI_PRESENT_PARAMETERS* presentParameters) override;
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput** restrictToOutput) override;
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* color) override;
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA* color) override;
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) override;
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION* rotation) override;
    // IDXGISwapChain2
    HRESULT STDMETHODCALLTYPE SetSourceSize(UINT width, UINT height) override;
    HRESULT STDMETHODCALLTYPE GetSourceSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT maxLatency) override;
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT* maxLatency) override;
    // The semaphore belongs to the swap chain and stays valid until it is
    // released; callers wait on it and must not close it.
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override;
    HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F*) override { return DXGI_ERROR_INVALID_CALL; }
    HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F*) override { return DXGI_ERROR_INVALID_CALL; }
    // IDXGISwapChain3
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override;
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colorSpace, UINT* support) override;
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE colorSpace) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format,
                                             UINT swapChainFlags, const UINT* creationNodeMask,
                                             IUnknown* const* presentQueue) override;
    // IDXGISwapChain4
    HRESULT STDMETHODCALLTYPE SetHDRMetaData(DXGI_HDR_METADATA_TYPE type, UINT size, void* metaData) override;

private:
    // Per-present resources, reused round-robin once the GPU is done with them.
    struct Frame {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
        VkFence imageAcquired = VK_NULL_HANDLE;
    };

    SwapChain(Factory* factory, IUnknown* queue, const QueueAccess& access, HWND hwnd,
              const DXGI_SWAP_CHAIN_DESC1& desc);
    ~SwapChain() override;

    HRESULT Initialise(ID3D12Device* device);
    HRESULT CreateBackBuffers();
    void ReleaseBackBuffers();
    void CreateSurface();
    bool RecreateVulkanSwapchain();
    void DestroyVulkanSwapchain();
    Frame& ReuseFrame(uint64_t number);
    bool AcquireWindowImage(Frame& frame, uint32_t& imageIndex);
    void RecordBlit(VkCommandBuffer commands, VkImage target);
    void PresentImage(uint32_t imageIndex);
    void WaitForPresentsUpTo(uint64_t number);
    void WaitQueueIdle();
    void CompletionLoop();

    Factory* factory_;               // holds a reference
    IUnknown* queue_;                // holds a reference
    ID3D12Device* device_ = nullptr; // holds a reference
    QueueAccess access_;
    HWND hwnd_;
    bool windowRetained_ = false;
    SDL_Window* window_ = nullptr;
    DXGI_SWAP_CHAIN_DESC1 desc_;
    std::vector<ID3D12Resource*> backBuffers_; // hold references
    UINT currentBuffer_ = 0;
    UINT presentCount_ = 0;
    DXGI_RGBA background_{};
    DXGI_MODE_ROTATION rotation_ = DXGI_MODE_ROTATION_IDENTITY;

    std::mutex presentMutex_; // Present, ResizeBuffers and destruction

    // Vulkan presentation (all null when offscreen).
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat swapchainFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D swapchainExtent_{};
    std::vector<VkImage> swapchainImages_;
    bool swapchainStale_ = false;

    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    std::vector<Frame> frames_;

    // Completion of presents, watched by a thread that waits on their fences.
    std::mutex completionMutex_;
    std::condition_variable completionChanged_;
    std::deque<std::pair<uint64_t, VkFence>> inFlight_;
    uint64_t presentsIssued_ = 0;
    uint64_t presentsCompleted_ = 0;
    bool stopping_ = false;
    std::thread completionThread_;

    // Frame-latency semaphore; latencyDebt_ counts releases to swallow after
    // the maximum latency was lowered.
    HANDLE latencySemaphore_ = nullptr;
    UINT maxLatency_ = 1;
    UINT latencyDebt_ = 0;
};

} // namespace standin::dxgi
