/*
 * Writes shader-resource views into CPU descriptors and binds them on a command list.
 * Device::CreateShaderResourceView builds the view object, whose constructor allocates one
 * descriptor and fills it. CommandList::SetShaderResourceView later takes the resource and handle
 * from that object and passes them to the overload that works on the D3D12 resource itself.
 */
#include "d3d12/ShaderResourceView.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/Resource.h"

namespace {

// std::make_shared needs a public constructor and the base class keeps its own protected, so this
// local subclass exposes one to the factory below.
class MakeShaderResourceView : public ShaderResourceView {
public:
    MakeShaderResourceView(Device& device, const std::shared_ptr<Resource>& resource,
                           const D3D12_SHADER_RESOURCE_VIEW_DESC* srvDesc)
        : ShaderResourceView(device, resource, srvDesc)
    {}
};

} // namespace

ShaderResourceView::ShaderResourceView(Device& device, const std::shared_ptr<Resource>& resource,
                                       const D3D12_SHADER_RESOURCE_VIEW_DESC* srvDesc)
    : device(device)
    , resource(resource)
    , descriptor(device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1))
{
    // Without a resource this writes a null view, for which D3D12 requires srvDesc because nothing
    // else supplies a format and dimension.
    ID3D12Resource* d3d12Resource = resource ? resource->GetD3D12Resource().Get() : nullptr;
    device.GetD3D12Device()->CreateShaderResourceView(d3d12Resource, srvDesc, descriptor.GetDescriptorHandle());
}

std::shared_ptr<ShaderResourceView> Device::CreateShaderResourceView(const std::shared_ptr<Resource>& resource,
                                                                     const D3D12_SHADER_RESOURCE_VIEW_DESC* srvDesc)
{
    return std::make_shared<MakeShaderResourceView>(*this, resource, srvDesc);
}

void CommandList::SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                        const ShaderResourceView& srv, D3D12_RESOURCE_STATES stateAfter,
                                        UINT firstSubresource, UINT numSubresources)
{
    // Stays null for a null view, which skips the wait but still binds the descriptor.
    ComPtr<ID3D12Resource> d3d12Resource;
    if (const auto& resource = srv.GetResource())
        d3d12Resource = resource->GetD3D12Resource();
    if (d3d12Resource)
        WaitForPendingMips(d3d12Resource.Get());
    SetShaderResourceView(rootParameterIndex, descriptorOffset, d3d12Resource, srv.GetDescriptorHandle(), stateAfter,
                          firstSubresource, numSubresources);
}
