#include "events/Process.h"

Process::~Process()
{
    if (child)
        child->OnAbort();
    child.reset();
}

void Process::AttachChild(std::shared_ptr<Process> process)
{
    // Walk to the end of the chain, so a second call extends it rather than
    // replacing the first child.
    Process* last = this;
    while (last->child)
        last = last->child.get();
    last->child = std::move(process);
}

std::shared_ptr<Process> Process::RemoveChild()
{
    return std::move(child);
}
