#pragma once

// Direct3D 12 returns a few structures by value (a resource's description, a heap's first
// handles, an allocation's size). C++ compilers other than Microsoft's return structures from
// member functions differently, so the DirectX headers declare those methods for them with an
// out parameter instead. These helpers call whichever form the headers declare, so the
// framework reads the same under every compiler.

#include <d3d12.h>

template <class Resource>
D3D12_RESOURCE_DESC GetResourceDesc(Resource* resource)
{
    if constexpr (requires { resource->GetDesc(); }) {
        return resource->GetDesc();
    } else {
        D3D12_RESOURCE_DESC desc;
        resource->GetDesc(&desc);
        return desc;
    }
}

template <class Heap>
D3D12_CPU_DESCRIPTOR_HANDLE GetCpuHeapStart(Heap* heap)
{
    if constexpr (requires { heap->GetCPUDescriptorHandleForHeapStart(); }) {
        return heap->GetCPUDescriptorHandleForHeapStart();
    } else {
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        heap->GetCPUDescriptorHandleForHeapStart(&handle);
        return handle;
    }
}

template <class Heap>
D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHeapStart(Heap* heap)
{
    if constexpr (requires { heap->GetGPUDescriptorHandleForHeapStart(); }) {
        return heap->GetGPUDescriptorHandleForHeapStart();
    } else {
        D3D12_GPU_DESCRIPTOR_HANDLE handle;
        heap->GetGPUDescriptorHandleForHeapStart(&handle);
        return handle;
    }
}

template <class Device>
D3D12_RESOURCE_ALLOCATION_INFO GetAllocationInfo(Device* device, UINT visibleMask, UINT count,
                                                 const D3D12_RESOURCE_DESC* descs)
{
    if constexpr (requires { device->GetResourceAllocationInfo(visibleMask, count, descs); }) {
        return device->GetResourceAllocationInfo(visibleMask, count, descs);
    } else {
        D3D12_RESOURCE_ALLOCATION_INFO info;
        device->GetResourceAllocationInfo(&info, visibleMask, count, descs);
        return info;
    }
}
