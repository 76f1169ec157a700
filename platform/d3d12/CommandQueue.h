/*
 * Declares the queue object that applications submit through. Its own state is the creation
 * description and a list of waits that no submission has picked up yet. Calls that submit empty
 * that list, while tile mapping and marker calls are accepted and do nothing.
 */
#pragma once
// ID3D12CommandQueue. Direct, compute and copy queues all submit, in call
// order, to the device's one Vulkan queue; Wait becomes a wait semaphore of
// the queue's next submission.

#include "platform/d3d12/ComObject.h"
#include "platform/d3d12/Device.h"

#include <mutex>
#include <vector>

namespace standin::d3d12 {

class CommandQueue final : public DeviceChild<ID3D12CommandQueue> {
public:
    CommandQueue(Device* device, const D3D12_COMMAND_QUEUE_DESC& desc);
    ~CommandQueue() override;

    // Empty, in line with the device reporting tiled resources as unsupported in
    // CheckFeatureSupport.
    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource*, UINT, const D3D12_TILED_RESOURCE_COORDINATE*,
                                              const D3D12_TILE_REGION_SIZE*, ID3D12Heap*, UINT,
                                              const D3D12_TILE_RANGE_FLAGS*, const UINT*, const UINT*,
                                              D3D12_TILE_MAPPING_FLAGS) override
    {}
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource*, const D3D12_TILED_RESOURCE_COORDINATE*, ID3D12Resource*,
                                            const D3D12_TILED_RESOURCE_COORDINATE*, const D3D12_TILE_REGION_SIZE*,
                                            D3D12_TILE_MAPPING_FLAGS) override
    {}
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
    // Markers only label work for debugging tools, so dropping them changes no rendered result.
    void STDMETHODCALLTYPE SetMarker(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void*, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* fence, UINT64 value) override;
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* fence, UINT64 value) override;
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64* frequency) override;
    // Neither output is written, so callers must look at the result before using them.
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64*, UINT64*) override { return E_NOTIMPL; }
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override { return desc_; }

    // Submits caller-recorded work after everything this queue was given.
    void SubmitExternal(VkCommandBuffer commandBuffer, std::span<const VkSemaphore> waitSemaphores,
                        std::span<const VkSemaphore> signalSemaphores, VkFence fence);

protected:
    bool Implements(REFIID riid) const override;

private:
    // Empties pendingWaits_ by swapping it out under the lock, so a wait goes to exactly one
    // submission even when two threads submit at once.
    std::vector<SubmitWait> TakeWaits();

    D3D12_COMMAND_QUEUE_DESC desc_;
    // Guards pendingWaits_. TakeWaits releases it before Device::Submit is called, so it is not
    // held while a thread queues for the device's queue mutex.
    std::mutex mutex_;
    // Waits in call order since the last submission.
    std::vector<SubmitWait> pendingWaits_;
};

} // namespace standin::d3d12
