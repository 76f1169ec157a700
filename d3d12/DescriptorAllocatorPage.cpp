/*
 * Backs a free list of offsets with a real descriptor heap, turning offsets into CPU addresses on
 * allocation and back again on release. The mutex guards the free list, while the heap, base
 * address and increment stay fixed after construction. A freed range passes through the stale
 * queue before it can be allocated again.
 */
#include "d3d12/DescriptorAllocatorPage.h"

#include "d3d12/ThrowIfFailed.h"
#include "d3d12/StructQueries.h"

namespace {
// The page constructor is protected, and make_shared needs a public one to call.
class MakeDescriptorAllocatorPage : public DescriptorAllocatorPage {
public:
    MakeDescriptorAllocatorPage(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptors)
        : DescriptorAllocatorPage(device, type, numDescriptors)
    {}
};
} // namespace

std::shared_ptr<DescriptorAllocatorPage>
DescriptorAllocatorPage::Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptors)
{
    // Pages must be owned by a shared_ptr, because Allocate calls shared_from_this.
    return std::make_shared<MakeDescriptorAllocatorPage>(device, type, numDescriptors);
}

DescriptorAllocatorPage::DescriptorAllocatorPage(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                                 uint32_t numDescriptors)
    : heapType(type)
    , freeList(numDescriptors)
{
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = numDescriptors;
    // Without the shader-visible flag the heap serves only as a place to create views and copy
    // from.
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    ThrowIfFailed(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&d3d12DescriptorHeap)));
    baseDescriptor = GetCpuHeapStart(d3d12DescriptorHeap.Get());
    // The distance between descriptors depends on the device and heap type, so it has to be
    // queried.
    descriptorHandleIncrementSize = device->GetDescriptorHandleIncrementSize(type);
}

bool DescriptorAllocatorPage::HasSpace(uint32_t numDescriptors) const
{
    std::lock_guard lock(allocationMutex);
    return freeList.HasSpace(numDescriptors);
}

uint32_t DescriptorAllocatorPage::NumFreeHandles() const
{
    std::lock_guard lock(allocationMutex);
    return freeList.NumFreeHandles();
}

DescriptorAllocation DescriptorAllocatorPage::Allocate(uint32_t numDescriptors)
{
    std::lock_guard lock(allocationMutex);
    const auto offset = freeList.Allocate(numDescriptors);
    if (!offset)
        return {};
    // With an increment of 32, offset 5 gives the base address plus 160 bytes.
    const D3D12_CPU_DESCRIPTOR_HANDLE handle{baseDescriptor.ptr +
                                             static_cast<SIZE_T>(*offset) * descriptorHandleIncrementSize};
    // The allocation shares ownership of this page, so the page outlives the ranges taken from it.
    return DescriptorAllocation(handle, numDescriptors, descriptorHandleIncrementSize, shared_from_this());
}

void DescriptorAllocatorPage::Free(D3D12_CPU_DESCRIPTOR_HANDLE descriptor, uint32_t numHandles)
{
    // Reverses the address calculation in Allocate: 160 bytes past the base at an increment of 32
    // is offset 5 again.
    const auto offset = static_cast<uint32_t>((descriptor.ptr - baseDescriptor.ptr) / descriptorHandleIncrementSize);
    std::lock_guard lock(allocationMutex);
    freeList.Free(offset, numHandles);
}

void DescriptorAllocatorPage::ReleaseStaleDescriptors()
{
    std::lock_guard lock(allocationMutex);
    freeList.ReleaseStale();
}
