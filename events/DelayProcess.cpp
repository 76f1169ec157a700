#include "events/DelayProcess.h"

#include <algorithm>

DelayProcess::DelayProcess(int64_t duration, Callback callback)
    : duration(duration)
    , rate(duration > 0 ? 1.0f / (static_cast<float>(duration) / 1e9f) : 0.0f)
    , callback(std::move(callback))
{}

void DelayProcess::OnUpdate(const GameTimerDelta& delta)
{
    timing.totalTime += delta.deltaTime;
    timing.deltaTime = delta.deltaTime;

    // Without a positive duration there is nothing to wait for: the delay is
    // already complete (and 1 / duration would not be a number).
    float progress = 1.0f;
    if (duration > 0)
        progress = std::clamp(static_cast<float>(timing.totalTime) / 1e9f * rate, 0.0f, 1.0f);

    if (callback && !callback(timing, progress))
        state = Failed;
    if (timing.totalTime >= duration)
        state = Succeeded;
}
