#pragma once
// A stand-alone shader-resource view of a resource (or a null view) in one
// CPU descriptor; the descriptor is freed with the view.

#include "d3d12/DescriptorAllocation.h"

#include <memory>

class Device;
class Resource;

class ShaderResourceView {
public:
    virtual ~ShaderResourceView() = default;
    ShaderResourceView(const ShaderResourceView&) = delete;
    ShaderResourceView& operator=(const ShaderResourceView&) = delete;

    const std::shared_ptr<Resource>& GetResource() const { return resource; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptorHandle() const { return descriptor.GetDescriptorHandle(); }

protected:
    ShaderResourceView(Device& device, const std::shared_ptr<Resource>& resource,
                       const D3D12_SHADER_RESOURCE_VIEW_DESC* srvDesc);

private:
    Device& device;
    std::shared_ptr<Resource> resource;
    DescriptorAllocation descriptor;
};
