// The seam the DXGI stand-in uses (see VulkanBridge.h).

#include "platform/d3d12/VulkanBridge.h"

#include "platform/d3d12/CommandQueue.h"
#include "platform/d3d12/Formats.h"
#include "platform/d3d12/Resource.h"

namespace standin {
namespace {

// Null and objects of a foreign class both come out as null, so callers have one failure case to
// test.
d3d12::CommandQueue* AsQueue(IUnknown* object)
{
    return object ? dynamic_cast<d3d12::CommandQueue*>(object) : nullptr;
}

} // namespace

bool GetQueueAccess(IUnknown* commandQueue, QueueAccess& access)
{
    d3d12::CommandQueue* queue = AsQueue(commandQueue);
    if (!queue)
        return false;
    d3d12::Device* device = queue->Owner();
    // The braces follow the field order of QueueAccess, so reordering that struct would swap
    // handles here. On a false return the caller's struct is left as it was.
    access = {device->Vk(), device->Physical(), device->Queue(), device->QueueFamily()};
    return true;
}

void SubmitAfterQueueWork(IUnknown* commandQueue, VkCommandBuffer commandBuffer,
                          std::span<const VkSemaphore> waitSemaphores, std::span<const VkSemaphore> signalSemaphores,
                          VkFence fence)
{
    if (d3d12::CommandQueue* queue = AsQueue(commandQueue))
        queue->SubmitExternal(commandBuffer, waitSemaphores, signalSemaphores, fence);
}

void WithQueueLock(IUnknown* commandQueue, void (*fn)(void* context), void* context)
{
    d3d12::CommandQueue* queue = AsQueue(commandQueue);
    if (!queue) {
        // Without a runtime queue there is no mutex to take, but fn still runs once.
        fn(context);
        return;
    }
    // The guard lasts until the function returns, so the mutex covers all of fn and is released
    // even if fn throws.
    std::lock_guard lock(queue->Owner()->QueueMutex());
    fn(context);
}

VkImage GetVkImage(ID3D12Resource* resource)
{
    auto* r = resource ? dynamic_cast<d3d12::Resource*>(resource) : nullptr;
    return r ? r->Image() : VK_NULL_HANDLE;
}

VkFormat ToVkFormat(DXGI_FORMAT format)
{
    return d3d12::GetFormatInfo(format).vkFormat;
}

} // namespace standin
