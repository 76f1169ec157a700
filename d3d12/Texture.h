#pragma once
// A texture resource with the views its flags and format allow: render
// target, depth-stencil, shader resource and one unordered-access view per mip.

#include "d3d12/DescriptorAllocation.h"
#include "d3d12/Resource.h"

#include <cstdint>

class Texture : public Resource {
public:
    D3D12_CPU_DESCRIPTOR_HANDLE GetRenderTargetView() const { return renderTargetView.GetDescriptorHandle(); }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDepthStencilView() const { return depthStencilView.GetDescriptorHandle(); }
    D3D12_CPU_DESCRIPTOR_HANDLE GetShaderResourceView() const { return shaderResourceView.GetDescriptorHandle(); }
    // The view of mip level `mip`; throws std::out_of_range for a level the
    // texture has no view of.
    D3D12_CPU_DESCRIPTOR_HANDLE GetUnorderedAccessView(uint32_t mip) const;

    bool HasRenderTargetView() const { return !renderTargetView.IsNull(); }
    bool HasDepthStencilView() const { return !depthStencilView.IsNull(); }
    bool HasShaderResourceView() const { return !shaderResourceView.IsNull(); }
    uint32_t GetNumUnorderedAccessViews() const { return unorderedAccessView.GetNumHandles(); }

    // Typed UAV loads and stores are supported for this texture's format.
    bool IsUAVCompatible() const;

    static bool IsSRGBFormat(DXGI_FORMAT format);
    static DXGI_FORMAT GetSRGBFormat(DXGI_FORMAT format);
    static DXGI_FORMAT GetUAVCompatibleFormat(DXGI_FORMAT format);

protected:
    Texture(Device& device, const D3D12_RESOURCE_DESC& resourceDesc, const D3D12_CLEAR_VALUE* clearValue);
    Texture(Device& device, ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue);

private:
    void CreateViews();

    DescriptorAllocation renderTargetView;
    DescriptorAllocation depthStencilView;
    DescriptorAllocation shaderResourceView;
    DescriptorAllocation unorderedAccessView;
};
