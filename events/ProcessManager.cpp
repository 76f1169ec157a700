#include "events/ProcessManager.h"

std::weak_ptr<Process> ProcessManager::AttachProcess(std::shared_ptr<Process> process)
{
    if (!process)
        return {};
    processes.push_back(process);
    return process;
}

uint32_t ProcessManager::UpdateProcesses(const GameTimerDelta& delta)
{
    uint32_t successes = 0;
    uint32_t failures = 0;

    // The successor is taken before a process is handled, so a child appended
    // while handling the last process waits for the next call, while one
    // appended earlier in the walk is reached in this one.
    auto it = processes.begin();
    while (it != processes.end()) {
        const auto next = std::next(it);
        const std::shared_ptr<Process> current = *it; // alive for the whole step

        if (current->GetState() == Process::NotStarted)
            current->OnInit();
        if (current->GetState() == Process::Running)
            current->OnUpdate(delta);

        switch (current->GetState()) {
        case Process::Succeeded:
            current->OnSuccess();
            if (std::shared_ptr<Process> child = current->RemoveChild())
                AttachProcess(std::move(child));
            else
                ++successes;
            processes.erase(it);
            break;
        case Process::Failed:
            current->OnFail();
            ++failures;
            processes.erase(it);
            break;
        case Process::Aborted:
            current->OnAbort();
            ++failures;
            processes.erase(it);
            break;
        default:
            break;
        }
        it = next;
    }
    return (successes << 16) | failures;
}
