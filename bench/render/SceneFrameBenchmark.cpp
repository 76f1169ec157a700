// The demo-world rows of the frame-time comparison: frames of the demo world as the program
// draws them, at 800x600 in a window. The engine loads main_menu.xml from the run directory
// on its first tick, then each iteration runs one tick of the logic and one frame (scene pass
// with its shadow map, the debug menus when asked for, submit, present). The time of the
// frame is split into recording (the views fill the frame's command list), submission (the
// list is executed) and presentation (present and the frame-latency wait). The flat-shading
// row draws the same frame with a pixel shader that writes a constant: the floor of the
// rasteriser for this geometry, shadow map, copies and present.

#include "FrameRows.h"
#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "events/EventManager.h"
#include "events/Events.h"
#include "logic/Engine.h"
#include "logic/IEngineView.h"
#include "render/IRenderer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The scene's pixel shaders, which the flat-shading row replaces.
constexpr const char* kScenePixelShaders[] = {"Lighting2_PS.cso", "BaseInstanced_PS.cso", "Decal_PS.cso",
                                              "Unlit_PS.cso", "LitTransparent_PS.cso"};

// A run directory for the flat-shading row: every entry of the program's run directory
// linked, the scene's pixel shaders linked to the flat one. Empty with `error` set when it
// cannot be made or a scene shader is missing (the row would then shade as usual).
fs::path MakeFlatShadingRunDirectory(std::string& error)
{
    const fs::path mirror = fs::path(FLAT_SHADING_DIR) / "run";
    const fs::path flat = fs::path(FLAT_SHADING_DIR) / "FlatShading_PS.cso";
    for (const char* shader : kScenePixelShaders)
        if (!fs::exists(fs::path(ENGINE_RUN_DIR) / shader)) {
            error = std::string("the run directory has no ") + shader;
            return {};
        }
    std::error_code failure;
    fs::remove_all(mirror, failure);
    fs::create_directories(mirror, failure);
    for (const fs::directory_entry& entry : fs::directory_iterator(ENGINE_RUN_DIR, failure)) {
        const std::string name = entry.path().filename().string();
        const bool scene = std::find(std::begin(kScenePixelShaders), std::end(kScenePixelShaders), name) !=
                           std::end(kScenePixelShaders);
        fs::create_symlink(scene ? flat : entry.path(), mirror / name, failure);
        if (failure)
            break;
    }
    if (failure) {
        error = "cannot link the run directory into " + mirror.string() + ": " + failure.message();
        return {};
    }
    return mirror;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void RunDemoScene(benchmark::State& state, bool debugMenus, const fs::path& runDirectory = ENGINE_RUN_DIR)
{
    fs::current_path(runDirectory);
    EventManager eventManager{"Scene frame benchmark", true};
    auto engine = std::make_shared<Engine>();
    Engine::SetGlobal(engine);
    ApplicationOptions options;
    options.width = 800;
    options.height = 600;
    options.debugUI = debugMenus;
    if (!engine->Initialize(MakeMainWindowConfig(HINSTANCE{}, options)) || !engine->GetRenderer()->GetDevice()) {
        state.SkipWithError("no engine");
        Engine::SetGlobal(nullptr);
        return;
    }
    ShowWindow(engine->GetRenderer()->GetWindow()->GetHandle(), SW_SHOW);
    CommandQueue& queue = engine->GetRenderer()->GetDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT);

    const Clock::time_point start = Clock::now();
    int64_t previous = 0;
    const auto tick = [&] {
        // Clock time drives the animations as in the program, wrapped before the run's end.
        const int64_t now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() % 30'000'000'000;
        eventManager.TriggerEvent(std::make_shared<EvtData_Update_Tick>(std::max<int64_t>(now - previous, 0), now));
        previous = now;
    };
    // The world is loaded on the first tick and its scene nodes attached on the next.
    for (int i = 0; i < 3; ++i) {
        tick();
        engine->Render();
    }

    Clock::duration recording{}, submission{}, presentation{};
    const double cpuStart = ProcessCpuMilliseconds();
    for (auto _ : state) {
        tick();
        const Clock::time_point begin = Clock::now();
        std::shared_ptr<CommandList> commandList = queue.GetCommandList();
        for (const std::shared_ptr<IEngineView>& view : engine->GetViews())
            view->OnRender(GameTimerDelta{16'000'000, previous}, commandList);
        const Clock::time_point recorded = Clock::now();
        queue.ExecuteCommandList(commandList);
        const Clock::time_point submitted = Clock::now();
        engine->GetRenderer()->Present();
        const Clock::time_point presented = Clock::now();
        recording += recorded - begin;
        submission += submitted - recorded;
        presentation += presented - submitted;
    }
    SetCpuPerFrame(state, cpuStart);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["record_ms"] = Milliseconds(recording) / frames;
    state.counters["submit_ms"] = Milliseconds(submission) / frames;
    state.counters["present_ms"] = Milliseconds(presentation) / frames;
    queue.Flush();
    engine->Shutdown();
    Engine::SetGlobal(nullptr);
}

} // namespace

void BM_DemoSceneFrame(benchmark::State& state)
{
    RunDemoScene(state, false);
}

void BM_DemoSceneFrameWithMenus(benchmark::State& state)
{
    RunDemoScene(state, true);
}

void BM_DemoSceneFlatShading(benchmark::State& state)
{
    std::string error;
    const fs::path runDirectory = MakeFlatShadingRunDirectory(error);
    if (runDirectory.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    RunDemoScene(state, false, runDirectory);
}
