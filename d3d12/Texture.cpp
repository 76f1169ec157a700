/*
 * Builds the descriptors a texture can be used through, and records the clears and bindings that
 * use them. Both constructors end in CreateViews, which reads the description back from the D3D12
 * resource and makes a view only where the resource flags and the format support allow it. The
 * clear methods on CommandList test for those views and do nothing when one is absent. The static
 * format helpers work on DXGI formats alone and touch no texture.
 */
#include "d3d12/Texture.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/StructQueries.h"

#include <DirectXTex.h>

#include <stdexcept>
#include <string>

namespace {

// Gives std::make_shared public constructors to call, as those of Texture are protected; one
// creates the resource, the other wraps an existing one.
class MakeTexture : public Texture {
public:
    MakeTexture(Device& device, const D3D12_RESOURCE_DESC& resourceDesc, const D3D12_CLEAR_VALUE* clearValue)
        : Texture(device, resourceDesc, clearValue)
    {}
    MakeTexture(Device& device, ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue)
        : Texture(device, std::move(resource), clearValue)
    {}
};

} // namespace

Texture::Texture(Device& device, const D3D12_RESOURCE_DESC& resourceDesc, const D3D12_CLEAR_VALUE* clearValue)
    : Resource(device, resourceDesc, clearValue)
{
    CreateViews();
}

Texture::Texture(Device& device, ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue)
    : Resource(device, std::move(resource), clearValue)
{
    CreateViews();
}

// Makes each view independently, so a texture may end up with several or none. The null
// descriptions used for the first three kinds make D3D12 take the format and dimension from the
// resource, so a typeless resource depends on the format checks to be skipped.
void Texture::CreateViews()
{
    if (!d3d12Resource)
        return;
    ID3D12Device5* d3d12Device = device.GetD3D12Device().Get();
    // Read from the resource, not from the caller's description: a MipLevels of 0 requested at
    // creation appears here as the real count.
    const D3D12_RESOURCE_DESC desc = GetResourceDesc(d3d12Resource.Get());

    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) &&
        CheckFormatSupport(D3D12_FORMAT_SUPPORT1_RENDER_TARGET)) {
        renderTargetView = device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        d3d12Device->CreateRenderTargetView(d3d12Resource.Get(), nullptr, renderTargetView.GetDescriptorHandle());
    }
    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) &&
        CheckFormatSupport(D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL)) {
        depthStencilView = device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
        d3d12Device->CreateDepthStencilView(d3d12Resource.Get(), nullptr, depthStencilView.GetDescriptorHandle());
    }
    // This flag works the other way round from the others: shader access is allowed unless it is
    // denied.
    if (!(desc.Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE) &&
        CheckFormatSupport(D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE)) {
        shaderResourceView = device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        d3d12Device->CreateShaderResourceView(d3d12Resource.Get(), nullptr, shaderResourceView.GetDescriptorHandle());
    }
    // Arrays and volumes deeper than one slice get no unordered-access views, because the
    // descriptions below address a single slice.
    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) && IsUAVCompatible() && desc.DepthOrArraySize == 1) {
        // One allocation holds a descriptor per mip, with the mip level as its offset: a texture
        // with 4 mips uses handles 0 to 3.
        unorderedAccessView = device.AllocateDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, desc.MipLevels);
        for (uint32_t mip = 0; mip < desc.MipLevels; ++mip) {
            D3D12_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
            uavDesc.Format = desc.Format;
            switch (desc.Dimension) {
            case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
                uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
                uavDesc.Texture1D.MipSlice = mip;
                break;
            case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
                uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                uavDesc.Texture2D.MipSlice = mip;
                uavDesc.Texture2D.PlaneSlice = 0;
                break;
            case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
                uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
                uavDesc.Texture3D.MipSlice = mip;
                uavDesc.Texture3D.FirstWSlice = 0;
                // One slice covers the whole depth, since DepthOrArraySize is 1 here.
                uavDesc.Texture3D.WSize = 1;
                break;
            default:
                throw std::runtime_error("Invalid resource dimension.");
            }
            d3d12Device->CreateUnorderedAccessView(d3d12Resource.Get(), nullptr, &uavDesc,
                                                   unorderedAccessView.GetDescriptorHandle(mip));
        }
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE Texture::GetUnorderedAccessView(uint32_t mip) const
{
    // With 4 views, levels 0 to 3 pass and 4 throws; without this check the handle would point
    // past the allocation.
    if (mip >= unorderedAccessView.GetNumHandles())
        throw std::out_of_range("The texture has no unordered-access view of mip level " + std::to_string(mip) + ".");
    return unorderedAccessView.GetDescriptorHandle(mip);
}

// All three checks must pass: a format may allow a typed view and stores yet lack typed loads.
bool Texture::IsUAVCompatible() const
{
    return CheckFormatSupport(D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW) &&
           CheckFormatSupport(D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD) &&
           CheckFormatSupport(D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE);
}

bool Texture::IsSRGBFormat(DXGI_FORMAT format)
{
    return DirectX::IsSRGB(format);
}

DXGI_FORMAT Texture::GetSRGBFormat(DXGI_FORMAT format)
{
    // A format with no sRGB counterpart comes back unchanged.
    return DirectX::MakeSRGB(format);
}

// Maps formats to one of the same 32-bit texel size for use in an unordered-access view. sRGB,
// typeless and depth formats cannot serve there directly, so D32_FLOAT becomes R32_FLOAT, for
// example. Formats not listed are returned as they are, which does not prove that they support
// such views.
DXGI_FORMAT Texture::GetUAVCompatibleFormat(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT:
        return DXGI_FORMAT_R32_FLOAT;
    default:
        return format;
    }
}

std::shared_ptr<Texture> Device::CreateTexture(const D3D12_RESOURCE_DESC& resourceDesc,
                                               const D3D12_CLEAR_VALUE* clearValue)
{
    return std::make_shared<MakeTexture>(*this, resourceDesc, clearValue);
}

std::shared_ptr<Texture> Device::CreateTexture(ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue)
{
    return std::make_shared<MakeTexture>(*this, std::move(resource), clearValue);
}

// Does nothing for a null texture or one without a render-target view. The view was made with a
// null description, so the clear reaches mip 0 only, although the barrier covers all subresources.
void CommandList::ClearTexture(const std::shared_ptr<Texture>& texture, const float clearColor[4])
{
    if (!texture || !texture->HasRenderTargetView())
        return;
    // The clear requires the RENDER_TARGET state, so the barrier has to be recorded first.
    TransitionBarrier(*texture, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, true);
    d3d12CommandList->ClearRenderTargetView(texture->GetRenderTargetView(), clearColor, 0, nullptr);
    TrackResource(*texture);
}

void CommandList::ClearDepthStencilTexture(const std::shared_ptr<Texture>& texture, float depth)
{
    if (!texture || !texture->HasDepthStencilView())
        return;
    TransitionBarrier(*texture, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, true);
    // Only the depth flag is passed, so the stencil argument of 0 is ignored and existing stencil
    // values remain.
    d3d12CommandList->ClearDepthStencilView(texture->GetDepthStencilView(), D3D12_CLEAR_FLAG_DEPTH, depth, 0, 0,
                                            nullptr);
    TrackResource(*texture);
}

void CommandList::SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                        const std::shared_ptr<Texture>& texture)
{
    // Returns without binding, so the descriptor slot keeps whatever was set before.
    if (!texture)
        return;
    const ComPtr<ID3D12Resource> d3d12Resource = texture->GetD3D12Resource();
    if (d3d12Resource)
        WaitForPendingMips(d3d12Resource.Get());
    // Textures are sampled by pixel shaders only.
    SetShaderResourceView(rootParameterIndex, descriptorOffset, d3d12Resource, texture->GetShaderResourceView(),
                          D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}
