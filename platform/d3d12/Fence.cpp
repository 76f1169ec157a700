/*
 * Maps D3D12 fence calls onto one Vulkan timeline semaphore, which Initialize must create before
 * the fence is used. CPU reads and signals go straight to the semaphore, while event requests that
 * are not yet met go to the device's watcher. Destruction withdraws those requests first and then
 * hands the semaphore to the device to retire.
 */
#include "platform/d3d12/Fence.h"

#include "platform/d3d12/Device.h"
#include "platform/d3d12/Runtime.h"

#include <windows.h>

namespace standin::d3d12 {

Fence::Fence(Device* device)
    : DeviceChild("ID3D12Fence", device)
{}

Fence::~Fence()
{
    // Still null if Initialize was never called, and then nothing has to be undone.
    if (!semaphore_)
        return;
    // Has to come before the retire, so that the watcher no longer uses the handle when it is
    // destroyed.
    Owner()->Watcher().Forget(semaphore_);
    VkDevice vk = Owner()->Vk();
    VkSemaphore semaphore = semaphore_;
    // Captures the two handles by value, so the callback does not depend on this object still
    // existing.
    Owner()->Retire([vk, semaphore] { vkDestroySemaphore(vk, semaphore, nullptr); });
}

bool Fence::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12Fence, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

HRESULT Fence::Initialize(UINT64 initialValue)
{
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = initialValue;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    return vkCreateSemaphore(Owner()->Vk(), &info, nullptr, &semaphore_) == VK_SUCCESS ? S_OK : E_OUTOFMEMORY;
}

UINT64 Fence::GetCompletedValue()
{
    uint64_t value = 0;
    vkGetSemaphoreCounterValue(Owner()->Vk(), semaphore_, &value);
    return value;
}

HRESULT Fence::SetEventOnCompletion(UINT64 value, HANDLE event)
{
    // With a completed value of 5, a request for 5 or less is met here and never reaches the
    // watcher.
    if (GetCompletedValue() >= value) {
        if (event)
            SetEvent(event);
        return S_OK;
    }
    if (!event) {
        // No event: block until the value is reached.
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &semaphore_;
        wait.pValues = &value;
        return vkWaitSemaphores(Owner()->Vk(), &wait, UINT64_MAX) == VK_SUCCESS ? S_OK : E_FAIL;
    }
    Owner()->Watcher().Add(semaphore_, value, event);
    return S_OK;
}

HRESULT Fence::Signal(UINT64 value)
{
    // A timeline only moves forward; D3D12 allows going back, the engine never does.
    if (value <= GetCompletedValue())
        return S_OK;
    VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    signal.semaphore = semaphore_;
    signal.value = value;
    return vkSignalSemaphore(Owner()->Vk(), &signal) == VK_SUCCESS ? S_OK : E_FAIL;
}

} // namespace standin::d3d12
