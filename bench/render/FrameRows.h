#pragma once
// The rows of the frame-time comparison, one benchmark function each. FrameTimeMain.cpp
// registers them in interleaved rounds and prints them side by side.

#include <benchmark/benchmark.h>

// A clear-and-present loop written directly against the Direct3D 12 runtime.
void BM_PlainClearAndPresent(benchmark::State& state);
// The engine's empty frame: its own queue, renderer, clear, submit, present.
void BM_EngineEmptyFrame(benchmark::State& state);
// The demo world (main_menu.xml) with its shadow map, without the debug menus.
void BM_DemoSceneFrame(benchmark::State& state);
// The demo world with its shadow map and the three debug menus.
void BM_DemoSceneFrameWithMenus(benchmark::State& state);
