#pragma once
// One CPU-only descriptor heap of fixed size, carved into allocations.

#include "d3d12/DescriptorAllocation.h"
#include "d3d12/DescriptorFreeList.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <memory>
#include <mutex>

using Microsoft::WRL::ComPtr;

class DescriptorAllocatorPage : public std::enable_shared_from_this<DescriptorAllocatorPage> {
public:
    static std::shared_ptr<DescriptorAllocatorPage> Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                                           uint32_t numDescriptors);

    D3D12_DESCRIPTOR_HEAP_TYPE GetHeapType() const { return heapType; }
    bool HasSpace(uint32_t numDescriptors) const;
    uint32_t NumFreeHandles() const;

    // A null allocation when no free block is large enough.
    DescriptorAllocation Allocate(uint32_t numDescriptors);
    // Called by DescriptorAllocation: the range becomes stale, not free.
    void Free(D3D12_CPU_DESCRIPTOR_HANDLE descriptor, uint32_t numHandles);
    void ReleaseStaleDescriptors();

protected:
    DescriptorAllocatorPage(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t numDescriptors);

private:
    D3D12_DESCRIPTOR_HEAP_TYPE heapType;
    ComPtr<ID3D12DescriptorHeap> d3d12DescriptorHeap;
    D3D12_CPU_DESCRIPTOR_HANDLE baseDescriptor{0};
    uint32_t descriptorHandleIncrementSize = 0;
    DescriptorFreeList freeList;
    mutable std::mutex allocationMutex;
};
