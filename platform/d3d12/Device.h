/*
 * The device is both the factory for the application's D3D12 objects and the place where their
 * shared Vulkan state lives. Objects it creates reach back through the plain accessors for
 * handles, addresses and fence waits, and DeviceChild holds a reference on the device so that it
 * outlives them. GPU work funnels through Submit, which first brings newly created images out of
 * UNDEFINED layout and advances a submission count. Retire ties a destruction callback to that
 * count, so an object must be retired after the last submission that uses it. Separate mutexes
 * guard the queue, the retired list, the pending images and the samplers. The DeviceChild members
 * are defined at the end because their bodies need the complete Device type.
 */
#pragma once
// ID3D12Device5 over one VkDevice. Owns the single Vulkan queue that carries
// the direct, compute and copy queues, the GPU address map, the fence watcher,
// the sampler cache and deferred destruction of Vulkan objects.

#include "platform/d3d12/ComObject.h"
#include "platform/d3d12/FenceWatcher.h"
#include "platform/d3d12/GpuAddressMap.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace standin::d3d12 {

class InfoQueue;

// Describes a semaphore operation in either direction: Submit takes one span of these to wait on
// and another to signal.
struct SubmitWait {
    VkSemaphore semaphore;
    uint64_t value; // 0 for binary semaphores
    // The default is the widest choice: a wait holds back every stage of the batch, and a signal
    // fires after all its commands. Initialising with just a semaphore and a value therefore gives
    // correct, if coarse, ordering.
    VkPipelineStageFlags2 stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
};

class Device final : public Object<ID3D12Device5> {
public:
    // The constructor is private and cannot report failure, so this is the way to obtain a device.
    // Initialize and its helpers speak VkResult, while callers here get an HRESULT.
    static HRESULT Create(VkPhysicalDevice physicalDevice, Device** device);
    ~Device() override;

    // --- used by the other runtime objects ---------------------------------
    VkDevice Vk() const { return device_; }
    VkPhysicalDevice Physical() const { return physical_; }
    // Submission order matters on a single queue. A signal covers everything submitted before it,
    // so a batch waiting for a value that only a later batch on this queue signals would never
    // start.
    VkQueue Queue() const { return queue_; }
    // A command buffer can only be submitted to the queue if its pool was created for this family.
    uint32_t QueueFamily() const { return queueFamily_; }
    const VkPhysicalDeviceLimits& Limits() const { return properties_.limits; }
    // Vulkan requires calls on a VkQueue to be externally synchronised. Code that uses Queue()
    // directly has to hold this mutex for the duration of the call.
    std::mutex& QueueMutex() { return queueMutex_; }
    GpuAddressMap& Addresses() { return addresses_; }
    // Dereferences a unique_ptr, so it is valid only once the watcher has been created. A Forget
    // call made through it can block for about one wait slice, 1 ms, while the thread finishes its
    // current wait.
    FenceWatcher& Watcher() { return *watcher_; }
    VkPipelineCache PipelineCache() const { return pipelineCache_; }

    // A memory type among typeBits that has all of `required`, preferring `preferred`.
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;
    VkFormatFeatureFlags FormatFeatures(VkFormat format) const;

    // Submits on the one queue, in call order. Images created since the last
    // submission are moved to GENERAL layout first.
    VkResult Submit(std::span<const VkCommandBuffer> commandBuffers, std::span<const SubmitWait> waits,
                    std::span<const SubmitWait> signals, VkFence fence);
    // Destroys Vulkan objects once the GPU finished everything submitted so far.
    void Retire(std::function<void()> destroy);
    // New images start in UNDEFINED layout; they reach GENERAL before any use.
    void InitializeImageLayout(VkImage image, VkImageAspectFlags aspects);
    // An image destroyed before its first submission needs no layout change.
    void ForgetImageLayout(VkImage image);

    // Equal arguments can yield the same handle, which stays the property of the cache. Callers
    // must not destroy it.
    VkSampler GetSampler(const D3D12_SAMPLER_DESC& desc, bool compare);

    // --- ID3D12Device --------------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    // With one node, the node masks passed to other methods carry no choice of GPU.
    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid,
                                                 void** queue) override;
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                                     void** allocator) override;
    HRESULT STDMETHODCALLTYPE CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                                          void** state) override;
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid,
                                                         void** state) override;
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                                ID3D12CommandAllocator* allocator, ID3D12PipelineState* initialState,
                                                REFIID riid, void** list) override;
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override;
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid,
                                                   void** heap) override;
    // Applications find descriptor i at start + i * increment, so the value must equal the stride
    // used by heaps of that type and stay constant while the device lives.
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID riid,
                                                  void** rootSignature) override;
    void STDMETHODCALLTYPE CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* resource,
                                                    const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    void STDMETHODCALLTYPE CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest) override;
    // Source and destination ranges are two flat sequences that may be cut differently.
    // Destination sizes 3 and 1 against source sizes 2 and 2 still pair up four descriptors one to
    // one, so the third source descriptor lands in the first destination range.
    void STDMETHODCALLTYPE CopyDescriptors(UINT numDestRanges, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts,
                                           const UINT* destSizes, UINT numSrcRanges,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE* srcStarts, const UINT* srcSizes,
                                           D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    void STDMETHODCALLTYPE CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE destStart,
                                                 D3D12_CPU_DESCRIPTOR_HANDLE srcStart,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE
    GetResourceAllocationInfo(UINT visibleMask, UINT count, const D3D12_RESOURCE_DESC* descs) override;
    D3D12_HEAP_PROPERTIES STDMETHODCALLTYPE GetCustomHeapProperties(UINT nodeMask, D3D12_HEAP_TYPE type) override;
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heapProperties,
                                                      D3D12_HEAP_FLAGS flags, const D3D12_RESOURCE_DESC* desc,
                                                      D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clear,
                                                      REFIID riid, void** resource) override;
    HRESULT STDMETHODCALLTYPE CreateHeap(const D3D12_HEAP_DESC* desc, REFIID riid, void** heap) override;
    HRESULT STDMETHODCALLTYPE CreatePlacedResource(ID3D12Heap* heap, UINT64 offset, const D3D12_RESOURCE_DESC* desc,
                                                   D3D12_RESOURCE_STATES state, const D3D12_CLEAR_VALUE* clear,
                                                   REFIID riid, void** resource) override;
    HRESULT STDMETHODCALLTYPE CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                     const D3D12_CLEAR_VALUE*, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR,
                                                 HANDLE*) override;
    HRESULT STDMETHODCALLTYPE OpenSharedHandle(HANDLE, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*) override;
    // Residency is not tracked: the object list is ignored and success is reported at once. Evict
    // likewise releases no memory, and an evicted object stays usable.
    HRESULT STDMETHODCALLTYPE MakeResident(UINT, ID3D12Pageable* const*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Evict(UINT, ID3D12Pageable* const*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS flags, REFIID riid,
                                          void** fence) override;
    // The answer is fixed, which agrees with RemoveDevice below having no effect.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }
    // Row size and row pitch differ because D3D12 aligns the pitch to 256 bytes. A row of 100
    // texels at 4 bytes each has a row size of 400 but a pitch of 512.
    void STDMETHODCALLTYPE GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT firstSubresource,
                                                 UINT numSubresources, UINT64 baseOffset,
                                                 D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                                                 UINT64* rowSizes, UINT64* totalBytes) override;
    HRESULT STDMETHODCALLTYPE CreateQueryHeap(const D3D12_QUERY_HEAP_DESC*, REFIID, void**) override;
    // Failing, unlike the no-op success of MakeResident, tells a profiler that clocks were not
    // pinned.
    HRESULT STDMETHODCALLTYPE SetStablePowerState(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC*, ID3D12RootSignature*, REFIID,
                                                     void**) override;
    void STDMETHODCALLTYPE GetResourceTiling(ID3D12Resource*, UINT*, D3D12_PACKED_MIP_INFO*, D3D12_TILE_SHAPE*, UINT*,
                                             UINT, D3D12_SUBRESOURCE_TILING*) override;
    LUID STDMETHODCALLTYPE GetAdapterLuid() override;
    // ID3D12Device1..5: never called by the engine.
    HRESULT STDMETHODCALLTYPE CreatePipelineLibrary(const void*, SIZE_T, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE SetEventOnMultipleFenceCompletion(ID3D12Fence* const*, const UINT64*, UINT,
                                                                D3D12_MULTIPLE_FENCE_WAIT_FLAGS, HANDLE) override;
    HRESULT STDMETHODCALLTYPE SetResidencyPriority(UINT, ID3D12Pageable* const*,
                                                   const D3D12_RESIDENCY_PRIORITY*) override;
    HRESULT STDMETHODCALLTYPE CreatePipelineState(const D3D12_PIPELINE_STATE_STREAM_DESC*, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE OpenExistingHeapFromAddress(const void*, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE OpenExistingHeapFromFileMapping(HANDLE, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE EnqueueMakeResident(D3D12_RESIDENCY_FLAGS, UINT, ID3D12Pageable* const*, ID3D12Fence*,
                                                  UINT64) override;
    HRESULT STDMETHODCALLTYPE CreateCommandList1(UINT, D3D12_COMMAND_LIST_TYPE, D3D12_COMMAND_LIST_FLAGS, REFIID,
                                                 void**) override;
    HRESULT STDMETHODCALLTYPE CreateProtectedResourceSession(const D3D12_PROTECTED_RESOURCE_SESSION_DESC*, REFIID,
                                                             void**) override;
    HRESULT STDMETHODCALLTYPE CreateCommittedResource1(const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS,
                                                       const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                       const D3D12_CLEAR_VALUE*, ID3D12ProtectedResourceSession*,
                                                       REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE CreateHeap1(const D3D12_HEAP_DESC*, ID3D12ProtectedResourceSession*, REFIID,
                                          void**) override;
    HRESULT STDMETHODCALLTYPE CreateReservedResource1(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES,
                                                      const D3D12_CLEAR_VALUE*, ID3D12ProtectedResourceSession*, REFIID,
                                                      void**) override;
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE
    GetResourceAllocationInfo1(UINT, UINT, const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_ALLOCATION_INFO1*) override;
    HRESULT STDMETHODCALLTYPE CreateLifetimeTracker(ID3D12LifetimeOwner*, REFIID, void**) override;
    void STDMETHODCALLTYPE RemoveDevice() override {}
    HRESULT STDMETHODCALLTYPE EnumerateMetaCommands(UINT*, D3D12_META_COMMAND_DESC*) override;
    HRESULT STDMETHODCALLTYPE EnumerateMetaCommandParameters(REFGUID, D3D12_META_COMMAND_PARAMETER_STAGE, UINT*, UINT*,
                                                             D3D12_META_COMMAND_PARAMETER_DESC*) override;
    HRESULT STDMETHODCALLTYPE CreateMetaCommand(REFGUID, UINT, const void*, SIZE_T, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE CreateStateObject(const D3D12_STATE_OBJECT_DESC*, REFIID, void**) override;
    void STDMETHODCALLTYPE
    GetRaytracingAccelerationStructurePrebuildInfo(const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS*,
                                                   D3D12_RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO*) override;
    D3D12_DRIVER_MATCHING_IDENTIFIER_STATUS STDMETHODCALLTYPE CheckDriverMatchingIdentifier(
        D3D12_SERIALIZED_DATA_TYPE, const D3D12_SERIALIZED_DATA_DRIVER_MATCHING_IDENTIFIER*) override;

protected:
    bool Implements(REFIID riid) const override;

private:
    Device();
    VkResult Initialize(VkPhysicalDevice physicalDevice);
    VkResult CreateVulkanDevice();
    VkResult CreateInternalObjects();
    // The parameters cover both kinds of backing: heap properties for a committed resource, or an
    // existing heap plus an offset for a placed one.
    HRESULT CreateResource(const D3D12_HEAP_PROPERTIES* heapProperties, D3D12_HEAP_FLAGS flags, ID3D12Heap* heap,
                           UINT64 heapOffset, const D3D12_RESOURCE_DESC* desc, const D3D12_CLEAR_VALUE* clear,
                           REFIID riid, void** resource);
    // The structure goes both ways: the caller fills in the format, and the support flags are
    // written back into it.
    HRESULT CheckFormatSupport(D3D12_FEATURE_DATA_FORMAT_SUPPORT& data) const;
    // The caller must already hold retireMutex_. That mutex is not recursive, so a callback run
    // under it must not call Retire.
    void RunRetiredLocked(uint64_t completed);

    // The handles start out null so that teardown after a failed Initialize can tell which objects
    // were created.
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t queueFamily_ = 0;
    // Kept for the life of the device, since Limits() hands out a reference into it.
    VkPhysicalDeviceProperties properties_{};
    VkPhysicalDeviceMemoryProperties memory_{};
    // Vulkan synchronises access to a pipeline cache by default, so threads building pipelines at
    // the same time can share it.
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;

    std::mutex queueMutex_;
    // Its counter measured against submitted_ gives the outstanding work: with 9 submitted and the
    // counter at 7, two submissions are unfinished.
    VkSemaphore progress_ = VK_NULL_HANDLE; // counts submissions
    std::atomic<uint64_t> submitted_{0};    // read by Retire on any thread
    // Command pools are not thread-safe in Vulkan. Allocating from this one and recording its
    // command buffers must stay under one lock.
    VkCommandPool internalPool_ = VK_NULL_HANDLE;
    struct Retired {
        // Submission count that must complete first. An entry with 7 here has to wait while the
        // completed count is 6 and may run at 7.
        uint64_t after;
        // Runs after the retiring object may be gone, so it should capture Vulkan handles by value
        // and not the object's this pointer. std::function also requires the captures to be
        // copyable.
        std::function<void()> destroy;
    };
    std::mutex retireMutex_;
    std::vector<Retired> retired_;
    // The aspects are stored with the image because a layout barrier must name them, and a
    // combined depth-stencil format needs both bits.
    struct PendingImage {
        VkImage image;
        VkImageAspectFlags aspects;
    };
    std::mutex pendingMutex_;
    // Holds bare handles, so an image destroyed while still listed must be taken out first through
    // ForgetImageLayout. Otherwise the next submission would record a barrier on a dead handle.
    std::vector<PendingImage> pendingImages_;

    std::mutex samplerMutex_;
    // The key has to reflect the compare flag as well as the description, or a comparison sampler
    // and an ordinary one would share an entry. Reuse also matters because Vulkan limits how many
    // samplers may exist at once.
    std::unordered_map<std::string, VkSampler> samplers_;
    // Whether anisotropic filters sample anisotropically (else trilinearly); see IsCpuRasteriser.
    bool anisotropicFiltering_ = false;

    // Does its own locking. If the first buffer is 64 KiB it gets 0x100000000, and the next gets
    // 0x100020000: the rounded size plus a 64 KiB gap. Thanks to the gap, the one-past-the-end
    // address 0x100010000 still resolves to the first buffer, at offset 0x10000.
    GpuAddressMap addresses_;
    // Held by pointer because its constructor needs a VkDevice, which does not exist yet when
    // Device is constructed. Members are destroyed after the destructor body, so the watcher must
    // be reset there before the VkDevice is destroyed.
    std::unique_ptr<FenceWatcher> watcher_;
    InfoQueue* infoQueue_ = nullptr;
};

// --- DeviceChild ---------------------------------------------------------------

template <class Interface>
DeviceChild<Interface>::DeviceChild(const char* kind, Device* device)
    : Object<Interface>(kind)
    , device_(device)
{
    // Keeps the device alive for as long as the child exists, even if the application releases its
    // own reference first.
    device_->AddRef();
}

template <class Interface>
DeviceChild<Interface>::~DeviceChild()
{
    // This may drop the last reference and delete the device, so device_ must not be touched
    // afterwards. Destructors of derived classes run earlier and can still use it.
    device_->Release();
}

template <class Interface>
HRESULT STDMETHODCALLTYPE DeviceChild<Interface>::GetDevice(REFIID riid, void** device)
{
    // A successful query adds a reference, which the caller has to release.
    return device_->QueryInterface(riid, device);
}

// Interface pointers handed to the runtime are always its own objects.
template <class T, class I>
T* Impl(I* object)
{
    return static_cast<T*>(object);
}

} // namespace standin::d3d12
