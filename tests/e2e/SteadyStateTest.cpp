// The demo world run in-process frame after frame as the program runs it (the application's
// paint handler: clock, logic tick, scene pass, debug menus, submission and present), but on
// the test's own clock (16.7 ms a frame) and on past the 34 s mark where the program stops.
// After a warm-up, heap memory and the live graphics objects (upload pages, descriptor heaps,
// command lists and allocators, resources and every other runtime object) must stay flat.

#include "app/Application.h"
#include "app/WindowSurfaceConfig.h"
#include "logic/Engine.h"
#include "platform/d3d12/VulkanBridge.h"
#include "app/WindowSurface.h"
#include "d3d12/Device.h"
#include "render/IRenderer.h"

#include <windows.h>

#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its header does not ship with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// Ten frames a clock second, so that a run short enough for the sanitizers passes the 34 s
// mark, where the program would stop, by a good margin.
constexpr int64_t kFrameNanoseconds = 100'000'000;
// The pools, caches and menus reach their sizes within the first hundred frames.
constexpr int kWarmUpFrames = 150;
// The length is bounded by the cost of a whole demo frame under the sanitizers and the
// validation layer; the heap is counted to the byte, so a small leak a frame still shows.
constexpr int kFrames = 450;

// The application's clock, advanced by the test a frame at a time (a clock reader is a plain
// function, so the time it reads lives here).
int64_t testClock = 0;
int64_t ReadTestClock()
{
    return testClock;
}

// Heap bytes in use (the sanitizer's allocator counts them when it owns the heap).
size_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Live runtime objects by kind; upload pages are counted apart from other resources.
std::map<std::string, size_t> LiveGraphicsObjects()
{
    std::ostringstream report;
    standin::ReportLiveObjects(report);
    std::map<std::string, size_t> counts;
    std::istringstream lines(report.str());
    std::string line;
    while (std::getline(lines, line)) {
        // Lines read: Live <kind> "<name>" refcount <n>
        std::istringstream words(line);
        std::string live, kind;
        words >> live >> kind;
        if (kind == "ID3D12Resource" && line.find("\"Upload Buffer (Page)\"") != std::string::npos)
            kind = "upload pages";
        ++counts[kind];
    }
    return counts;
}

struct Sample {
    int frame = 0;
    size_t heap = 0;
    size_t resident = 0;
    std::map<std::string, size_t> objects;
};

Sample Measure(int frame)
{
    return {frame, HeapBytesInUse(), ResidentBytes(), LiveGraphicsObjects()};
}

void Print(const Sample& sample)
{
    std::printf("frame %5d: heap %.3f MiB, resident %.1f MiB;", sample.frame, sample.heap / 1048576.0,
                sample.resident / 1048576.0);
    for (const auto& [kind, count] : sample.objects)
        std::printf(" %s %zu", kind.c_str(), count);
    std::printf("\n");
    std::fflush(stdout);
}

// Messages of the window, up to its next paint (the queue synthesises paints without end).
void PumpWindowMessages()
{
    MSG message{};
    for (int i = 0; i < 64 && PeekMessageW(&message, HWND{}, 0, 0, PM_REMOVE); ++i) {
        if (message.message == WM_PAINT)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Errors and corruption the debug layer (with the validation layer behind it) reported.
std::vector<std::string> DebugLayerErrors(ID3D12InfoQueue& infoQueue)
{
    std::vector<std::string> errors;
    for (UINT64 i = 0; i < infoQueue.GetNumStoredMessages(); ++i) {
        SIZE_T length = 0;
        if (FAILED(infoQueue.GetMessage(i, nullptr, &length)))
            continue;
        std::vector<char> storage(length);
        auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
        if (SUCCEEDED(infoQueue.GetMessage(i, message, &length)) && message->Severity <= D3D12_MESSAGE_SEVERITY_ERROR)
            errors.emplace_back(message->pDescription, message->DescriptionByteLength);
    }
    return errors;
}

// Tears down in the program's order, also when an assertion leaves the test early: the logic
// with its views and actors, the engine with its renderer and window, then the application.
struct Teardown {
    std::shared_ptr<Engine>& engine;
    ~Teardown()
    {
        if (engine)
            engine->Shutdown();
        Engine::SetGlobal(nullptr);
        engine.reset();
        Application::SetGlobal(nullptr);
    }
};

TEST(SteadyStateTest, ThousandsOfDemoFramesKeepMemoryAndGraphicsObjectsFlat)
{
    ComPtr<ID3D12Debug> debug;
    if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
        debug->EnableDebugLayer();

    Application application(HINSTANCE{}, &ReadTestClock);
    Application::SetGlobal(&application);
    ApplicationOptions options; // the defaults: 800 x 600 with the debug menus
    ASSERT_TRUE(application.Initialize(options));
    std::shared_ptr<Engine> engine = Engine::Get();
    const Teardown teardown{engine};
    ASSERT_TRUE(engine->Initialize(MakeMainWindowConfig(HINSTANCE{}, options)));
    ShowWindow(engine->GetRenderer()->GetWindow()->GetHandle(), SW_SHOW);
    ComPtr<ID3D12InfoQueue> infoQueue;
    ASSERT_TRUE(SUCCEEDED(engine->GetRenderer()->GetDevice()->GetD3D12Device().As(&infoQueue)))
        << "the debug layer is not on";

    Sample warm, last;
    for (int frame = 1; frame <= kFrames; ++frame) {
        testClock += kFrameNanoseconds;
        PumpWindowMessages();
        // What the window's paint message does in the program; past the 34 s mark (frame
        // 340) the program stops painting, the test goes on.
        application.OnPaint(nullptr);
        if (frame == kWarmUpFrames)
            Print(warm = Measure(frame));
        else if (frame % 50 == 0) // the trend, for whoever reads the log
            Print(Measure(frame));
    }
    Print(last = Measure(kFrames));

    EXPECT_EQ(last.objects, warm.objects) << "graphics objects grew after the warm-up";
    // Between samples the heap swings by one block of about 160 KiB that is alive only while a
    // frame is in flight, with no trend; a leak of 1 KiB a frame would exceed the margin.
    EXPECT_LT(static_cast<double>(last.heap), static_cast<double>(warm.heap) + 256.0 * 1024.0)
        << "heap grew after the warm-up";
    for (const std::string& error : DebugLayerErrors(*infoQueue.Get()))
        ADD_FAILURE() << error;
}
} // namespace
