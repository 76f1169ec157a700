// Frames per second of a presented clear at 800×600: the cost of the swap
// chain path alone (record a clear, submit, Present, wait for the frame-latency
// object), in a window under X and offscreen. Run with DISPLAY set for the
// window case.

#include <windows.h>

#include <Win32Bridge.h>
#include <d3d12.h>
#include <dxgi1_6.h>
#include <dxguids/dxguids.h>
#include <wsl/wrladapter.h>

#include <benchmark/benchmark.h>

#include <array>

using Microsoft::WRL::ComPtr;

namespace {

// Builds a device, a queue and a three-buffer flip-model swap chain, with or without a window, and
// measures how many cleared frames per second pass through it. FrameLoop's constructor can stop
// early, so Ready has to be checked before the first Frame. Each Frame is held back twice, by the
// swap chain's latency object and by the fence value stored for the back buffer it is about to
// reuse. The destructor lets the queue finish before anything is released.
constexpr UINT kWidth = 800, kHeight = 600, kBuffers = 3;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Empties the message queue without blocking, so the window stays responsive between frames.
void PumpMessages()
{
    MSG message{};
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// A minimal frame loop as a renderer has it: one allocator per back buffer,
// reused once the frame that last used it has finished.
class FrameLoop {
public:
    // Returns early if the device, the window or the swap chain cannot be created. In those cases
    // swapChain_ stays null, which is what Ready tests.
    explicit FrameLoop(bool windowed)
    {
        CreateDXGIFactory2(0, IID_PPV_ARGS(&factory_));
        ComPtr<IDXGIAdapter1> adapter;
        factory_->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter));
        if (FAILED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_))))
            return;
        D3D12_COMMAND_QUEUE_DESC queueDesc{};
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        device_->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue_));
        for (auto& allocator : allocators_)
            device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator));
        device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators_[0].Get(), nullptr,
                                   IID_PPV_ARGS(&list_));
        // Frame begins by resetting the list, and that requires it to be closed.
        list_->Close();
        device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence_));
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);

        if (windowed) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = WindowProc;
            windowClass.lpszClassName = L"PresentBenchmark";
            RegisterClassExW(&windowClass);
            RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
            // Grows the rectangle by the borders and title bar, so that the client area, not the
            // outer window, is 800×600.
            AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
            hwnd_ = CreateWindowExW(0, L"PresentBenchmark", L"Present benchmark", WS_OVERLAPPEDWINDOW, 0, 0,
                                    rect.right - rect.left, rect.bottom - rect.top, 0, 0, nullptr, nullptr);
            if (!hwnd_)
                return;
            ShowWindow(hwnd_, SW_SHOW);
            PumpMessages();
        }
        // The flip model needs at least two buffers and no multisampling. The waitable-object flag
        // is what permits the latency calls below.
        DXGI_SWAP_CHAIN_DESC1 desc{kWidth,
                                   kHeight,
                                   DXGI_FORMAT_R8G8B8A8_UNORM,
                                   FALSE,
                                   {1, 0},
                                   DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                   kBuffers,
                                   DXGI_SCALING_STRETCH,
                                   DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                   DXGI_ALPHA_MODE_UNSPECIFIED,
                                   DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT};
        ComPtr<IDXGISwapChain1> swapChain1;
        // In the offscreen case hwnd_ is still null here.
        if (FAILED(factory_->CreateSwapChainForHwnd(queue_.Get(), hwnd_, &desc, nullptr, nullptr, &swapChain1)))
            return;
        swapChain1.As(&swapChain_);
        // Up to two frames may be queued before the latency object makes the CPU wait.
        swapChain_->SetMaximumFrameLatency(2);
        latency_ = swapChain_->GetFrameLatencyWaitableObject();

        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heapDesc.NumDescriptors = kBuffers;
        device_->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&rtvHeap_));
        // Descriptor size depends on the device, so handles are computed from it: buffer 2's view
        // lies at the heap start plus 2 × step.
        const UINT step = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        for (UINT i = 0; i < kBuffers; ++i) {
            swapChain_->GetBuffer(i, IID_PPV_ARGS(&buffers_[i]));
            rtv_[i] = rtvHeap_->GetCPUDescriptorHandleForHeapStart();
            rtv_[i].ptr += static_cast<SIZE_T>(i) * step;
            device_->CreateRenderTargetView(buffers_[i].Get(), nullptr, rtv_[i]);
        }
    }

    // Also runs after an early return from the constructor, hence the null checks. A fresh signal
    // goes behind all submitted work, so waiting for it drains the queue.
    ~FrameLoop()
    {
        if (queue_) {
            WaitFor(Signal());
        }
        // Back buffers are released before the swap chain that owns them, and the swap chain
        // before its window.
        for (auto& buffer : buffers_)
            buffer.Reset();
        swapChain_.Reset();
        if (hwnd_)
            DestroyWindow(hwnd_);
        if (event_)
            CloseHandle(event_);
    }

    bool Ready() const { return swapChain_ != nullptr; }

    // Renders and presents one clear. The order matters: wait for a latency slot, ask for the
    // current buffer, wait for that buffer's last use, and only then reset its allocator.
    void Frame(float shade)
    {
        // Waits for at most one second, then goes on whatever the result.
        WaitForSingleObjectEx(latency_, 1000, TRUE);
        const UINT index = swapChain_->GetCurrentBackBufferIndex();
        // The stored value is 0 for a buffer not yet used, and the fence starts at 0, so the first
        // use returns immediately.
        WaitFor(fenceValues_[index]);
        allocators_[index]->Reset();
        list_->Reset(allocators_[index].Get(), nullptr);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffers_[index].Get();
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        list_->ResourceBarrier(1, &barrier);
        const float colour[4] = {shade, 0.3f, 0.6f, 1.0f};
        list_->ClearRenderTargetView(rtv_[index], colour, 0, nullptr);
        // Reuses the barrier in the opposite direction, because the buffer has to be back in the
        // PRESENT state before Present.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list_->ResourceBarrier(1, &barrier);
        list_->Close();
        ID3D12CommandList* lists[] = {list_.Get()};
        queue_->ExecuteCommandLists(1, lists);
        swapChain_->Present(1, 0);
        // Signalled after Present and stored under the index read before it, since Present moves
        // on to another back buffer.
        fenceValues_[index] = Signal();
        if (hwnd_)
            PumpMessages();
    }

private:
    // Returns the value that marks everything queued so far as finished; the first call gives 1.
    UINT64 Signal()
    {
        queue_->Signal(fence_.Get(), ++fenceValue_);
        return fenceValue_;
    }
    // The early return skips the event for work already done. Otherwise the auto-reset event is
    // set by the fence and consumed by this wait.
    void WaitFor(UINT64 value)
    {
        if (fence_->GetCompletedValue() >= value)
            return;
        fence_->SetEventOnCompletion(value, event_);
        WaitForSingleObject(event_, INFINITE);
    }

    ComPtr<IDXGIFactory6> factory_;
    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12CommandQueue> queue_;
    std::array<ComPtr<ID3D12CommandAllocator>, kBuffers> allocators_;
    ComPtr<ID3D12GraphicsCommandList> list_;
    ComPtr<ID3D12Fence> fence_;
    UINT64 fenceValue_ = 0;
    // For each back buffer, the fence value of the frame that last used it.
    std::array<UINT64, kBuffers> fenceValues_{};
    HANDLE event_ = nullptr;
    HWND hwnd_ = 0;
    ComPtr<IDXGISwapChain4> swapChain_;
    HANDLE latency_ = nullptr;
    ComPtr<ID3D12DescriptorHeap> rtvHeap_;
    std::array<ComPtr<ID3D12Resource>, kBuffers> buffers_;
    std::array<D3D12_CPU_DESCRIPTOR_HANDLE, kBuffers> rtv_{};
};

// Shared body of both benchmarks. A failed setup is reported as a skipped run, and returning there
// keeps Frame from touching a null swap chain.
void PresentClear(benchmark::State& state, bool windowed)
{
    FrameLoop loop(windowed);
    if (!loop.Ready()) {
        state.SkipWithError(windowed ? "no window (is DISPLAY set?)" : "no swap chain");
        return;
    }
    for (int i = 0; i < 3; ++i)
        loop.Frame(0.0f); // warm up: swapchain creation, first acquire
    int frame = 0;
    // The shade cycles through 64 levels from 0 to 63/64, so consecutive frames differ in colour.
    for (auto _ : state)
        loop.Frame(static_cast<float>(++frame % 64) / 64.0f);
    // Divides the iteration count by the measured time, which UseRealTime below makes wall-clock
    // time.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PresentClearWindow800x600(benchmark::State& state)
{
    PresentClear(state, true);
}
void BM_PresentClearOffscreen800x600(benchmark::State& state)
{
    PresentClear(state, false);
}

// Frames spend time blocked in waits that CPU time would not count, so real time is used. At least
// three seconds are run to even out the pacing.
BENCHMARK(BM_PresentClearWindow800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PresentClearOffscreen800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
