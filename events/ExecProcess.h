#pragma once

#include "events/Process.h"

#include <functional>

// Runs a callable once, on its first update: succeeds when it returns true,
// fails when it returns false.
class ExecProcess : public Process {
public:
    using Callback = std::function<bool()>;

    explicit ExecProcess(Callback callback);

    void OnUpdate(const GameTimerDelta& delta) override;

private:
    Callback callback;
};
