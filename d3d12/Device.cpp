/*
 * Brings up the Direct3D 12 device and then what depends on it: the queues, followed by one
 * descriptor allocator for each heap type. Requests for queues and descriptors are passed on to
 * those objects, and pipeline timings gather in atomic counters that threads may update together.
 * The mip-generation pipeline is the one part built on demand. Teardown is spelled out in the
 * destructor and goes from the dependants back to the queues.
 */
#include "d3d12/Device.h"

#include "d3d12/CommandQueue.h"
#include "d3d12/DescriptorAllocator.h"
#include "d3d12/GenerateMipsPSO.h"
#include "d3d12/ThrowIfFailed.h"

#include <d3d12sdklayers.h>

#include <stdexcept>

namespace {
// Gives make_shared a public constructor, since the one in Device is protected.
class MakeDevice : public Device {
public:
    explicit MakeDevice(std::shared_ptr<AdapterData> adapterData)
        : Device(std::move(adapterData))
    {}
};
} // namespace

std::shared_ptr<Device> Device::Create(std::shared_ptr<AdapterData> adapterData)
{
    return std::make_shared<MakeDevice>(std::move(adapterData));
}

Device::Device(std::shared_ptr<AdapterData> adapterDataIn)
    : adapterData(std::move(adapterDataIn))
{
    if (!adapterData || !adapterData->adapter)
        throw std::invalid_argument("Cannot create a Direct3D 12 device without a graphics adapter.");
    // Feature level 12_1 is the minimum, so an adapter below it fails here and construction ends
    // with an exception.
    ThrowIfFailed(D3D12CreateDevice(adapterData->adapter.Get(), D3D_FEATURE_LEVEL_12_1, IID_PPV_ARGS(&d3d12Device)));
    ConfigureInfoQueue();

    // The queues receive a device that is still under construction, so the Direct3D device has to
    // exist before this point.
    directQueue = std::make_unique<CommandQueue>(*this, D3D12_COMMAND_LIST_TYPE_DIRECT);
    computeQueue = std::make_unique<CommandQueue>(*this, D3D12_COMMAND_LIST_TYPE_COMPUTE);
    copyQueue = std::make_unique<CommandQueue>(*this, D3D12_COMMAND_LIST_TYPE_COPY);

    // The heap type's numeric value is the array index, which AllocateDescriptors relies on for
    // its lookup.
    for (int i = 0; i < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES; ++i)
        descriptorAllocators[i] =
            std::make_unique<DescriptorAllocator>(d3d12Device.Get(), static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(i), 256);
}

Device::~Device()
{
    // Its null views belong to the descriptor allocators.
    generateMipsPSO.reset();
    // Allocations that are still held keep their pages alive themselves and can be released after
    // the allocators are gone.
    for (auto& allocator : descriptorAllocators)
        allocator.reset();
    copyQueue.reset();
    computeQueue.reset();
    directQueue.reset();
}

const std::shared_ptr<GenerateMipsPSO>& Device::GetGenerateMipsPSO()
{
    // Threads that arrive during the first call wait for it to finish. If construction throws, the
    // flag stays unset and the next call tries again.
    std::call_once(generateMipsOnce, [this] { generateMipsPSO = std::make_shared<GenerateMipsPSO>(*this); });
    return generateMipsPSO;
}

void Device::RecordPipelineCreation(std::chrono::steady_clock::duration elapsed)
{
    // Relaxed order is enough because the counters are plain totals that publish no other data.
    pipelinesCreated.fetch_add(1, std::memory_order_relaxed);
    pipelineNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
                                  std::memory_order_relaxed);
}

PipelineStatistics Device::GetPipelineStatistics() const
{
    // The counters are read separately, so a reading taken during an update may include a pipeline
    // without its time. Nanoseconds become milliseconds: 2,500,000 gives 2.5.
    return {pipelinesCreated.load(std::memory_order_relaxed),
            static_cast<double>(pipelineNanoseconds.load(std::memory_order_relaxed)) / 1e6};
}

void Device::ConfigureInfoQueue()
{
    // Available only while the debug layer is on.
    ComPtr<ID3D12InfoQueue> infoQueue;
    if (FAILED(d3d12Device.As(&infoQueue)))
        return;

    // With a debugger attached, execution stops at the call that raised a message of these
    // severities.
    infoQueue->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_CORRUPTION, TRUE);
    infoQueue->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_ERROR, TRUE);
    infoQueue->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_WARNING, TRUE);

    D3D12_MESSAGE_SEVERITY severities[] = {D3D12_MESSAGE_SEVERITY_INFO};
    // These ids are dropped whatever their severity, and a message the storage filter drops does
    // not trigger a break either.
    D3D12_MESSAGE_ID denyIds[] = {
        D3D12_MESSAGE_ID_CLEARRENDERTARGETVIEW_MISMATCHINGCLEARVALUE,
        D3D12_MESSAGE_ID_MAP_INVALID_NULLRANGE,
        D3D12_MESSAGE_ID_UNMAP_INVALID_NULLRANGE,
    };
    D3D12_INFO_QUEUE_FILTER filter{};
    filter.DenyList.NumSeverities = static_cast<UINT>(std::size(severities));
    filter.DenyList.pSeverityList = severities;
    filter.DenyList.NumIDs = static_cast<UINT>(std::size(denyIds));
    filter.DenyList.pIDList = denyIds;
    ThrowIfFailed(infoQueue->PushStorageFilter(&filter));
}

CommandQueue& Device::GetCommandQueue(D3D12_COMMAND_LIST_TYPE type)
{
    switch (type) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
        return *directQueue;
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
        return *computeQueue;
    case D3D12_COMMAND_LIST_TYPE_COPY:
        return *copyQueue;
    // Other list types, such as bundles, have no queue here and are refused.
    default:
        throw std::invalid_argument("There is no command queue of this command list type.");
    }
}

DescriptorAllocation Device::AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptors)
{
    // The bounds-checked lookup throws std::out_of_range for a type outside the array.
    return descriptorAllocators.at(type)->Allocate(numDescriptors);
}

void Device::ReleaseStaleDescriptors()
{
    for (auto& allocator : descriptorAllocators)
        allocator->ReleaseStaleDescriptors();
}
