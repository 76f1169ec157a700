/*
 * Turns readings of an injected nanosecond clock into a delta since the last tick and a total
 * since the last reset.
 */
#include "app/GameTimer.h"

#include <chrono>
#include <utility>

int64_t SteadyClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GameTimer::GameTimer(ClockReader clockReader)
    : clock(std::move(clockReader))
{
    const int64_t now = clock();
    currentTime = now;
    baseTime = now;
    previousTime = now;
}

void GameTimer::Reset()
{
    const int64_t now = clock();
    baseTime = now;
    previousTime = now;
    deltaTime = 0;
    totalTime = 0;
}

void GameTimer::Tick()
{
    currentTime = clock();
    deltaTime = currentTime - previousTime;
    previousTime = currentTime;
    totalTime = currentTime - baseTime;
    // A previous time of 100 and a reading of 90 give -10, raised to 0; previousTime is already
    // 90, so a next reading of 95 gives 5.
    if (deltaTime < 0)
        deltaTime = 0;
}
