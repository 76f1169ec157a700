#pragma once
// A stand-alone unordered-access view of a resource with an optional counter
// resource, in one CPU descriptor; the descriptor is freed with the view.

#include "d3d12/DescriptorAllocation.h"

#include <memory>

class Device;
class Resource;

class UnorderedAccessView {
public:
    virtual ~UnorderedAccessView() = default;
    UnorderedAccessView(const UnorderedAccessView&) = delete;
    UnorderedAccessView& operator=(const UnorderedAccessView&) = delete;

    const std::shared_ptr<Resource>& GetResource() const { return resource; }
    const std::shared_ptr<Resource>& GetCounterResource() const { return counterResource; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptorHandle() const { return descriptor.GetDescriptorHandle(); }

protected:
    UnorderedAccessView(Device& device, const std::shared_ptr<Resource>& resource,
                        const std::shared_ptr<Resource>& counterResource,
                        const D3D12_UNORDERED_ACCESS_VIEW_DESC* uavDesc);

private:
    Device& device;
    std::shared_ptr<Resource> resource;
    std::shared_ptr<Resource> counterResource;
    DescriptorAllocation descriptor;
};
