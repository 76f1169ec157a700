// The demo world run in-process frame after frame as the program runs it (the application's
// paint handler: clock, logic tick, scene pass with shadows, debug menus, submission and
// present), but on the test's own clock and on past the 34 s mark where the program stops.
// After a warm-up, heap memory and the live graphics objects (upload pages, descriptor heaps,
// command lists and allocators, resources and every other runtime object) must stay flat.
//
// The window is small (320 x 240): the frame does the same work at any size except shading
// pixels, which lavapipe does on the CPU and which would bound the length of the run.
//
// ENGINE_STEADY_FRAMES=<n> sets the number of frames (default 2,500) for a longer run by hand,
// without a rebuild, e.g. ENGINE_STEADY_FRAMES=10000 ctest -V -R steady_state_e2e_test.

#include "app/Application.h"
#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "logic/Engine.h"
#include "platform/d3d12/VulkanBridge.h"
#include "render/IRenderer.h"

#include <windows.h>

#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its header does not ship with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// Ten frames a clock second, so that most of the run lies past the 34 s mark (frame 340),
// where the program would stop.
constexpr int64_t kFrameNanoseconds = 100'000'000;
constexpr int32_t kClientWidth = 320;
constexpr int32_t kClientHeight = 240;
// The heap settles by frame 100 (shader variants, menu state, the pools); the first sample
// is taken well after.
constexpr int kWarmUpFrames = 200;
// Figures printed on the way: frame 1,000 always, and a trend line every so many frames.
constexpr int kReportedFrame = 1000;
constexpr int kTrendFrames = 100;
// About 45 ms a frame under the sanitizers and the validation layer at this size: some two
// minutes in all.
constexpr int kDefaultFrames = 2500;

// The number of frames to run: ENGINE_STEADY_FRAMES when set, else the default; nothing when
// the variable is not a whole number past the warm-up.
std::optional<int> FramesToRun()
{
    const char* text = std::getenv("ENGINE_STEADY_FRAMES");
    if (!text)
        return kDefaultFrames;
    char* end = nullptr;
    const long frames = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || frames <= kWarmUpFrames || frames > 10'000'000)
        return std::nullopt;
    return static_cast<int>(frames);
}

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
    double seconds = 0.0; // since the first frame
    size_t heap = 0;
    size_t resident = 0;
    std::map<std::string, size_t> objects;
};

// Sampled with the queues idle: while a frame is in flight the runtime holds some memory of
// its own, which the sample would otherwise catch or miss by chance.
Sample Measure(int frame, Device& device, std::chrono::steady_clock::time_point start)
{
    for (const D3D12_COMMAND_LIST_TYPE type :
         {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COMPUTE, D3D12_COMMAND_LIST_TYPE_COPY})
        device.GetCommandQueue(type).Flush();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return {frame, seconds.count(), HeapBytesInUse(), ResidentBytes(), LiveGraphicsObjects()};
}

void Print(const Sample& sample)
{
    std::printf("frame %5d (%4.0f s): heap %.3f MiB, resident %.1f MiB;", sample.frame, sample.seconds,
                sample.heap / 1048576.0, sample.resident / 1048576.0);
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

// Dear ImGui saves the menus' positions into imgui.ini in the run directory when it shuts
// down, after moving them into this small window; the run directory gets its layout back.
struct MenuLayoutKept {
    const std::filesystem::path file = "imgui.ini";
    std::optional<std::string> layout = Read();

    std::optional<std::string> Read() const
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ~MenuLayoutKept()
    {
        if (layout) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << *layout;
        } else {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
};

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
    const std::optional<int> frames = FramesToRun();
    ASSERT_TRUE(frames) << "ENGINE_STEADY_FRAMES must be a whole number of frames above " << kWarmUpFrames;

    ComPtr<ID3D12Debug> debug;
    if (SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug))))
        debug->EnableDebugLayer();

    const MenuLayoutKept menuLayout;
    Application application(HINSTANCE{}, &ReadTestClock);
    Application::SetGlobal(&application);
    ApplicationOptions options; // the defaults (debug menus on) in a small window
    options.width = kClientWidth;
    options.height = kClientHeight;
    ASSERT_TRUE(application.Initialize(options));
    std::shared_ptr<Engine> engine = Engine::Get();
    const Teardown teardown{engine};
    ASSERT_TRUE(engine->Initialize(MakeMainWindowConfig(HINSTANCE{}, options)));
    ShowWindow(engine->GetRenderer()->GetWindow()->GetHandle(), SW_SHOW);
    Device& device = *engine->GetRenderer()->GetDevice();
    ComPtr<ID3D12InfoQueue> infoQueue;
    ASSERT_TRUE(SUCCEEDED(device.GetD3D12Device().As(&infoQueue))) << "the debug layer is not on";

    const auto start = std::chrono::steady_clock::now();
    Sample warm, last;
    for (int frame = 1; frame <= *frames; ++frame) {
        testClock += kFrameNanoseconds;
        PumpWindowMessages();
        // What the window's paint message does in the program; past the 34 s mark the
        // program stops painting, the test goes on.
        application.OnPaint(nullptr);
        if (frame == kWarmUpFrames)
            Print(warm = Measure(frame, device, start));
        else if (frame == *frames)
            Print(last = Measure(frame, device, start));
        else if (frame == kReportedFrame || frame % kTrendFrames == 0)
            Print(Measure(frame, device, start)); // the trend, for whoever reads the log
    }

    EXPECT_EQ(last.objects, warm.objects) << "graphics objects grew after the warm-up";
    // Sampled with the queues idle, the heap moves by about 1 KiB from sample to sample with
    // no trend (and steps down by 7 KiB once, when the music ends); a leak of 32 bytes a frame
    // exceeds the margin by the default last frame.
    EXPECT_LT(static_cast<double>(last.heap), static_cast<double>(warm.heap) + 48.0 * 1024.0)
        << "heap grew after the warm-up";
    for (const std::string& error : DebugLayerErrors(*infoQueue.Get()))
        ADD_FAILURE() << error;
}
} // namespace
