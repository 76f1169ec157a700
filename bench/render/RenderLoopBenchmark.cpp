// The first two rows of the frame-time comparison: the engine's empty frame (a command list
// from the direct queue, clear of colour and depth, submit, present, frame-latency wait) and a
// plain clear-and-present loop written directly against the Direct3D 12 runtime, both at
// 800x600 in a window.

#include "FrameRows.h"
#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "events/EventManager.h"
#include "render/D3DRenderer12.h"

#include <windows.h>

#include <d3d12.h>
#include <dxgi1_6.h>
#include <wsl/wrladapter.h>

#include <array>

using Microsoft::WRL::ComPtr;

namespace {

// Both loops get their window here, so they draw at the same requested size. The result can be
// null, and each caller checks it before use.
std::shared_ptr<WindowSurface> MakeWindow()
{
    ApplicationOptions options;
    options.width = 800;
    options.height = 600;
    auto window = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, options));
    if (window)
        ShowWindow(window->GetHandle(), SW_SHOW);
    return window;
}

} // namespace

// The library may call this several times while it looks for an iteration count that fills the
// row's minimum time. Each call builds its own window and renderer, and that setup stays outside
// the timed loop.
void BM_EngineEmptyFrame(benchmark::State& state)
{
    // Declared first, so it is destroyed after the local window and renderer pointers.
    EventManager eventManager{"Render loop benchmark", true};
    const auto window = MakeWindow();
    auto renderer = std::make_shared<D3DRenderer12>();
    if (!window || !renderer->Initialize(window)) {
        // The reporter drops runs that ended in an error, so a row whose rounds all fail prints as
        // "no result".
        state.SkipWithError("no window or renderer");
        return;
    }
    auto& queue = renderer->GetDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);
    // Read after the setup, so creating the window and device does not count towards cpu_ms.
    const double cpuStart = ProcessCpuMilliseconds();
    for (auto _ : state) {
        auto commandList = queue.GetCommandList();
        renderer->PreRender(commandList);
        renderer->PostRender();
        queue.ExecuteCommandList(commandList);
        renderer->Present();
    }
    SetCpuPerFrame(state, cpuStart);
    // kIsRate divides the count by the elapsed time, which is wall time under UseRealTime: 300
    // iterations in 3 s give 100 fps.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same frame with nothing but the runtime: one allocator per back buffer.
void BM_PlainClearAndPresent(benchmark::State& state)
{
    // Sizes the swap chain, allocators, fence values and views alike, so one back buffer index
    // selects a matching set.
    constexpr UINT buffers = 3;
    const auto window = MakeWindow();
    ComPtr<IDXGIFactory6> factory;
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<ID3D12Device> device;
    // The order matters: the factory finds the adapter and the adapter creates the device, and the
    // first failure stops the chain.
    if (!window || FAILED(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter))) ||
        FAILED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&device)))) {
        state.SkipWithError("no device");
        return;
    }
    D3D12_COMMAND_QUEUE_DESC queueDesc{};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ComPtr<ID3D12CommandQueue> queue;
    device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue));
    std::array<ComPtr<ID3D12CommandAllocator>, buffers> allocators;
    for (auto& allocator : allocators)
        device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator));
    ComPtr<ID3D12GraphicsCommandList> list;
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators[0].Get(), nullptr, IID_PPV_ARGS(&list));
    // A new list starts out recording. It has to be closed before the loop can reset its allocator
    // and then the list itself.
    list->Close();
    ComPtr<ID3D12Fence> fence;
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence));
    // Auto-reset, so each completed wait clears the event for the next one.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    uint64_t fenceValue = 0;
    // Zero equals the fence's initial value, so the first wait on each buffer returns at once.
    std::array<uint64_t, buffers> frameFences{};
    const auto waitFor = [&](uint64_t value) {
        if (fence->GetCompletedValue() >= value)
            return;
        fence->SetEventOnCompletion(value, event);
        WaitForSingleObject(event, INFINITE);
    };

    RECT client{};
    GetClientRect(window->GetHandle(), &client);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    DXGI_SWAP_CHAIN_DESC1 desc{static_cast<UINT>(client.right),
                               static_cast<UINT>(client.bottom),
                               DXGI_FORMAT_R8G8B8A8_UNORM,
                               FALSE,
                               {1, 0},
                               DXGI_USAGE_RENDER_TARGET_OUTPUT,
                               buffers,
                               DXGI_SCALING_STRETCH,
                               DXGI_SWAP_EFFECT_FLIP_DISCARD,
                               DXGI_ALPHA_MODE_UNSPECIFIED,
                               DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT};
    ComPtr<IDXGISwapChain1> swapChain1;
    ComPtr<IDXGISwapChain3> swapChain;
    if (FAILED(
            factory->CreateSwapChainForHwnd(queue.Get(), window->GetHandle(), &desc, nullptr, nullptr, &swapChain1)) ||
        FAILED(swapChain1.As(&swapChain))) {
        state.SkipWithError("no swap chain");
        CloseHandle(event);
        return;
    }
    // Lets at most two frames queue up. This call and the waitable object both need the latency
    // flag set in the description.
    swapChain->SetMaximumFrameLatency(2);
    HANDLE latency = swapChain->GetFrameLatencyWaitableObject();
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, buffers, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ComPtr<ID3D12DescriptorHeap> rtvHeap;
    device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&rtvHeap));
    const UINT step = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    std::array<ComPtr<ID3D12Resource>, buffers> backBuffers;
    std::array<D3D12_CPU_DESCRIPTOR_HANDLE, buffers> views{};
    for (UINT i = 0; i < buffers; ++i) {
        swapChain->GetBuffer(i, IID_PPV_ARGS(&backBuffers[i]));
        views[i] = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        // The descriptor size depends on the device, so view 2 lies 2 * step bytes past the heap
        // start.
        views[i].ptr += static_cast<SIZE_T>(i) * step;
        device->CreateRenderTargetView(backBuffers[i].Get(), nullptr, views[i]);
    }

    const float colour[4] = {0.4f, 0.6f, 0.9f, 1.0f};
    const double cpuStart = ProcessCpuMilliseconds();
    for (auto _ : state) {
        const UINT index = swapChain->GetCurrentBackBufferIndex();
        // An allocator must not be reset while the GPU still runs commands from it. If the buffers
        // come round as 0, 1, 2, 0, the fourth frame waits for fence value 1, left by the first.
        waitFor(frameFences[index]);
        allocators[index]->Reset();
        list->Reset(allocators[index].Get(), nullptr);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {backBuffers[index].Get(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET};
        list->ResourceBarrier(1, &barrier);
        list->ClearRenderTargetView(views[index], colour, 0, nullptr);
        // Swapping the states turns the same barrier into the way back, as the buffer must be in
        // the present state when it is presented.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
        list->Close();
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        swapChain->Present(1, 0);
        // Signalled from the queue after the frame's work, so reaching this value means the GPU
        // has finished the list and its allocator is free again.
        queue->Signal(fence.Get(), ++fenceValue);
        frameFences[index] = fenceValue;
        // Paces the loop to the latency limit, waiting at most 1000 ms per frame.
        WaitForSingleObjectEx(latency, 1000, TRUE);
    }
    // The GPU may still be using the last frames' objects, which are released on return. Waiting
    // before the CPU reading also counts the work those frames still cause in this process.
    waitFor(fenceValue);
    SetCpuPerFrame(state, cpuStart);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    CloseHandle(event);
}
