/*
 * Creates or adopts one Direct3D 12 resource and keeps its clear value, name and format
 * capabilities beside it. Both constructors end by querying the format's support, which the two
 * CheckFormatSupport overloads later test without going back to the device. The creating
 * constructor adds an entry to the tracker's global map and the destructor gives the reference
 * back through the tracker, so d3d12Resource must still hold that reference when the destructor
 * body runs.
 */
#include "d3d12/Resource.h"

#include "d3d12/Device.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/ThrowIfFailed.h"
#include "d3d12/StructQueries.h"

#include <d3dx12.h>

Resource::Resource(Device& device, const D3D12_RESOURCE_DESC& resourceDesc, const D3D12_CLEAR_VALUE* clearValue)
    : device(device)
{
    if (clearValue)
        this->clearValue = std::make_unique<D3D12_CLEAR_VALUE>(*clearValue);
    const CD3DX12_HEAP_PROPERTIES heapProperties(D3D12_HEAP_TYPE_DEFAULT);
    ThrowIfFailed(device.GetD3D12Device()->CreateCommittedResource(&heapProperties, D3D12_HEAP_FLAG_NONE, &resourceDesc,
                                                                   D3D12_RESOURCE_STATE_COMMON, this->clearValue.get(),
                                                                   IID_PPV_ARGS(&d3d12Resource)));
    // Must agree with the initial state passed above, because pending barriers later take their
    // before-state from this entry.
    ResourceStateTracker::AddGlobalResourceState(d3d12Resource.Get());
    CheckFeatureSupport();
}

Resource::Resource(Device& device, ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue)
    : device(device)
    , d3d12Resource(std::move(resource))
{
    if (clearValue)
        this->clearValue = std::make_unique<D3D12_CLEAR_VALUE>(*clearValue);
    CheckFeatureSupport();
}

Resource::~Resource()
{
    // The last reference leaves through the tracker, which forgets the resource's state with it.
    ResourceStateTracker::ReleaseResource(d3d12Resource);
}

void Resource::SetName(const std::wstring& name)
{
    resourceName = name;
    if (d3d12Resource && !resourceName.empty())
        d3d12Resource->SetName(resourceName.c_str());
}

D3D12_RESOURCE_DESC Resource::GetD3D12ResourceDesc() const
{
    D3D12_RESOURCE_DESC desc{};
    if (d3d12Resource)
        desc = GetResourceDesc(d3d12Resource.Get());
    return desc;
}

bool Resource::CheckFormatSupport(D3D12_FORMAT_SUPPORT1 support) const
{
    // One shared bit is enough: given a mask of several flags, this is true even if only one of
    // them is supported.
    return (formatSupport.Support1 & support) != 0;
}

bool Resource::CheckFormatSupport(D3D12_FORMAT_SUPPORT2 support) const
{
    return (formatSupport.Support2 & support) != 0;
}

void Resource::CheckFeatureSupport()
{
    // With no resource the struct stays zeroed, so both support checks answer false.
    if (!d3d12Resource)
        return;
    // Format is the input of the query; the call fills Support1 and Support2 in the same struct.
    formatSupport.Format = GetResourceDesc(d3d12Resource.Get()).Format;
    ThrowIfFailed(device.GetD3D12Device()->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &formatSupport,
                                                               sizeof(formatSupport)));
}
