/*
 * Declares the fence object, whose only state of its own is the semaphore handle that Initialize
 * fills and the destructor gives up.
 */
#pragma once
// ID3D12Fence as a Vulkan timeline semaphore.

#include "platform/d3d12/ComObject.h"

#include <vulkan/vulkan.h>

namespace standin::d3d12 {

class Fence final : public DeviceChild<ID3D12Fence> {
public:
    explicit Fence(Device* device);
    ~Fence() override;
    HRESULT Initialize(UINT64 initialValue);

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override;
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 value, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override;

    // Lends the handle out; the fence keeps ownership.
    VkSemaphore Semaphore() const { return semaphore_; }

protected:
    bool Implements(REFIID riid) const override;

private:
    // The destructor reads null as nothing to release.
    VkSemaphore semaphore_ = VK_NULL_HANDLE;
};

} // namespace standin::d3d12
