#include "d3d12/CommandQueue.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/ThrowIfFailed.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace {

class MakeCommandList : public CommandList {
public:
    MakeCommandList(Device& device, D3D12_COMMAND_LIST_TYPE type)
        : CommandList(device, type)
    {}
};

const wchar_t* QueueName(D3D12_COMMAND_LIST_TYPE type)
{
    switch (type) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
        return L"Direct Command Queue";
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
        return L"Compute Command Queue";
    case D3D12_COMMAND_LIST_TYPE_COPY:
        return L"Copy Command Queue";
    default:
        return nullptr;
    }
}

const char* ThreadNameSuffix(D3D12_COMMAND_LIST_TYPE type)
{
    switch (type) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
        return "(Direct)";
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
        return "(Compute)";
    case D3D12_COMMAND_LIST_TYPE_COPY:
        return "(Copy)";
    default:
        return "";
    }
}

} // namespace

CommandQueue::CommandQueue(Device& device, D3D12_COMMAND_LIST_TYPE type)
    : device(device)
    , type(type)
{
    ID3D12Device* d3d12Device = device.GetD3D12Device().Get();
    D3D12_COMMAND_QUEUE_DESC desc{};
    desc.Type = type;
    desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    desc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    desc.NodeMask = 0;
    ThrowIfFailed(d3d12Device->CreateCommandQueue(&desc, IID_PPV_ARGS(&d3d12CommandQueue)));
    ThrowIfFailed(d3d12Device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));

    if (const wchar_t* name = QueueName(type))
        d3d12CommandQueue->SetName(name);
    char threadName[256];
    std::snprintf(threadName, sizeof(threadName), "ProccessInFlightCommandLists %s", ThreadNameSuffix(type));
    inFlightThreadName = threadName;
    // The platform offers no thread-naming facility; the name is kept for
    // whoever inspects the queue. std::thread reports a failure to start
    // with std::system_error.
    inFlightThread = std::thread(&CommandQueue::ProcessInFlightCommandLists, this);
}

CommandQueue::~CommandQueue()
{
    // Lists still in flight may be running on the GPU and hold resources it reads.
    Flush();
    {
        std::lock_guard lock(poolMutex);
        processInFlightCommandLists = false;
    }
    poolChanged.notify_all();
    inFlightThread.join();
}

// --- The pool of lists ---------------------------------------------------------------------

std::shared_ptr<CommandList> CommandQueue::GetCommandList()
{
    {
        std::unique_lock lock(poolMutex);
        // The worker notifies after each recycling, which is what ends every wait below.
        poolChanged.wait(lock, [this] { return !availableCommandLists.empty() || !MustWaitForRecycling(); });
        if (!availableCommandLists.empty()) {
            std::shared_ptr<CommandList> commandList = std::move(availableCommandLists.front());
            availableCommandLists.pop_front();
            return commandList;
        }
    }
    std::shared_ptr<CommandList> commandList = std::make_shared<MakeCommandList>(device, type);
    std::lock_guard lock(poolMutex);
    ++numCreatedCommandLists;
    return commandList;
}

// With no list free: whether one is bound to come back soon enough that waiting
// beats growing the pool for good. Called with poolMutex held.
bool CommandQueue::MustWaitForRecycling() const
{
    // Nothing in flight: every list is out for recording and none will return.
    if (inFlightCommandLists.empty())
        return false;
    // The GPU is done with the oldest: only the worker thread stands between it
    // and the pool, however late it is scheduled.
    if (IsFenceComplete(inFlightCommandLists.front().fenceValue))
        return true;
    // The GPU is that far behind: let it catch up rather than queue more.
    return inFlightCommandLists.size() >= MaxInFlightCommandLists;
}

size_t CommandQueue::GetCreatedCommandListCount() const
{
    std::lock_guard lock(poolMutex);
    return numCreatedCommandLists;
}

// --- Submission ------------------------------------------------------------------------------

uint64_t CommandQueue::ExecuteCommandList(const std::shared_ptr<CommandList>& commandList)
{
    return ExecuteCommandLists({commandList});
}

uint64_t CommandQueue::ExecuteCommandLists(const std::vector<std::shared_ptr<CommandList>>& commandLists)
{
    std::vector<ID3D12CommandList*> d3d12CommandLists;
    d3d12CommandLists.reserve(commandLists.size() * 2);
    std::vector<std::shared_ptr<CommandList>> toBeQueued;
    toBeQueued.reserve(commandLists.size() * 2);
    std::vector<std::shared_ptr<CommandList>> generateMipsCommandLists;
    // One list per submitted list for the barriers it needs first, taken before the state lock.
    std::vector<std::shared_ptr<CommandList>> pendingCommandLists;
    pendingCommandLists.reserve(commandLists.size());
    for (size_t i = 0; i < commandLists.size(); ++i)
        pendingCommandLists.push_back(GetCommandList());

    uint64_t value = 0;
    {
        // The first use of a resource in a list sees the states committed by the
        // lists submitted before it, so closing and submitting is one step.
        const auto stateLock = ResourceStateTracker::ScopedLock();
        for (size_t i = 0; i < commandLists.size(); ++i) {
            const auto& commandList = commandLists[i];
            const auto& pendingCommandList = pendingCommandLists[i];
            const bool hasPendingBarriers = commandList->Close(*pendingCommandList);
            pendingCommandList->Close();
            // The barriers run immediately before the list that needs them.
            if (hasPendingBarriers)
                d3d12CommandLists.push_back(pendingCommandList->GetD3D12CommandList().Get());
            d3d12CommandLists.push_back(commandList->GetD3D12CommandList().Get());

            toBeQueued.push_back(pendingCommandList);
            toBeQueued.push_back(commandList);
            if (auto mipsCommandList = commandList->GetGenerateMipsCommandList())
                generateMipsCommandLists.push_back(mipsCommandList);
        }
        d3d12CommandQueue->ExecuteCommandLists(static_cast<UINT>(d3d12CommandLists.size()), d3d12CommandLists.data());
        value = Signal();
    }

    {
        std::lock_guard lock(poolMutex);
        for (auto& commandList : toBeQueued)
            inFlightCommandLists.push_back({std::move(commandList), value});
    }
    poolChanged.notify_all();

    if (!generateMipsCommandLists.empty()) {
        // Mip generation from a copy list runs on the compute queue once the copy is done.
        auto& computeQueue = device.GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE);
        ThrowIfFailed(computeQueue.GetD3D12CommandQueue()->Wait(fence.Get(), value));
        computeQueue.ExecuteCommandLists(generateMipsCommandLists);
    }
    return value;
}

uint64_t CommandQueue::Signal()
{
    const uint64_t value = ++fenceValue;
    ThrowIfFailed(d3d12CommandQueue->Signal(fence.Get(), value));
    return value;
}

bool CommandQueue::IsFenceComplete(uint64_t value) const
{
    return fence->GetCompletedValue() >= value;
}

void CommandQueue::WaitForFenceValue(uint64_t value) const
{
    if (IsFenceComplete(value))
        return;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) {
        // Without an event the fence itself blocks until the value is reached.
        ThrowIfFailed(fence->SetEventOnCompletion(value, nullptr));
        return;
    }
    const HRESULT result = fence->SetEventOnCompletion(value, event);
    const DWORD waited = SUCCEEDED(result) ? WaitForSingleObject(event, INFINITE) : WAIT_FAILED;
    CloseHandle(event);
    ThrowIfFailed(result);
    if (waited != WAIT_OBJECT_0)
        throw std::runtime_error("Waiting for a command queue fence failed.");
}

void CommandQueue::Flush()
{
    {
        std::unique_lock lock(poolMutex);
        poolChanged.wait(lock, [this] { return inFlightCommandLists.empty(); });
    }
    WaitForFenceValue(fenceValue);
}

// --- The recycling worker --------------------------------------------------------------------

void CommandQueue::ProcessInFlightCommandLists()
{
    for (;;) {
        InFlightEntry oldest;
        {
            std::unique_lock lock(poolMutex);
            poolChanged.wait(lock, [this] { return !processInFlightCommandLists || !inFlightCommandLists.empty(); });
            if (inFlightCommandLists.empty())
                return; // asked to stop and nothing left
            // It stays at the front, still counted as in flight, until it is back in the pool.
            oldest = inFlightCommandLists.front();
        }

        WaitForFenceValue(oldest.fenceValue);
        // Outside the pool's lock: resetting releases resources under the global state lock.
        oldest.commandList->Reset();

        {
            std::lock_guard lock(poolMutex);
            availableCommandLists.push_back(std::move(oldest.commandList));
            inFlightCommandLists.pop_front();
        }
        poolChanged.notify_all();
    }
}
