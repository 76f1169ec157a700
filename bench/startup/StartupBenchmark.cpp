// Time from launch to the first presented frame of the demo world, split into stages, for a
// cold start (no model caches beside the models) and a warm one (caches from the cold run).
//
// Each start runs in a fresh process (the texture cache and the pipelines live as long as the
// process), so the program starts itself twice as a child: "startup_bench" prints the table,
// "startup_bench --child" runs one start-up in its run directory and prints its stage times.
// Run with DISPLAY set; the run directory is the one the build fills.

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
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
    ProcessStart,    // process start to the engine's first call (loader, static objects)
    WindowAndDevice, // Engine::Initialize: window, adapter, device, swap chain, renderer, logic, music
    FirstTick,       // first update: human view, world file, actors, models, textures and mips
    FirstFrame,      // first render: scene pass, menus, execute and present
    Count
};

constexpr std::array<const char*, static_cast<size_t>(Stage::Count)> kStageNames{
    "process start", "window and device", "world, models, textures", "first frame"};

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

// One start-up in this process; prints "stage milliseconds" lines for the parent.
int RunOneStart()
{
    std::array<double, static_cast<size_t>(Stage::Count)> times{};
    times[static_cast<size_t>(Stage::ProcessStart)] = ProcessAgeMilliseconds();

    EventManager events("Start-up benchmark", true);
    ApplicationOptions options;
    std::shared_ptr<Engine> engine = Engine::Get();
    auto mark = Clock::now();
    const auto lap = [&](Stage stage) {
        const auto now = Clock::now();
        times[static_cast<size_t>(stage)] = Milliseconds(now - mark);
        mark = now;
    };
    if (!engine->Initialize(MakeMainWindowConfig(HINSTANCE{}, options)))
        return 1;
    ShowWindow(engine->GetRenderer()->GetWindow()->GetHandle(), SW_SHOW);
    lap(Stage::WindowAndDevice);
    events.TriggerEvent(std::make_shared<EvtData_Update_Tick>(16'666'667, 16'666'667));
    lap(Stage::FirstTick);
    engine->Render();
    lap(Stage::FirstFrame);

    for (size_t stage = 0; stage < times.size(); ++stage)
        std::printf("%zu %.1f\n", stage, times[stage]);
    std::fflush(stdout);
    engine->Shutdown();
    Engine::SetGlobal(nullptr);
    return 0;
}

// Runs "--child" in the run directory and reads back its stage times.
bool RunChild(std::array<double, static_cast<size_t>(Stage::Count)>& times)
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
        if (stage < times.size())
            times[stage] = value;
    }
    if (output)
        std::fclose(output);
    int status = 0;
    if (spawned)
        waitpid(child, &status, 0);
    return spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RemoveModelCaches()
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ENGINE_RUN_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".assbin")
            fs::remove(entry.path());
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return RunOneStart();

    std::array<double, static_cast<size_t>(Stage::Count)> cold{}, warm{};
    RemoveModelCaches();
    const bool coldRan = RunChild(cold);
    const bool warmRan = RunChild(warm);
    if (!coldRan || !warmRan) {
        std::fprintf(stderr, "a start-up failed (is DISPLAY set, is the run directory built?)\n");
        return 1;
    }
    std::printf("%-26s %10s %10s\n", "start-up stage (ms)", "cold", "warm");
    double coldTotal = 0.0, warmTotal = 0.0;
    for (size_t stage = 0; stage < cold.size(); ++stage) {
        std::printf("%-26s %10.1f %10.1f\n", kStageNames[stage], cold[stage], warm[stage]);
        coldTotal += cold[stage];
        warmTotal += warm[stage];
    }
    std::printf("%-26s %10.1f %10.1f\n", "launch to first frame", coldTotal, warmTotal);
    return 0;
}
