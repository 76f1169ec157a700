// Time from launch to the first presented frame of the demo world, split into stages, for a
// cold start (no model caches beside the models, an empty driver shader cache) and a warm one
// (the model caches the cold run wrote, the driver's usual shader cache of earlier runs: one
// cold run does not fill it, as the driver compiles some variants only on later runs).
//
// Each start runs in a fresh process (the texture cache and the pipelines live as long as the
// process), so the program starts itself twice as a child: "startup_bench" prints the table,
// "startup_bench --child" runs one start-up in its run directory and prints its stage times.
// Pipeline compilation and texture loading happen inside the engine's steps; their times come
// from the device's and the texture cache's own counters and are taken out of the step they
// happened in. Run with DISPLAY set; the run directory is the one the build fills.

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "d3d12/Device.h"
#include "d3d12/TextureCache.h"
#include "events/EventManager.h"
#include "events/Events.h"
#include "logic/Engine.h"
#include "render/IRenderer.h"

#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The stages in the order the engine goes through them.
enum class Stage {
    ProcessStart,        // process start to the engine's first call (loader, static objects)
    WindowAndDevice,     // Engine::Initialize: window, adapter, device, swap chain, logic, music
    ShadersAndPipelines, // pipeline compilation, wherever it happens
    WorldAndModels,      // first update: human view, world file, actors, model imports
    TexturesAndMips,     // texture files decoded, uploaded and given their mips
    FirstFrame,          // first render: scene pass, menus, execute and present
    Count
};

// What the start did, beside the times: each of these should happen once per object.
enum class Tally { PipelinesCreated, TexturesDecoded, TextureCacheHits, Count };

constexpr std::array<const char*, static_cast<size_t>(Stage::Count)> kStageNames{
    "process start",    "window and device", "shaders and pipelines",
    "world and models", "textures and mips", "first frame"};
constexpr std::array<const char*, static_cast<size_t>(Tally::Count)> kTallyNames{
    "pipelines compiled", "texture files decoded", "texture cache hits"};

// One child's report: the stage times, then the tallies, after them in the same stream.
struct StartReport {
    std::array<double, static_cast<size_t>(Stage::Count)> times{};
    std::array<double, static_cast<size_t>(Tally::Count)> tallies{};
};

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// Seconds since this process started, from the kernel's record of its start time.
double ProcessAgeMilliseconds()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat)
        return 0.0;
    char buffer[1024] = {};
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, stat);
    std::fclose(stat);
    buffer[length] = '\0';
    // Field 22 (start time in clock ticks) follows the command name in parentheses.
    const char* cursor = std::strrchr(buffer, ')');
    unsigned long long startTicks = 0;
    for (int field = 3; cursor && field <= 22; ++field) {
        cursor = std::strchr(cursor + 1, ' ');
        if (cursor && field == 22)
            startTicks = std::strtoull(cursor + 1, nullptr, 10);
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The counters that split the engine's steps.
struct Counters {
    double pipelineMs = 0.0;
    double textureMs = 0.0;
};

Counters ReadCounters(const Device& device)
{
    return {device.GetPipelineStatistics().milliseconds, TextureCache::GetStatistics().loadMilliseconds};
}

// One start-up in this process; prints "index value" lines for the parent: the stages, then
// the tallies from index Stage::Count on.
int RunOneStart()
{
    StartReport report;
    auto& times = report.times;
    const auto at = [](Stage stage) { return static_cast<size_t>(stage); };
    times[at(Stage::ProcessStart)] = ProcessAgeMilliseconds();

    EventManager events("Start-up benchmark", true);
    ApplicationOptions options;
    std::shared_ptr<Engine> engine = Engine::Get();
    auto mark = Clock::now();
    Counters before;
    // Charges the time since the last lap to `stage`, less the pipeline and texture work done
    // meanwhile, which goes to their own stages.
    const auto lap = [&](Stage stage) {
        const auto now = Clock::now();
        const Counters after = ReadCounters(*engine->GetRenderer()->GetDevice());
        const double pipelineMs = after.pipelineMs - before.pipelineMs;
        const double textureMs = after.textureMs - before.textureMs;
        times[at(Stage::ShadersAndPipelines)] += pipelineMs;
        times[at(Stage::TexturesAndMips)] += textureMs;
        times[at(stage)] += Milliseconds(now - mark) - pipelineMs - textureMs;
        before = after;
        mark = now;
    };
    if (!engine->Initialize(MakeMainWindowConfig(HINSTANCE{}, options)))
        return 1;
    ShowWindow(engine->GetRenderer()->GetWindow()->GetHandle(), SW_SHOW);
    lap(Stage::WindowAndDevice);
    events.TriggerEvent(std::make_shared<EvtData_Update_Tick>(16'666'667, 16'666'667));
    lap(Stage::WorldAndModels);
    engine->Render();
    lap(Stage::FirstFrame);

    const TextureCache::Statistics textures = TextureCache::GetStatistics();
    report.tallies = {static_cast<double>(engine->GetRenderer()->GetDevice()->GetPipelineStatistics().created),
                      static_cast<double>(textures.filesDecoded), static_cast<double>(textures.cacheHits)};
    for (size_t stage = 0; stage < times.size(); ++stage)
        std::printf("%zu %.1f\n", stage, times[stage]);
    for (size_t tally = 0; tally < report.tallies.size(); ++tally)
        std::printf("%zu %.0f\n", times.size() + tally, report.tallies[tally]);
    std::fflush(stdout);
    engine->Shutdown();
    Engine::SetGlobal(nullptr);
    return 0;
}

// Runs "--child" in the run directory and reads back its stage times.
bool RunChild(StartReport& report)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, ENGINE_RUN_DIR);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char* const argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"), nullptr};
    pid_t child = -1;
    const bool spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::FILE* output = fdopen(pipeEnds[0], "r");
    size_t stage = 0;
    double value = 0.0;
    while (output && std::fscanf(output, "%zu %lf", &stage, &value) == 2) {
        if (stage < report.times.size())
            report.times[stage] = value;
        else if (stage - report.times.size() < report.tallies.size())
            report.tallies[stage - report.times.size()] = value;
    }
    if (output)
        std::fclose(output);
    int status = 0;
    if (spawned)
        waitpid(child, &status, 0);
    return spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The run directory's data folder is a link to the source tree's, where the caches are written.
void RemoveModelCaches()
{
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(ENGINE_RUN_DIR, fs::directory_options::follow_directory_symlink)) {
        if (entry.is_regular_file() && entry.path().extension() == ".assbin")
            fs::remove(entry.path());
    }
}

// The driver's shader cache of the cold start: a new, empty folder.
std::string FreshDriverCache()
{
    char folder[] = "/tmp/kelvane-startup-shaders.XXXXXX";
    return mkdtemp(folder) ? folder : std::string();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return RunOneStart();

    const char* usualCache = std::getenv("MESA_SHADER_CACHE_DIR");
    const std::string usualCacheDir = usualCache ? usualCache : "";
    const std::string driverCache = FreshDriverCache();
    if (!driverCache.empty())
        setenv("MESA_SHADER_CACHE_DIR", driverCache.c_str(), 1);
    StartReport cold, warm;
    RemoveModelCaches();
    const bool coldRan = RunChild(cold);
    if (!driverCache.empty())
        fs::remove_all(driverCache);
    if (usualCache)
        setenv("MESA_SHADER_CACHE_DIR", usualCacheDir.c_str(), 1);
    else
        unsetenv("MESA_SHADER_CACHE_DIR");
    const bool warmRan = RunChild(warm);
    if (!coldRan || !warmRan) {
        std::fprintf(stderr, "a start-up failed (is DISPLAY set, is the run directory built?)\n");
        return 1;
    }
    std::printf("%-26s %10s %10s\n", "start-up stage (ms)", "cold", "warm");
    double coldTotal = 0.0, warmTotal = 0.0;
    for (size_t stage = 0; stage < cold.times.size(); ++stage) {
        std::printf("%-26s %10.1f %10.1f\n", kStageNames[stage], cold.times[stage], warm.times[stage]);
        coldTotal += cold.times[stage];
        warmTotal += warm.times[stage];
    }
    std::printf("%-26s %10.1f %10.1f\n", "launch to first frame", coldTotal, warmTotal);
    for (size_t tally = 0; tally < cold.tallies.size(); ++tally)
        std::printf("%-26s %10.0f %10.0f\n", kTallyNames[tally], cold.tallies[tally], warm.tallies[tally]);
    return 0;
}
