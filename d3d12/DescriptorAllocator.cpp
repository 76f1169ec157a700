/*
 * Serves descriptor requests from the first page that can fit them and adds a page when none can.
 * The set of available heaps holds indices into the pool, so pages are never removed or reordered.
 * Frees go straight to the page without passing through here, which is why pages have their own
 * lock.
 */
#include "d3d12/DescriptorAllocator.h"

#include "d3d12/DescriptorAllocatorPage.h"

#include <algorithm>
#include <stdexcept>

DescriptorAllocator::DescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                         uint32_t numDescriptorsPerHeap)
    : device(device)
    , heapType(type)
    , numDescriptorsPerHeap(numDescriptorsPerHeap)
{}

DescriptorAllocator::~DescriptorAllocator() = default;

std::shared_ptr<DescriptorAllocatorPage> DescriptorAllocator::CreateAllocatorPage()
{
    auto page = DescriptorAllocatorPage::Create(device, heapType, numDescriptorsPerHeap);
    heapPool.push_back(page);
    // Runs under the lock taken by Allocate. A page filled by its very first request stays listed
    // until a later search finds it empty and drops it.
    availableHeaps.insert(heapPool.size() - 1);
    return page;
}

DescriptorAllocation DescriptorAllocator::Allocate(uint32_t numDescriptors)
{
    if (numDescriptors == 0)
        throw std::invalid_argument("Cannot allocate 0 descriptors.");
    std::lock_guard lock(allocationMutex);

    DescriptorAllocation allocation;
    for (auto it = availableHeaps.begin(); it != availableHeaps.end();) {
        auto& page = heapPool[*it];
        allocation = page->Allocate(numDescriptors);
        // A page too fragmented for this request still has free handles and stays listed for
        // smaller ones.
        it = page->NumFreeHandles() == 0 ? availableHeaps.erase(it) : std::next(it);
        if (!allocation.IsNull())
            return allocation;
    }

    // With 256 per heap, a request for 300 creates a page of 300 and raises the size for later
    // pages too.
    numDescriptorsPerHeap = std::max(numDescriptorsPerHeap, numDescriptors);
    return CreateAllocatorPage()->Allocate(numDescriptors);
}

void DescriptorAllocator::ReleaseStaleDescriptors()
{
    std::lock_guard lock(allocationMutex);
    // Visits the whole pool, since a full page has left the set and can return only here.
    for (size_t i = 0; i < heapPool.size(); ++i) {
        heapPool[i]->ReleaseStaleDescriptors();
        if (heapPool[i]->NumFreeHandles() > 0)
            availableHeaps.insert(i);
    }
}

uint32_t DescriptorAllocator::GetNumDescriptorsPerHeap() const
{
    std::lock_guard lock(allocationMutex);
    return numDescriptorsPerHeap;
}

size_t DescriptorAllocator::GetNumPages() const
{
    std::lock_guard lock(allocationMutex);
    return heapPool.size();
}
