/*
 * Sends closed command lists, fence signals and externally recorded command buffers to the Vulkan
 * queue of the device. Wait submits nothing; it stores a semaphore and value under mutex_, and the
 * next submission of any kind takes all stored waits with it. This keeps later work behind the
 * fence without blocking the calling thread.
 */
#include "platform/d3d12/CommandQueue.h"

#include "platform/d3d12/CommandList.h"
#include "platform/d3d12/Fence.h"
#include "platform/d3d12/Runtime.h"

namespace standin::d3d12 {

CommandQueue::CommandQueue(Device* device, const D3D12_COMMAND_QUEUE_DESC& desc)
    : DeviceChild("ID3D12CommandQueue", device)
    , desc_(desc)
{}

CommandQueue::~CommandQueue()
{
    // Work may still be in flight when the application lets go of a queue.
    std::lock_guard lock(Owner()->QueueMutex());
    // Vulkan requires access to a queue to be synchronised by the caller, hence the device's queue
    // mutex. The wait covers all work on that queue, not just this object's.
    vkQueueWaitIdle(Owner()->Queue());
}

bool CommandQueue::Implements(REFIID riid) const
{
    // An IID does not imply its base interfaces, so each base is named.
    return IidIsOneOf<ID3D12CommandQueue, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

std::vector<SubmitWait> CommandQueue::TakeWaits()
{
    std::lock_guard lock(mutex_);
    std::vector<SubmitWait> waits;
    // The swap empties the shared list under the lock, so a wait goes to one submission only.
    waits.swap(pendingWaits_);
    return waits;
}

void CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists)
{
    std::vector<VkCommandBuffer> buffers;
    buffers.reserve(count);
    // With the debug layer: the buffers' states as the lists leave them, in submission order.
    // Buffers decay to the common state after the call, so the states live for this call only.
    BufferStateMap bufferStates;
    for (UINT i = 0; i < count; ++i) {
        auto* list = static_cast<CommandList*>(static_cast<ID3D12GraphicsCommandList2*>(lists[i]));
        if (!list || !list->IsClosed()) {
            ReportError("ExecuteCommandLists: command list " + std::to_string(i) + " is not closed");
            // Returns before TakeWaits, so nothing is submitted and stored waits remain for the
            // next submission.
            return;
        }
        if (DebugLayerEnabled())
            list->ReadStates().Execute(Owner()->Addresses(), bufferStates);
        buffers.push_back(list->CommandBuffer());
    }
    auto waits = TakeWaits();
    Owner()->Submit(buffers, waits, {}, VK_NULL_HANDLE);
}

HRESULT CommandQueue::Signal(ID3D12Fence* fence, UINT64 value)
{
    if (!fence)
        return E_INVALIDARG;
    auto waits = TakeWaits();
    // Submitted without command buffers; the semaphore reaches value once the waits taken above
    // are met.
    SubmitWait signal{static_cast<Fence*>(fence)->Semaphore(), value};
    return Owner()->Submit({}, waits, {&signal, 1}, VK_NULL_HANDLE) == VK_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CommandQueue::Wait(ID3D12Fence* fence, UINT64 value)
{
    if (!fence)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    pendingWaits_.push_back({static_cast<Fence*>(fence)->Semaphore(), value});
    return S_OK;
}

HRESULT CommandQueue::GetTimestampFrequency(UINT64* frequency)
{
    // timestampPeriod is nanoseconds per tick: a period of 10 gives 100000000 ticks per second.
    if (!frequency)
        return E_INVALIDARG;
    *frequency = static_cast<UINT64>(1e9 / Owner()->Limits().timestampPeriod);
    return S_OK;
}

void CommandQueue::SubmitExternal(VkCommandBuffer commandBuffer, std::span<const VkSemaphore> waitSemaphores,
                                  std::span<const VkSemaphore> signalSemaphores, VkFence fence)
{
    auto waits = TakeWaits();
    // Vulkan ignores the value for binary semaphores, so 0 merely fills the field.
    for (VkSemaphore s : waitSemaphores)
        waits.push_back({s, 0});
    std::vector<SubmitWait> signals;
    for (VkSemaphore s : signalSemaphores)
        signals.push_back({s, 0});
    std::span<const VkCommandBuffer> buffers;
    // Without a command buffer the span stays empty, and only the semaphores and the fence are
    // submitted.
    if (commandBuffer)
        buffers = {&commandBuffer, 1};
    Owner()->Submit(buffers, waits, signals, fence);
}

} // namespace standin::d3d12
