// CommandList operations that take framework resources: they forward to the
// Direct3D-level operations with the wrapped resource.
#include "d3d12/CommandList.h"
#include "d3d12/Resource.h"

// Unwraps Resource objects to the D3D12 resource they hold and passes that to the overloads that
// do the work. The paths treat absence differently: the transition and the tracking skip a wrapper
// that holds nothing, the UAV and aliasing barriers turn a null pointer into a null resource, and
// copy and resolve forward whatever both wrappers return.
void CommandList::TransitionBarrier(const Resource& resource, D3D12_RESOURCE_STATES stateAfter, UINT subresource,
                                    bool flushBarriers)
{
    if (auto d3d12Resource = resource.GetD3D12Resource())
        TransitionBarrier(d3d12Resource.Get(), stateAfter, subresource, flushBarriers);
}

void CommandList::UAVBarrier(const Resource* resource, bool flushBarriers)
{
    // Null is passed on rather than dropped, because in D3D12 a UAV barrier without a resource
    // stands for any UAV access.
    UAVBarrier(resource ? resource->GetD3D12Resource().Get() : nullptr, flushBarriers);
}

void CommandList::AliasingBarrier(const Resource* beforeResource, const Resource* afterResource, bool flushBarriers)
{
    AliasingBarrier(beforeResource ? beforeResource->GetD3D12Resource().Get() : nullptr,
                    afterResource ? afterResource->GetD3D12Resource().Get() : nullptr, flushBarriers);
}

void CommandList::CopyResource(const Resource& destination, const Resource& source)
{
    CopyResource(destination.GetD3D12Resource(), source.GetD3D12Resource());
}

void CommandList::ResolveSubresource(const Resource& destination, const Resource& source, UINT destinationSubresource,
                                     UINT sourceSubresource)
{
    ResolveSubresource(destination.GetD3D12Resource(), source.GetD3D12Resource(), destinationSubresource,
                       sourceSubresource);
}

void CommandList::TrackResource(const Resource& resource)
{
    if (auto d3d12Resource = resource.GetD3D12Resource())
        TrackResource(d3d12Resource);
}
