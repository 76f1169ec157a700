#pragma once

#include "events/GameTimerDelta.h"

#include <cstdint>
#include <memory>

// A cooperative task advanced once per tick by a ProcessManager: initialised
// on its first visit, updated while it runs, removed once it has succeeded,
// failed or been aborted. A child starts when its parent succeeds, so steps
// are written as chains.
class Process {
public:
    // Values of the state. Any other value leaves the process in the
    // manager's list without updating it.
    enum State : int32_t {
        NotStarted = 0, // the next update initialises it
        Running = 2,
        Succeeded = 4, // removed at the next visit; its child is attached
        Failed = 5,
        Aborted = 6,
    };

    Process() = default;
    // A child still attached never gets to run: it is told it was aborted.
    virtual ~Process();

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Appends the process at the end of this process's chain of children.
    void AttachChild(std::shared_ptr<Process> process);
    // Hands the child out and clears it.
    std::shared_ptr<Process> RemoveChild();
    const std::shared_ptr<Process>& PeekChild() const { return child; }

    int32_t GetState() const { return state; }
    void SetState(int32_t newState) { state = newState; }
    void Succeed() { state = Succeeded; }
    void Fail() { state = Failed; }
    void Abort() { state = Aborted; }
    bool IsAlive() const { return state == Running; }
    bool IsDead() const { return state == Succeeded || state == Failed || state == Aborted; }

    // Called by the manager, in its order of visit.
    virtual void OnInit() { state = Running; }
    virtual void OnUpdate(const GameTimerDelta& delta) = 0;
    virtual void OnSuccess() {}
    virtual void OnFail() {}
    virtual void OnAbort() {}

protected:
    int32_t state = NotStarted;
    std::shared_ptr<Process> child;
};
