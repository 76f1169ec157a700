#pragma once
// The rows of the frame-time comparison, one benchmark function each. FrameTimeMain.cpp
// registers them in interleaved rounds and prints them side by side.

#include <benchmark/benchmark.h>

#include <ctime>

// A clear-and-present loop written directly against the Direct3D 12 runtime.
void BM_PlainClearAndPresent(benchmark::State& state);
// The engine's empty frame: its own queue, renderer, clear, submit, present.
void BM_EngineEmptyFrame(benchmark::State& state);
// The demo world (main_menu.xml) with its shadow map, without the debug menus.
void BM_DemoSceneFrame(benchmark::State& state);
// The demo world with its shadow map and the three debug menus.
void BM_DemoSceneFrameWithMenus(benchmark::State& state);
// The demo world with its shadow map, every scene pixel written with one constant colour.
void BM_DemoSceneFlatShading(benchmark::State& state);

// CPU time of the whole process (every thread: ours, the runtime's, the rasteriser's) in
// milliseconds. Per frame it is the work the frame costs, which a busy machine disturbs
// less than the wall time.
inline double ProcessCpuMilliseconds()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Stores the process CPU time per frame since `start` as the row's "cpu_ms" counter.
inline void SetCpuPerFrame(benchmark::State& state, double start)
{
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = (ProcessCpuMilliseconds() - start) / static_cast<double>(state.iterations());
}
