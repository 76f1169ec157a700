#pragma once
// CPU descriptors of one heap type for long-lived views, from a growing pool
// of pages.

#include "d3d12/DescriptorAllocation.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class DescriptorAllocatorPage;

class DescriptorAllocator {
public:
    DescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptorsPerHeap = 256);
    ~DescriptorAllocator();
    DescriptorAllocator(const DescriptorAllocator&) = delete;
    DescriptorAllocator& operator=(const DescriptorAllocator&) = delete;

    // Never null. A request larger than the page size gets a page of its own
    // size, and later pages are made at least that large. A count of 0 is
    // refused with std::invalid_argument.
    DescriptorAllocation Allocate(uint32_t numDescriptors = 1);

    // Makes the descriptors freed so far reusable; call once the GPU can no
    // longer read them (after the frame that last used them).
    void ReleaseStaleDescriptors();

    uint32_t GetNumDescriptorsPerHeap() const;
    size_t GetNumPages() const;

private:
    std::shared_ptr<DescriptorAllocatorPage> CreateAllocatorPage();

    ID3D12Device* device;
    D3D12_DESCRIPTOR_HEAP_TYPE heapType;
    uint32_t numDescriptorsPerHeap;
    std::vector<std::shared_ptr<DescriptorAllocatorPage>> heapPool;
    std::set<size_t> availableHeaps;
    mutable std::mutex allocationMutex;
};
