#pragma once
// Internal seam between the Direct3D 12 runtime stand-in and the DXGI stand-in.
// Nothing outside platform/ includes this header.
//
// The D3D12 runtime (platform/d3d12) implements every function declared here;
// DXGI (platform/dxgi) uses them to enumerate adapters, create swap chains over
// the runtime's own resources and present them.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <ostream>
#include <span>

namespace standin {

// Process-wide Vulkan instance, created on first use. It carries the surface
// extensions the swap chain needs, and the Khronos validation layer when the
// debug layer was enabled (ID3D12Debug::EnableDebugLayer) before creation.
VkInstance AcquireVulkanInstance();

// Implemented by DXGI adapter objects so that D3D12CreateDevice can find the
// physical device behind the IUnknown* adapter it is given
// (dynamic_cast<IVulkanAdapter*>(adapter)); a null adapter means the first
// physical device.
struct IVulkanAdapter {
    virtual VkPhysicalDevice GetVkPhysicalDevice() const = 0;

protected:
    ~IVulkanAdapter() = default;
};

// What a swap chain needs to present on behalf of a command queue.
struct QueueAccess {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
};

// Returns false when the object is not one of the runtime's command queues.
bool GetQueueAccess(IUnknown* commandQueue, QueueAccess& access);

// Submits a command buffer recorded by the caller on the queue behind
// commandQueue, ordered after all work the queue has been given so far and
// before any later work. waitSemaphores/signalSemaphores are binary semaphores
// (swap-chain acquire/present); fence may be VK_NULL_HANDLE.
void SubmitAfterQueueWork(IUnknown* commandQueue, VkCommandBuffer commandBuffer,
                          std::span<const VkSemaphore> waitSemaphores, std::span<const VkSemaphore> signalSemaphores,
                          VkFence fence);

// Runs fn while holding the lock that serialises use of the Vulkan queue
// (vkQueuePresentKHR must not race with submissions).
void WithQueueLock(IUnknown* commandQueue, void (*fn)(void* context), void* context);

// The image behind a runtime resource (VK_NULL_HANDLE for buffers or foreign objects).
// Images are always in VK_IMAGE_LAYOUT_GENERAL between command lists.
VkImage GetVkImage(ID3D12Resource* resource);
VkFormat ToVkFormat(DXGI_FORMAT format);

// Live-object bookkeeping for the exit report: writes one line per live runtime
// object (kind, debug name, reference count) and returns how many there were.
size_t ReportLiveObjects(std::ostream& out);

} // namespace standin
