#pragma once
// A range of consecutive CPU descriptors owned by one holder. Dropping it hands
// the range back to its page, which reuses it only after the frames that may
// still read it have finished (see DescriptorAllocator::ReleaseStaleDescriptors).

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As

#include <cstdint>
#include <memory>

class DescriptorAllocatorPage;

class DescriptorAllocation {
public:
    DescriptorAllocation() = default;
    DescriptorAllocation(D3D12_CPU_DESCRIPTOR_HANDLE descriptor, uint32_t numHandles, uint32_t descriptorSize,
                         std::shared_ptr<DescriptorAllocatorPage> page);
    ~DescriptorAllocation();

    DescriptorAllocation(const DescriptorAllocation&) = delete;
    DescriptorAllocation& operator=(const DescriptorAllocation&) = delete;
    DescriptorAllocation(DescriptorAllocation&& other) noexcept;
    DescriptorAllocation& operator=(DescriptorAllocation&& other) noexcept;

    bool IsNull() const { return descriptor.ptr == 0; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptorHandle(uint32_t offset = 0) const;
    uint32_t GetNumHandles() const { return numHandles; }
    const std::shared_ptr<DescriptorAllocatorPage>& GetDescriptorAllocatorPage() const { return page; }

private:
    void Free();

    D3D12_CPU_DESCRIPTOR_HANDLE descriptor{0};
    uint32_t numHandles = 0;
    uint32_t descriptorSize = 0;
    std::shared_ptr<DescriptorAllocatorPage> page;
};
