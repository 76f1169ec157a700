/*
 * Ties a descriptor range to the lifetime of one object. The shared page pointer keeps the heap
 * alive for as long as a range in it is held, even if the allocator has gone. Moving passes on the
 * duty to free, so a range goes back to its page once.
 */
#include "d3d12/DescriptorAllocation.h"

#include "d3d12/DescriptorAllocatorPage.h"

DescriptorAllocation::DescriptorAllocation(D3D12_CPU_DESCRIPTOR_HANDLE descriptor, uint32_t numHandles,
                                           uint32_t descriptorSize, std::shared_ptr<DescriptorAllocatorPage> page)
    : descriptor(descriptor)
    , numHandles(numHandles)
    , descriptorSize(descriptorSize)
    , page(std::move(page))
{}

DescriptorAllocation::~DescriptorAllocation()
{
    Free();
}

DescriptorAllocation::DescriptorAllocation(DescriptorAllocation&& other) noexcept
    : descriptor(other.descriptor)
    , numHandles(other.numHandles)
    , descriptorSize(other.descriptorSize)
    , page(std::move(other.page))
{
    // An address of 0 makes the source null, so its destructor returns nothing to the page.
    other.descriptor.ptr = 0;
    other.numHandles = 0;
    other.descriptorSize = 0;
}

DescriptorAllocation& DescriptorAllocation::operator=(DescriptorAllocation&& other) noexcept
{
    if (this == &other)
        return *this;
    // The range held so far must go back before its address and page are overwritten.
    Free();
    descriptor = other.descriptor;
    numHandles = other.numHandles;
    descriptorSize = other.descriptorSize;
    page = std::move(other.page);
    other.descriptor.ptr = 0;
    other.numHandles = 0;
    other.descriptorSize = 0;
    return *this;
}

D3D12_CPU_DESCRIPTOR_HANDLE DescriptorAllocation::GetDescriptorHandle(uint32_t offset) const
{
    // With a descriptor size of 32, offset 3 lies 96 bytes past the start; the offset is not
    // checked against numHandles.
    return {descriptor.ptr + static_cast<SIZE_T>(offset) * descriptorSize};
}

void DescriptorAllocation::Free()
{
    if (!IsNull() && page)
        page->Free(descriptor, numHandles);
    descriptor.ptr = 0;
    numHandles = 0;
    descriptorSize = 0;
    page.reset();
}
