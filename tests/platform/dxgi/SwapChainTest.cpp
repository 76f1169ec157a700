// Swap chains over the Direct3D 12 runtime: a window under X shows the cleared
// back buffer, buffers rotate, the frame-latency object is signalled per frame,
// the window may go before the swap chain, and nothing is left alive at the end.

#include <windows.h>

#include <Win32Bridge.h>
#include <d3d12.h>
#include <dxgi1_6.h>
#include <dxguids/dxguids.h>
#include <dxgidebug.h>
#include <wsl/wrladapter.h>

#include "tests/platform/dxgi/WindowGrab.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The offscreen buffer size and the window's client size, so the same expectations serve both
// kinds of swap chain.
constexpr UINT kWidth = 160, kHeight = 120;

// Mesa's device-selection layer is loaded and unloaded again whenever SDL looks
// at Vulkan for a window, and leaks a little each time; once unloaded its
// allocations cannot be told apart for the leak checker. It plays no part here.
const bool kWithoutDeviceSelectLayer = setenv("NODEVICE_SELECT", "1", 1) == 0;

// Device, direct queue and one command list; every frame is recorded after the
// previous one has finished, which keeps the test simple.
class Gpu {
public:
    // The debug layer has to be enabled before the device is created, or the device runs without
    // it. Failures are recorded with EXPECT, since ASSERT cannot be used in a constructor, so
    // later members may be null after one.
    Gpu()
    {
        ComPtr<ID3D12Debug> debug;
        if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
            debug->EnableDebugLayer();
        EXPECT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)), S_OK);
        ComPtr<IDXGIAdapter1> adapter;
        EXPECT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter)),
                  S_OK);
        EXPECT_EQ(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), S_OK);
        D3D12_COMMAND_QUEUE_DESC queueDesc{};
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        EXPECT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), S_OK);
        EXPECT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), S_OK);
        EXPECT_EQ(
            device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr, IID_PPV_ARGS(&list)),
            S_OK);
        // A new command list is open for recording. Closing it here lets each frame begin with the
        // same Reset, which needs a closed list.
        list->Close();
        EXPECT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), S_OK);
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        // One descriptor is enough: ClearAndPresent rewrites it for the current buffer every
        // frame.
        heapDesc.NumDescriptors = 1;
        EXPECT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&rtvHeap)), S_OK);
        device.As(&infoQueue); // optional: only with the debug layer
    }

    // Waits for the GPU first, then turns any stored debug message of error severity or worse into
    // a test failure. This makes every test that owns a Gpu a validation test as well.
    ~Gpu()
    {
        Flush();
        if (infoQueue) {
            for (UINT64 i = 0; i < infoQueue->GetNumStoredMessages(); ++i) {
                SIZE_T size = 0;
                // Messages vary in length: the first call returns the size, the second fills a
                // buffer of that size.
                infoQueue->GetMessage(i, nullptr, &size);
                std::vector<char> bytes(size);
                auto* message = reinterpret_cast<D3D12_MESSAGE*>(bytes.data());
                infoQueue->GetMessage(i, message, &size);
                // Lower numbers are worse: corruption is 0, error 1 and warning 2, so warnings and
                // milder messages pass.
                EXPECT_GT(message->Severity, D3D12_MESSAGE_SEVERITY_ERROR) << message->pDescription;
            }
        }
    }

    // Passing 0 as the window asks for an offscreen chain, which needs an explicit size. Returns
    // null after a failure, so callers check the result before use.
    ComPtr<IDXGISwapChain4> CreateSwapChain(HWND hwnd, UINT flags)
    {
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = hwnd ? 0 : kWidth; // 0: the window's client size
        desc.Height = hwnd ? 0 : kHeight;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The tests count on three buffers: indices 0 to 2 are valid, 3 is refused, and rotation
        // repeats after three presents.
        desc.BufferCount = 3;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = flags;
        ComPtr<IDXGISwapChain1> swapChain1;
        // Under Direct3D 12 the first argument is the command queue, not the device, because
        // presents are ordered with the work on that queue.
        EXPECT_EQ(factory->CreateSwapChainForHwnd(queue.Get(), hwnd, &desc, nullptr, nullptr, &swapChain1), S_OK);
        ComPtr<IDXGISwapChain4> swapChain;
        if (swapChain1) {
            EXPECT_EQ(swapChain1.As(&swapChain), S_OK);
        }
        return swapChain;
    }

    // Clears the current back buffer to a colour, submits, presents.
    void ClearAndPresent(IDXGISwapChain4* swapChain, const float (&colour)[4])
    {
        // The allocator's memory may be reset only when the GPU has finished the commands recorded
        // in it. With a single allocator that means waiting for the previous frame here.
        Flush();
        ComPtr<ID3D12Resource> buffer;
        // A failed ASSERT leaves only this method; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(swapChain->GetBuffer(swapChain->GetCurrentBackBufferIndex(), IID_PPV_ARGS(&buffer)), S_OK);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        device->CreateRenderTargetView(buffer.Get(), nullptr, rtv);
        allocator->Reset();
        list->Reset(allocator.Get(), nullptr);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffer.Get();
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        // A buffer must be in the present state whenever it is handed to Present, so each frame
        // takes it from there to render target and back again.
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        list->ResourceBarrier(1, &barrier);
        list->ClearRenderTargetView(rtv, colour, 0, nullptr);
        // Exchanging the two states turns the same structure into the reverse transition.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
        ASSERT_EQ(list->Close(), S_OK);
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        ASSERT_EQ(swapChain->Present(1, 0), S_OK);
        // Signalled after Present, so this value is reached only once the frame's commands are
        // through. Each frame uses two values: the first takes 1 in Flush and 2 here, the second 3
        // and 4.
        queue->Signal(fence.Get(), ++fenceValue);
    }

    // Blocks until the queue has worked through everything submitted so far. It signals a value
    // not used before and waits for it; if the fence is already there, the event is set at once,
    // so there is no gap in which the wake-up could be lost.
    void Flush()
    {
        // The destructor also runs after a failed setup, when there may be no queue to wait for.
        if (!queue)
            return;
        queue->Signal(fence.Get(), ++fenceValue);
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        fence->SetEventOnCompletion(fenceValue, event);
        WaitForSingleObject(event, INFINITE);
        CloseHandle(event);
    }

    // Members are released in reverse order after the destructor body has waited for the GPU, so
    // the factory goes last.
    ComPtr<IDXGIFactory6> factory;
    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12Fence> fence;
    // The last value signalled. It must only grow: reusing one would let Flush return before the
    // work is done.
    UINT64 fenceValue = 0;
    ComPtr<ID3D12DescriptorHeap> rtvHeap;
    ComPtr<ID3D12InfoQueue> infoQueue;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Returns 0 on failure. Otherwise the caller has to destroy the window.
HWND MakeWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SwapChainTestWindow";
    RegisterClassExW(&windowClass);
    RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    // Grows the rectangle by the frame and title bar, so that the client area, from which the swap
    // chain takes its size, comes out as kWidth by kHeight.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExW(0, L"SwapChainTestWindow", L"Swap chain test", WS_OVERLAPPEDWINDOW, 0, 0,
                                rect.right - rect.left, rect.bottom - rect.top, 0, 0, windowClass.hInstance, nullptr);
    if (hwnd)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Handles what is queued and returns without waiting for more, so it can be called between frames.
void PumpMessages()
{
    MSG message{};
    while (PeekMessageW(&message, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Allows a difference of two per channel for rounding on the way to the screen: an expected 128
// accepts 126 to 130. The subtraction is done in int, so it cannot wrap below zero.
bool Near(const unsigned char* rgb, int r, int g, int b)
{
    return std::abs(rgb[0] - r) <= 2 && std::abs(rgb[1] - g) <= 2 && std::abs(rgb[2] - b) <= 2;
}

std::string LiveObjectReport()
{
    ComPtr<IDXGIDebug1> debug;
    if (FAILED(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&debug))))
        return "no debug interface";
    testing::internal::CaptureStderr();
    debug->ReportLiveObjects(DXGI_DEBUG_ALL, DXGI_DEBUG_RLO_IGNORE_INTERNAL);
    return testing::internal::GetCapturedStderr();
}

TEST(SwapChain, BuffersAreRenderTargetsOfTheRequestedSize)
{
    Gpu gpu;
    ComPtr<IDXGISwapChain4> swapChain = gpu.CreateSwapChain(0, DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
    ASSERT_NE(swapChain, nullptr);
    for (UINT i = 0; i < 3; ++i) {
        ComPtr<ID3D12Resource> buffer;
        ASSERT_EQ(swapChain->GetBuffer(i, IID_PPV_ARGS(&buffer)), S_OK);
        const D3D12_RESOURCE_DESC desc = buffer->GetDesc();
        EXPECT_EQ(desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
        EXPECT_EQ(desc.Width, kWidth);
        EXPECT_EQ(desc.Height, kHeight);
        EXPECT_EQ(desc.MipLevels, 1);
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_TRUE(desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    }
    ComPtr<ID3D12Resource> none;
    // Three buffers end at index 2, so 3 is the first index out of range.
    EXPECT_EQ(swapChain->GetBuffer(3, IID_PPV_ARGS(&none)), DXGI_ERROR_INVALID_CALL);
}

TEST(SwapChain, InvalidDescriptionsAreRefused)
{
    Gpu gpu;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(DXGI_SWAP_CHAIN_DESC1&);
    };
    const Case cases[] = {
        {"blt model", [](DXGI_SWAP_CHAIN_DESC1& d) { d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD; }},
        {"one buffer", [](DXGI_SWAP_CHAIN_DESC1& d) { d.BufferCount = 1; }},
        {"multisampled", [](DXGI_SWAP_CHAIN_DESC1& d) { d.SampleDesc.Count = 4; }},
        {"sRGB buffers", [](DXGI_SWAP_CHAIN_DESC1& d) { d.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB; }},
        {"tearing", [](DXGI_SWAP_CHAIN_DESC1& d) { d.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING; }},
        {"no size offscreen", [](DXGI_SWAP_CHAIN_DESC1& d) { d.Width = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for every case from values that are otherwise acceptable, so a refusal can be
        // put down to the one edit and does not carry over to the next case.
        DXGI_SWAP_CHAIN_DESC1 desc{kWidth,
                                   kHeight,
                                   DXGI_FORMAT_R8G8B8A8_UNORM,
                                   FALSE,
                                   {1, 0},
                                   DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                   3,
                                   DXGI_SCALING_STRETCH,
                                   DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                   DXGI_ALPHA_MODE_UNSPECIFIED,
                                   0};
        c.edit(desc);
        ComPtr<IDXGISwapChain1> swapChain;
        // Keeps whatever the refused call prints out of the test log; the captured text is dropped
        // on purpose.
        testing::internal::CaptureStderr();
        const HRESULT hr = gpu.factory->CreateSwapChainForHwnd(gpu.queue.Get(), 0, &desc, nullptr, nullptr, &swapChain);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, DXGI_ERROR_INVALID_CALL);
        EXPECT_EQ(swapChain, nullptr);
    }
    // The device argument must be a command queue.
    DXGI_SWAP_CHAIN_DESC1 desc{kWidth,
                               kHeight,
                               DXGI_FORMAT_R8G8B8A8_UNORM,
                               FALSE,
                               {1, 0},
                               0,
                               3,
                               DXGI_SCALING_STRETCH,
                               DXGI_SWAP_EFFECT_FLIP_DISCARD,
                               DXGI_ALPHA_MODE_UNSPECIFIED,
                               0};
    ComPtr<IDXGISwapChain1> swapChain;
    testing::internal::CaptureStderr();
    // The device is a valid object of the wrong kind, so this checks the argument's type rather
    // than a null test.
    EXPECT_EQ(gpu.factory->CreateSwapChainForHwnd(gpu.device.Get(), 0, &desc, nullptr, nullptr, &swapChain),
              DXGI_ERROR_INVALID_CALL);
    testing::internal::GetCapturedStderr();
}

// Offscreen: Present rotates 0 → 1 → 2 → 0 and the latency semaphore counts
// frames: it starts at the maximum latency and each completed present adds one.
TEST(SwapChain, OffscreenRotationAndFrameLatency)
{
    Gpu gpu;
    ComPtr<IDXGISwapChain4> swapChain = gpu.CreateSwapChain(0, DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
    ASSERT_NE(swapChain, nullptr);
    // Set before the first wait, since the number of frames the semaphore lets through at the
    // start depends on it.
    ASSERT_EQ(swapChain->SetMaximumFrameLatency(2), S_OK);
    HANDLE latency = swapChain->GetFrameLatencyWaitableObject();
    ASSERT_NE(latency, nullptr);
    // Uses up both starting permits with a zero time-out; the third wait must time out. From here
    // on a wait can succeed only because a present has completed.
    EXPECT_EQ(WaitForSingleObjectEx(latency, 0, TRUE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObjectEx(latency, 0, TRUE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObjectEx(latency, 0, TRUE), static_cast<DWORD>(WAIT_TIMEOUT));

    // The index before the first present is recorded too, so seven frames give eight entries.
    std::vector<UINT> indices{swapChain->GetCurrentBackBufferIndex()};
    for (int frame = 0; frame < 7; ++frame) {
        const float colour[4] = {0.1f * frame, 0.2f, 0.3f, 1.0f};
        gpu.ClearAndPresent(swapChain.Get(), colour);
        indices.push_back(swapChain->GetCurrentBackBufferIndex());
        // Each present completes and lets exactly one more frame through. The
        // long time-out only guards against a hang; it is never reached.
        ASSERT_EQ(WaitForSingleObjectEx(latency, 10'000, TRUE), WAIT_OBJECT_0) << "frame " << frame;
    }
    EXPECT_EQ(indices, (std::vector<UINT>{0, 1, 2, 0, 1, 2, 0, 1}));
    gpu.Flush();
    UINT presents = 0;
    swapChain->GetLastPresentCount(&presents);
    EXPECT_EQ(presents, 7u);
}

TEST(SwapChain, WindowShowsThePresentedFrame)
{
    // The window and the later grabs need SDL video, so this comes before anything that creates a
    // window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner scope ends the swap chain first and then the Gpu, before the live-object
        // report is taken below; anything still held would be counted there.
        Gpu gpu;
        HWND hwnd = MakeWindow();
        ASSERT_NE(hwnd, 0);
        // The SDL window behind the handle is what gets grabbed and resized below.
        SDL_Window* window = Win32_GetSDLWindow(hwnd);
        ASSERT_NE(window, nullptr);
        PumpMessages();

        ComPtr<IDXGISwapChain4> swapChain =
            gpu.CreateSwapChain(hwnd, DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
        ASSERT_NE(swapChain, nullptr);
        ASSERT_EQ(swapChain->SetMaximumFrameLatency(2), S_OK);
        HANDLE latency = swapChain->GetFrameLatencyWaitableObject();
        DXGI_SWAP_CHAIN_DESC1 desc{};
        swapChain->GetDesc1(&desc);
        // The description was passed with a size of zero, so these values show that the client
        // size was filled in.
        EXPECT_EQ(desc.Width, kWidth);
        EXPECT_EQ(desc.Height, kHeight);

        // Three different frames; the window must end up showing the last one.
        const float colours[3][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1.0f, 128 / 255.0f, 0, 1}};
        for (const auto& colour : colours) {
            gpu.ClearAndPresent(swapChain.Get(), colour);
            // Takes one permit per present, which keeps the count level. Here the two starting
            // permits were not used up first, so the wait alone does not prove that this frame is
            // finished; the Flush after the loop waits for the GPU.
            ASSERT_EQ(WaitForSingleObjectEx(latency, 10'000, TRUE), WAIT_OBJECT_0);
            PumpMessages();
        }
        gpu.Flush();

        // The X server may show the frame a moment after the GPU is done.
        Pixels shot;
        // Up to 50 tries with 20 ms between them, about one second of sleeping in all. If the
        // colour never appears, the last grab goes on to the checks below and fails there.
        for (int attempt = 0; attempt < 50; ++attempt) {
            shot = GrabWindow(window);
            if (shot.width > 0 && Near(shot.At(shot.width / 2, shot.height / 2), 255, 128, 0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(shot.width, static_cast<int>(kWidth));
        ASSERT_EQ(shot.height, static_cast<int>(kHeight));
        const std::string file = std::string(ENGINE_TEST_OUTPUT_DIR) + "/swapchain_window.png";
        // Written before the pixel checks so that a failure message can point to the picture. A
        // row is width times 3 bytes, without padding.
        stbi_write_png(file.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3);
        // Two opposite corners, one pixel in from the edge, and the centre: for 160 by 120 these
        // are (1,1), (80,60) and (158,118). Together they catch an image that is shifted or covers
        // only part of the window.
        for (auto [x, y] : {std::pair{1, 1}, {shot.width / 2, shot.height / 2}, {shot.width - 2, shot.height - 2}}) {
            const unsigned char* p = shot.At(x, y);
            EXPECT_TRUE(Near(p, 255, 128, 0)) << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1])
                                              << " " << int(p[2]) << " (see " << file << ")";
        }

        // A resized window still shows the whole (fixed-size) back buffer,
        // stretched over it.
        SDL_SetWindowSize(window, 2 * kWidth, 2 * kHeight);
        PumpMessages();
        const float green[4] = {0, 1, 0, 1};
        // Presents again on every try instead of only grabbing, because a frame shown before the
        // resize took effect would not cover the new area.
        for (int attempt = 0; attempt < 50; ++attempt) {
            gpu.ClearAndPresent(swapChain.Get(), green);
            ASSERT_EQ(WaitForSingleObjectEx(latency, 10'000, TRUE), WAIT_OBJECT_0);
            PumpMessages();
            shot = GrabWindow(window);
            // At 320 by 240 this is pixel (318,238), well outside the old 160 by 120 area, so it
            // turns green only when the buffer is stretched.
            if (shot.width == static_cast<int>(2 * kWidth) && Near(shot.At(shot.width - 2, shot.height - 2), 0, 255, 0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(shot.width, static_cast<int>(2 * kWidth));
        ASSERT_EQ(shot.height, static_cast<int>(2 * kHeight));
        for (auto [x, y] : {std::pair{1, 1}, {shot.width / 2, shot.height / 2}, {shot.width - 2, shot.height - 2}})
            EXPECT_TRUE(Near(shot.At(x, y), 0, 255, 0)) << "resized window, pixel " << x << "," << y;

        // The window goes first, as when a program tears down its window
        // before its renderer; presenting must still be safe.
        DestroyWindow(hwnd);
        PumpMessages();
        // ClearAndPresent still expects S_OK from Present, and the semaphore must still be
        // signalled: a program that waits on it before each frame would otherwise hang during
        // shutdown.
        gpu.ClearAndPresent(swapChain.Get(), colours[0]);
        EXPECT_EQ(WaitForSingleObjectEx(latency, 10'000, TRUE), WAIT_OBJECT_0);
    }
    // Taken after the scope above has closed, so the count covers the factory, the swap chain and
    // what they held, including the chain that outlived its window.
    const std::string report = LiveObjectReport();
    EXPECT_NE(report.find(": 0 live objects"), std::string::npos) << report;
}

} // namespace
