// Descriptor heaps and the view-creating methods of the device.

#include "platform/d3d12/DescriptorHeap.h"
#include "platform/d3d12/Device.h"
#include "platform/d3d12/Resource.h"
#include "platform/d3d12/Runtime.h"

#include <cstring>

namespace standin::d3d12 {

// The records form one contiguous array, and make_unique value-initialises it. Descriptor handles
// are addresses of these records, which is why the code below steps from one descriptor to the
// next by sizeof(DescriptorRecord).
DescriptorHeap::DescriptorHeap(Device* device, const D3D12_DESCRIPTOR_HEAP_DESC& desc)
    : DeviceChild("ID3D12DescriptorHeap", device)
    , desc_(desc)
    , records_(std::make_unique<DescriptorRecord[]>(desc.NumDescriptors))
{}

// Each base interface has its own IID and must be listed for a query by that IID to match.
bool DescriptorHeap::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12DescriptorHeap, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

namespace {

// Same value as the UINT(-1) with which Direct3D 12 descriptions ask for all remaining mips, so
// their counts can go to Remaining without conversion.
constexpr uint32_t kAll = UINT32_MAX;

// Returns the slot to fill, or null after reporting a null handle, in which case the caller must
// stop.
DescriptorRecord* Destination(D3D12_CPU_DESCRIPTOR_HANDLE handle, const char* call)
{
    if (!handle.ptr) {
        ReportError(std::string(call) + ": null destination descriptor handle");
        return nullptr;
    }
    // The slot is cleared before any validation, so fields of an earlier view cannot leak into the
    // new one. It also means that a call which fails later has already discarded the old
    // descriptor.
    DescriptorRecord* record = RecordAt(handle.ptr);
    *record = DescriptorRecord{};
    return record;
}

// The view format: the requested one when the image allows it; depth images
// are always viewed in their own format.
VkFormat ViewFormat(Resource* r, DXGI_FORMAT requested, const char* call)
{
    // Vulkan depth formats are compatible only with themselves, so a request to read depth through
    // a colour format such as R32_FLOAT ends up with the depth format here.
    if (r->Format().depth || requested == DXGI_FORMAT_UNKNOWN)
        return r->Format().vkFormat;
    VkFormat f = GetFormatInfo(requested).vkFormat;
    if (r->AllowsViewFormat(f))
        return f;
    // An incompatible format is reported but does not stop the caller, which goes on with a view
    // in the image's own format.
    ReportError(std::string(call) + ": view format " + FormatName(requested) + " is not compatible with " +
                FormatName(r->Desc().Format));
    return r->Format().vkFormat;
}

// Limits a mip or layer count to what exists after first. With total 10 and first 3, kAll and 0
// give 7, 4 stays 4, and 9 is cut to 7.
uint32_t Remaining(uint32_t count, uint32_t first, uint32_t total)
{
    if (first >= total)
        return 1;
    // kAll is tested before the sum because first + kAll would wrap around.
    return count == kAll || count == 0 || first + count > total ? total - first : count;
}

// Fills a buffer view from FirstElement/NumElements/StructureByteStride.
void BufferView(DescriptorRecord& out, Resource* r, UINT64 first, UINT count, UINT stride, bool raw, DXGI_FORMAT format,
                const char* call)
{
    // A structured view has a stride and a raw view has the flag; a view with neither is typed.
    // The record then keeps the kind set by the caller but gets no buffer.
    if (!raw && stride == 0) {
        ReportError(std::string(call) + ": typed buffer views (" + FormatName(format) + ") are not supported");
        return;
    }
    // Raw views count in 4-byte words, so FirstElement 16 means byte 64. With a stride of 32,
    // first 4 and count 10 give offset 128 and range 320, which needs a buffer of at least 448
    // bytes.
    const uint64_t elementSize = raw ? 4 : stride;
    out.offset = first * elementSize;
    out.range = uint64_t(count) * elementSize;
    if (!r || out.range == 0 || out.offset + out.range > r->Size()) {
        // A null resource or zero elements gives a null descriptor silently; a range past the end
        // gives the same null descriptor but is reported.
        if (r && out.range && out.offset + out.range > r->Size())
            ReportError(std::string(call) + ": the view reaches beyond the buffer");
        out.buffer = VK_NULL_HANDLE; // null descriptor: reads return zero
        out.range = 0;
        return;
    }
    out.buffer = r->Buffer();
    // The start of the buffer, not of the view: CheckShaderReads passes it on as the key for
    // buffer states. It stays unset for null views, which that check skips.
    out.bufferAddress = r->GetGPUVirtualAddress();
}

} // namespace

// Buffers become storage-buffer records through BufferView. For textures, the description or,
// without one, the resource's own shape selects a Vulkan view type and a mip and layer range,
// which are clamped to the image before the view is requested.
void Device::CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    const char* call = "CreateShaderResourceView";
    DescriptorRecord* out = Destination(dest, call);
    if (!out)
        return;
    auto* r = static_cast<Resource*>(resource);
    // A null descriptor still needs a kind, and without a resource only the description's
    // dimension can tell buffer from texture.
    if (!r && !desc) {
        ReportError(std::string(call) + ": a null resource needs a view description");
        return;
    }
    if ((r && r->IsBuffer()) || (desc && desc->ViewDimension == D3D12_SRV_DIMENSION_BUFFER)) {
        out->kind = DescriptorRecord::Kind::StorageBuffer;
        if (!desc) {
            ReportError(std::string(call) + ": a buffer view needs a description");
            return;
        }
        BufferView(*out, r, desc->Buffer.FirstElement, desc->Buffer.NumElements, desc->Buffer.StructureByteStride,
                   desc->Buffer.Flags & D3D12_BUFFER_SRV_FLAG_RAW, desc->Format, call);
        return;
    }
    // Set before the null test so that a null texture descriptor is still recorded as a sampled
    // image, just without a view.
    out->kind = DescriptorRecord::Kind::SampledImage;
    if (!r)
        return; // null texture descriptor

    const D3D12_RESOURCE_DESC& rd = r->Desc();
    ViewKey key{};
    key.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    // Vulkan lets a sampled view carry the depth or the stencil aspect but not both, so depth
    // images are read through depth alone.
    key.aspects = r->Format().depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    key.format = ViewFormat(r, desc ? desc->Format : DXGI_FORMAT_UNKNOWN, call);
    // The defaults select the whole image; the cases below narrow them from the description if
    // there is one.
    uint32_t mip = 0, mips = kAll, layer = 0, layers = kAll;
    D3D12_SRV_DIMENSION dim;
    if (desc) {
        dim = desc->ViewDimension;
    } else {
        // Without a description the view covers the resource as it is: a single-sampled 2D texture
        // with 6 slices becomes a 2D array, not a cube, since a cube has to be asked for.
        switch (rd.Dimension) {
        case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
            dim = rd.DepthOrArraySize > 1 ? D3D12_SRV_DIMENSION_TEXTURE1DARRAY : D3D12_SRV_DIMENSION_TEXTURE1D;
            break;
        // DepthOrArraySize is the depth of a 3D texture, so it must not be taken for an array size
        // here.
        case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
            dim = D3D12_SRV_DIMENSION_TEXTURE3D;
            break;
        default:
            dim = rd.SampleDesc.Count > 1   ? (rd.DepthOrArraySize > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY
                                                                       : D3D12_SRV_DIMENSION_TEXTURE2DMS)
                  : rd.DepthOrArraySize > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DARRAY
                                            : D3D12_SRV_DIMENSION_TEXTURE2D;
        }
    }
    switch (dim) {
    case D3D12_SRV_DIMENSION_TEXTURE1D:
        key.type = VK_IMAGE_VIEW_TYPE_1D;
        if (desc)
            mip = desc->Texture1D.MostDetailedMip, mips = desc->Texture1D.MipLevels;
        // Vulkan demands exactly one layer in a non-array view, so kAll has to be replaced even if
        // the image has more.
        layers = 1;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_1D_ARRAY;
        if (desc)
            mip = desc->Texture1DArray.MostDetailedMip, mips = desc->Texture1DArray.MipLevels,
            layer = desc->Texture1DArray.FirstArraySlice, layers = desc->Texture1DArray.ArraySize;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2D:
        key.type = VK_IMAGE_VIEW_TYPE_2D;
        if (desc)
            mip = desc->Texture2D.MostDetailedMip, mips = desc->Texture2D.MipLevels;
        layers = 1;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        if (desc)
            mip = desc->Texture2DArray.MostDetailedMip, mips = desc->Texture2DArray.MipLevels,
            layer = desc->Texture2DArray.FirstArraySlice, layers = desc->Texture2DArray.ArraySize;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMS:
        // Vulkan has no view type of its own for multisampling; the sample count belongs to the
        // image. The description has no mip fields, as such textures have a single mip.
        key.type = VK_IMAGE_VIEW_TYPE_2D;
        layers = 1;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        if (desc)
            layer = desc->Texture2DMSArray.FirstArraySlice, layers = desc->Texture2DMSArray.ArraySize;
        break;
    case D3D12_SRV_DIMENSION_TEXTURE3D:
        key.type = VK_IMAGE_VIEW_TYPE_3D;
        if (desc)
            mip = desc->Texture3D.MostDetailedMip, mips = desc->Texture3D.MipLevels;
        // The depth slices of a 3D image are not array layers; Vulkan gives such an image one
        // layer.
        layers = 1;
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBE:
        key.type = VK_IMAGE_VIEW_TYPE_CUBE;
        if (desc)
            mip = desc->TextureCube.MostDetailedMip, mips = desc->TextureCube.MipLevels;
        // To Vulkan a cube is six consecutive layers, one for each face.
        layers = 6;
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        // First2DArrayFace already counts faces while NumCubes counts cubes, so just the latter is
        // multiplied: 2 cubes from face 6 need layers 6 to 17.
        if (desc)
            mip = desc->TextureCubeArray.MostDetailedMip, mips = desc->TextureCubeArray.MipLevels,
            layer = desc->TextureCubeArray.First2DArrayFace, layers = desc->TextureCubeArray.NumCubes * 6;
        break;
    default:
        ReportError(std::string(call) + ": unsupported view dimension " + std::to_string(dim));
        return;
    }
    // Must come before the clamping below, which would otherwise shorten the layer count to a
    // number that forms no whole cube. Two cubes from face 6 require 6 + 12 = 18 layers; kAll is
    // taken as at least one cube.
    if ((key.type == VK_IMAGE_VIEW_TYPE_CUBE || key.type == VK_IMAGE_VIEW_TYPE_CUBE_ARRAY) &&
        r->ArrayLayers() < layer + std::max(6u, layers == kAll ? 6u : layers)) {
        ReportError(std::string(call) + ": a cube view needs 6 array slices per cube");
        return;
    }
    // A first mip past the end is moved to the last one without a message: mip 7 of a 5-mip
    // texture gives base 4 and count 1. Layers are treated the same way, and Remaining relies on a
    // base inside the image.
    key.baseMip = std::min(mip, r->MipLevels() - 1);
    key.mipCount = Remaining(mips, key.baseMip, r->MipLevels());
    key.baseLayer = std::min(layer, r->ArrayLayers() - 1);
    key.layerCount = Remaining(layers, key.baseLayer, r->ArrayLayers());
    out->view = r->GetView(key);
    out->resource = r;
    out->format = key.format;
}

// Follows the same path as shader resource views, but a storage view covers a single mip, and the
// image and the format must both support storage use.
void Device::CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource*,
                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    const char* call = "CreateUnorderedAccessView";
    DescriptorRecord* out = Destination(dest, call);
    if (!out)
        return;
    auto* r = static_cast<Resource*>(resource);
    if (!r && !desc) {
        ReportError(std::string(call) + ": a null resource needs a view description");
        return;
    }
    if ((r && r->IsBuffer()) || (desc && desc->ViewDimension == D3D12_UAV_DIMENSION_BUFFER)) {
        out->kind = DescriptorRecord::Kind::StorageBuffer;
        if (!desc) {
            ReportError(std::string(call) + ": a buffer view needs a description");
            return;
        }
        BufferView(*out, r, desc->Buffer.FirstElement, desc->Buffer.NumElements, desc->Buffer.StructureByteStride,
                   desc->Buffer.Flags & D3D12_BUFFER_UAV_FLAG_RAW, desc->Format, call);
        return;
    }
    out->kind = DescriptorRecord::Kind::StorageImage;
    if (!r)
        return;
    // Vulkan fixes the usage of an image when it is created, so a storage view cannot be had
    // later. The record remains a storage image without a view.
    if (!(r->ImageUsage() & VK_IMAGE_USAGE_STORAGE_BIT)) {
        ReportError(std::string(call) + ": the resource was created without ALLOW_UNORDERED_ACCESS");
        return;
    }
    ViewKey key{};
    key.usage = VK_IMAGE_USAGE_STORAGE_BIT;
    key.aspects = VK_IMAGE_ASPECT_COLOR_BIT;
    key.format = ViewFormat(r, desc ? desc->Format : DXGI_FORMAT_UNKNOWN, call);
    // Tests the format the view will really have, after any fallback in ViewFormat, whereas the
    // message names the Direct3D format that was asked for.
    if (!(FormatFeatures(key.format) & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) {
        ReportError(std::string(call) + ": format " + FormatName(desc ? desc->Format : r->Desc().Format) +
                    " has no typed UAV support");
        return;
    }
    // One layer is the default; the array cases raise it to kAll first, so that a missing
    // description covers every slice.
    uint32_t mip = 0, layer = 0, layers = 1;
    // Without a description the shape comes from the resource: a 2D texture with 4 layers takes
    // the array case, and Remaining(kAll, 0, 4) gives all 4.
    const D3D12_UAV_DIMENSION dim =
        desc                                                        ? desc->ViewDimension
        : r->Desc().Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D ? D3D12_UAV_DIMENSION_TEXTURE1D
        : r->Desc().Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? D3D12_UAV_DIMENSION_TEXTURE3D
        : r->ArrayLayers() > 1                                      ? D3D12_UAV_DIMENSION_TEXTURE2DARRAY
                                                                    : D3D12_UAV_DIMENSION_TEXTURE2D;
    switch (dim) {
    case D3D12_UAV_DIMENSION_TEXTURE1D:
        key.type = VK_IMAGE_VIEW_TYPE_1D;
        if (desc)
            mip = desc->Texture1D.MipSlice;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE1DARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_1D_ARRAY;
        layers = kAll;
        if (desc)
            mip = desc->Texture1DArray.MipSlice, layer = desc->Texture1DArray.FirstArraySlice,
            layers = desc->Texture1DArray.ArraySize;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE2D:
        key.type = VK_IMAGE_VIEW_TYPE_2D;
        if (desc)
            mip = desc->Texture2D.MipSlice;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        layers = kAll;
        if (desc)
            mip = desc->Texture2DArray.MipSlice, layer = desc->Texture2DArray.FirstArraySlice,
            layers = desc->Texture2DArray.ArraySize;
        break;
    case D3D12_UAV_DIMENSION_TEXTURE3D:
        key.type = VK_IMAGE_VIEW_TYPE_3D; // all depth slices of the mip
        if (desc)
            mip = desc->Texture3D.MipSlice;
        break;
    default:
        ReportError(std::string(call) + ": unsupported view dimension " + std::to_string(dim));
        return;
    }
    // Unlike the other texture views, a mip out of range is refused here rather than clamped, so
    // baseMip is exactly what was requested.
    if (mip >= r->MipLevels()) {
        ReportError(std::string(call) + ": mip slice " + std::to_string(mip) + " does not exist");
        return;
    }
    key.baseMip = mip;
    key.mipCount = 1;
    key.baseLayer = std::min(layer, r->ArrayLayers() - 1);
    key.layerCount = Remaining(layers, key.baseLayer, r->ArrayLayers());
    out->view = r->GetView(key);
    out->resource = r;
    out->format = key.format;
    out->mip = mip;
}

// Besides the view, the record keeps the mip, layers and pixel size of the target. Errors found
// here turn the kind back to Empty, while a null resource leaves a RenderTarget record without a
// view.
void Device::CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    const char* call = "CreateRenderTargetView";
    DescriptorRecord* out = Destination(dest, call);
    if (!out)
        return;
    out->kind = DescriptorRecord::Kind::RenderTarget;
    auto* r = static_cast<Resource*>(resource);
    if (!r)
        return;
    if (!(r->ImageUsage() & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
        ReportError(std::string(call) + ": the resource was created without ALLOW_RENDER_TARGET");
        out->kind = DescriptorRecord::Kind::Empty;
        return;
    }
    ViewKey key{};
    key.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    key.aspects = VK_IMAGE_ASPECT_COLOR_BIT;
    key.format = ViewFormat(r, desc ? desc->Format : DXGI_FORMAT_UNKNOWN, call);
    key.type = VK_IMAGE_VIEW_TYPE_2D;
    uint32_t mip = 0, layer = 0, layers = 1;
    if (desc) {
        switch (desc->ViewDimension) {
        case D3D12_RTV_DIMENSION_TEXTURE2D:
            mip = desc->Texture2D.MipSlice;
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
            key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
            mip = desc->Texture2DArray.MipSlice, layer = desc->Texture2DArray.FirstArraySlice,
            layers = desc->Texture2DArray.ArraySize;
            break;
        // A multisampled target has no mip slice to choose, so mip 0 and layer 0 stand.
        case D3D12_RTV_DIMENSION_TEXTURE2DMS:
            break;
        default:
            ReportError(std::string(call) + ": unsupported view dimension " + std::to_string(desc->ViewDimension));
            out->kind = DescriptorRecord::Kind::Empty;
            return;
        }
    } else if (r->ArrayLayers() > 1) {
        // Without a description an array texture is bound with all its layers, not just the first.
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        layers = kAll;
    }
    key.baseMip = std::min(mip, r->MipLevels() - 1);
    key.mipCount = 1;
    key.baseLayer = std::min(layer, r->ArrayLayers() - 1);
    key.layerCount = Remaining(layers, key.baseLayer, r->ArrayLayers());
    out->view = r->GetView(key);
    out->resource = r;
    out->format = key.format;
    // The clamped values are stored, not the requested ones, so that the record, the view and the
    // size below describe the same subresource: mip 9 of a 4-mip texture is recorded as mip 3.
    out->mip = key.baseMip;
    out->baseLayer = key.baseLayer;
    out->layerCount = key.layerCount;
    VkExtent3D extent = r->MipExtent(key.baseMip);
    out->width = extent.width;
    out->height = extent.height;
}

void Device::CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    const char* call = "CreateDepthStencilView";
    DescriptorRecord* out = Destination(dest, call);
    if (!out)
        return;
    auto* r = static_cast<Resource*>(resource);
    // A null resource is an error here, whereas a render target view accepts one. The kind is set
    // after this test, so a failed call leaves the cleared record.
    if (!r || !(r->ImageUsage() & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        ReportError(std::string(call) + ": the resource was created without ALLOW_DEPTH_STENCIL");
        return;
    }
    out->kind = DescriptorRecord::Kind::DepthStencil;
    ViewKey key{};
    key.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // An attachment view may combine depth and stencil, so the aspects follow the format instead
    // of being fixed to depth as for sampling.
    key.aspects = AspectsOf(r->Format());
    key.format = r->Format().vkFormat;
    key.type = VK_IMAGE_VIEW_TYPE_2D;
    uint32_t mip = 0, layer = 0, layers = 1;
    // A TEXTURE2DMS description matches no branch and keeps the defaults, a plain 2D view of mip 0
    // and layer 0.
    if (desc && desc->ViewDimension == D3D12_DSV_DIMENSION_TEXTURE2D) {
        mip = desc->Texture2D.MipSlice;
    } else if (desc && desc->ViewDimension == D3D12_DSV_DIMENSION_TEXTURE2DARRAY) {
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        mip = desc->Texture2DArray.MipSlice, layer = desc->Texture2DArray.FirstArraySlice,
        layers = desc->Texture2DArray.ArraySize;
    } else if (!desc && r->ArrayLayers() > 1) {
        key.type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        layers = kAll;
    }
    key.baseMip = std::min(mip, r->MipLevels() - 1);
    key.mipCount = 1;
    key.baseLayer = std::min(layer, r->ArrayLayers() - 1);
    key.layerCount = Remaining(layers, key.baseLayer, r->ArrayLayers());
    out->view = r->GetView(key);
    out->resource = r;
    out->format = key.format;
    out->mip = key.baseMip;
    out->baseLayer = key.baseLayer;
    out->layerCount = key.layerCount;
    VkExtent3D extent = r->MipExtent(key.baseMip);
    out->width = extent.width;
    out->height = extent.height;
}

// The description holds a GPU address instead of a resource, so the buffer and the offset inside
// it are looked up in the address map.
void Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    DescriptorRecord* out = Destination(dest, "CreateConstantBufferView");
    if (!out)
        return;
    out->kind = DescriptorRecord::Kind::UniformBuffer;
    BufferLocation at;
    // A missing description or a zero address leaves a uniform-buffer record without a buffer.
    if (!desc || !desc->BufferLocation)
        return; // null descriptor
    // The whole requested size has to fit: at offset 768 of a 1024-byte buffer, 256 bytes pass and
    // 512 are rejected.
    if (!addresses_.Find(desc->BufferLocation, at) || at.offset + desc->SizeInBytes > at.size) {
        ReportError("CreateConstantBufferView: the range is outside every buffer");
        return;
    }
    out->buffer = at.buffer;
    out->offset = at.offset;
    // A shader can address at most 4096 constants of 16 bytes, 65536 bytes, through one constant
    // buffer view; a larger range is cut to that after the bounds test.
    out->range = std::min<uint64_t>(desc->SizeInBytes, 65536);
}

// A null description leaves the slot cleared, since Destination has already reset it.
void Device::CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    DescriptorRecord* out = Destination(dest, "CreateSampler");
    if (!out || !desc)
        return;
    out->kind = DescriptorRecord::Kind::Sampler;
    // Bits 7 and 8 of a Direct3D 12 filter hold the reduction type, where 1 means comparison.
    // COMPARISON_MIN_MAG_MIP_LINEAR is 0x95, and 0x95 >> 7 is 1; plain MIN_MAG_MIP_LINEAR, 0x15,
    // gives 0.
    out->sampler = GetSampler(*desc, ((desc->Filter >> 7) & 3) == 1);
}

// Treats both range lists as flat sequences, so their boundaries need not line up: one source
// range of 4 fills destination ranges of 2 and 3 up to the second slot of the latter, and the last
// slot keeps its contents. The heap type is not needed because all descriptor kinds share one
// record type.
void Device::CopyDescriptors(UINT numDestRanges, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts, const UINT* destSizes,
                             UINT numSrcRanges, const D3D12_CPU_DESCRIPTOR_HANDLE* srcStarts, const UINT* srcSizes,
                             D3D12_DESCRIPTOR_HEAP_TYPE)
{
    UINT dRange = 0, dIndex = 0;
    for (UINT s = 0; s < numSrcRanges; ++s) {
        // A null size array means that each range holds one descriptor; the destination sizes
        // follow the same rule.
        const UINT count = srcSizes ? srcSizes[s] : 1;
        for (UINT i = 0; i < count; ++i) {
            // A loop rather than a single test, so that empty destination ranges are skipped as
            // well.
            while (dRange < numDestRanges && dIndex >= (destSizes ? destSizes[dRange] : 1)) {
                ++dRange;
                dIndex = 0;
            }
            if (dRange >= numDestRanges) {
                // Descriptors copied up to this point stay in place.
                ReportError("CopyDescriptors: the source ranges hold more descriptors than the destination ranges");
                return;
            }
            DescriptorRecord* to = RecordAt(destStarts[dRange].ptr + dIndex * sizeof(DescriptorRecord));
            // A source handle of 0 stands for "no descriptor".
            *to = srcStarts[s].ptr ? *RecordAt(srcStarts[s].ptr + i * sizeof(DescriptorRecord)) : DescriptorRecord{};
            ++dIndex;
        }
    }
}

void Device::CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE destStart,
                                   D3D12_CPU_DESCRIPTOR_HANDLE srcStart, D3D12_DESCRIPTOR_HEAP_TYPE)
{
    if (!count || !destStart.ptr)
        return;
    // A null source clears the destination slots, matching what CopyDescriptors does for a null
    // source range.
    if (!srcStart.ptr) {
        for (UINT i = 0; i < count; ++i)
            RecordAt(destStart.ptr)[i] = DescriptorRecord{};
        return;
    }
    // memmove keeps the result right when both ranges overlap in one heap. It copies bytes without
    // running any assignment operator, so DescriptorRecord has to stay trivially copyable.
    std::memmove(RecordAt(destStart.ptr), RecordAt(srcStart.ptr), count * sizeof(DescriptorRecord));
}

} // namespace standin::d3d12
