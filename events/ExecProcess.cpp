#include "events/ExecProcess.h"

ExecProcess::ExecProcess(Callback callback)
    : callback(std::move(callback))
{}

void ExecProcess::OnUpdate(const GameTimerDelta&)
{
    // An empty callable has nothing to do and so cannot fail.
    const bool succeeded = callback ? callback() : true;
    state = succeeded ? Succeeded : Failed;
}
