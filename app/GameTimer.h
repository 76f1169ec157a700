#pragma once

#include "events/GameTimerDelta.h"

#include <cstdint>
#include <functional>

// Reads a monotonic clock in nanoseconds (the steady clock, or a fixed-step clock that
// replays a run deterministically).
using ClockReader = std::function<int64_t()>;

// Nanoseconds of the steady clock, the clock that also stamps every event.
int64_t SteadyClockNanoseconds();

// The application's clock. It is a GameTimerDelta so it can be passed wherever one
// is expected; each Tick covers exactly the real time since the previous one.
class GameTimer : public GameTimerDelta {
public:
    explicit GameTimer(ClockReader clock = &SteadyClockNanoseconds);

    // Restarts totalTime at 0 from now.
    void Reset();
    // Advances deltaTime and totalTime to now; a clock that goes backwards gives a delta of 0.
    void Tick();

    int64_t currentTime;
    int64_t baseTime;
    int64_t previousTime;

private:
    ClockReader clock;
};
