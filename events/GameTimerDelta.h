#pragma once

#include <cstdint>

// The times of one tick, in nanoseconds of the steady clock. Every update and
// render operation receives one; EvtData_Update_Tick carries one as its payload.
struct GameTimerDelta {
    int64_t deltaTime = 0; // time since the previous tick, never negative
    int64_t totalTime = 0; // time since the clock was last reset
};
