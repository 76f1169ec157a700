#pragma once

#include "events/Process.h"

#include <cstdint>
#include <list>
#include <memory>

// Keeps processes in order of attachment and advances them once per tick.
// Destroying the manager releases its processes without aborting them (a
// released process still aborts its own child).
class ProcessManager {
public:
    ProcessManager() = default;
    ProcessManager(const ProcessManager&) = delete;
    ProcessManager& operator=(const ProcessManager&) = delete;

    // Appends the process; the weak reference lets the caller watch it
    // without keeping it alive.
    std::weak_ptr<Process> AttachProcess(std::shared_ptr<Process> process);

    // Advances every process once. The result holds the number of processes
    // that succeeded without a child in its upper 16 bits and the number that
    // failed or were aborted in its lower 16 bits.
    uint32_t UpdateProcesses(const GameTimerDelta& delta);

    size_t GetProcessCount() const { return processes.size(); }
    const std::list<std::shared_ptr<Process>>& GetProcesses() const { return processes; }

private:
    std::list<std::shared_ptr<Process>> processes;
};
