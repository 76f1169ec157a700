#pragma once

#include "events/Process.h"

#include <functional>

// Waits for a duration, calling the callback on every update with the time
// elapsed since the start and the progress in [0, 1]. The callback fails the
// process by returning false, unless the duration is reached on that same
// update: reaching the duration always succeeds.
class DelayProcess : public Process {
public:
    using Callback = std::function<bool(const GameTimerDelta& timing, float progress)>;

    // duration in nanoseconds. A duration of zero or less reports progress 1
    // and succeeds on the first update.
    DelayProcess(int64_t duration, Callback callback);

    void OnUpdate(const GameTimerDelta& delta) override;

    int64_t GetDuration() const { return duration; }
    float GetRate() const { return rate; }
    const GameTimerDelta& GetTiming() const { return timing; }

private:
    GameTimerDelta timing; // deltaTime: last step; totalTime: elapsed since the start
    int64_t duration;
    float rate; // 1 / duration in seconds
    Callback callback;
};
