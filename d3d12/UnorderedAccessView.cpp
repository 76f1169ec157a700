/*
 * Writes unordered-access views, with an optional counter resource, into CPU descriptors and binds
 * them on a command list. Device::CreateUnorderedAccessView builds the object, which shares
 * ownership of both resources, so they live at least as long as the view.
 * CommandList::SetUnorderedAccessView then passes the main resource and the descriptor handle to
 * the overload that works on the D3D12 resource, and handles the counter itself.
 */
#include "d3d12/UnorderedAccessView.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/Resource.h"

namespace {

// Makes the protected base constructor reachable for std::make_shared in the factory below.
class MakeUnorderedAccessView : public UnorderedAccessView {
public:
    MakeUnorderedAccessView(Device& device, const std::shared_ptr<Resource>& resource,
                            const std::shared_ptr<Resource>& counterResource,
                            const D3D12_UNORDERED_ACCESS_VIEW_DESC* uavDesc)
        : UnorderedAccessView(device, resource, counterResource, uavDesc)
    {}
};

} // namespace

UnorderedAccessView::UnorderedAccessView(Device& device, const std::shared_ptr<Resource>& resource,
                                         const std::shared_ptr<Resource>& counterResource,
                                         const D3D12_UNORDERED_ACCESS_VIEW_DESC* uavDesc)
    : device(device)
    , resource(resource)
    , counterResource(counterResource)
    , descriptor(device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1))
{
    // Either resource may be null. Without a main resource D3D12 needs uavDesc to describe the
    // null view; with a counter, uavDesc must describe a structured buffer.
    ID3D12Resource* d3d12Resource = resource ? resource->GetD3D12Resource().Get() : nullptr;
    ID3D12Resource* d3d12Counter = counterResource ? counterResource->GetD3D12Resource().Get() : nullptr;
    device.GetD3D12Device()->CreateUnorderedAccessView(d3d12Resource, d3d12Counter, uavDesc,
                                                       descriptor.GetDescriptorHandle());
}

std::shared_ptr<UnorderedAccessView> Device::CreateUnorderedAccessView(const std::shared_ptr<Resource>& resource,
                                                                       const std::shared_ptr<Resource>& counterResource,
                                                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC* uavDesc)
{
    return std::make_shared<MakeUnorderedAccessView>(*this, resource, counterResource, uavDesc);
}

void CommandList::SetUnorderedAccessView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                         const UnorderedAccessView& uav, D3D12_RESOURCE_STATES stateAfter,
                                         UINT subresource)
{
    // Stays null for a null view, whose descriptor is still bound.
    ComPtr<ID3D12Resource> d3d12Resource;
    if (const auto& resource = uav.GetResource())
        d3d12Resource = resource->GetD3D12Resource();
    SetUnorderedAccessView(rootParameterIndex, descriptorOffset, d3d12Resource, uav.GetDescriptorHandle(), stateAfter,
                           subresource);
    // The overload above receives only the main resource, so the counter has to be tracked
    // separately.
    if (const auto& counter = uav.GetCounterResource())
        TrackResource(*counter);
}
