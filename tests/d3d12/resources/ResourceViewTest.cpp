// Views a texture creates from its flags and format, buffer views, and
// stand-alone views, on the stand-in with the debug layer on.
#include "ResourceTestSupport.h"

#include "d3d12/ByteAddressBuffer.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/ResourceStateTracker.h"
#include "d3d12/ShaderResourceView.h"
#include "d3d12/StructuredBuffer.h"
#include "d3d12/Texture.h"
#include "d3d12/UnorderedAccessView.h"
#include "d3d12/VertexBuffer.h"

#include <d3dx12.h>

#include <stdexcept>

namespace {

class ResourceViewTest : public FrameworkTest {};

// A texture description with the views expected from it. `unorderedAccessViews` is a count because
// a texture gets one such view per mip level.
struct ViewCase {
    const char* name;
    D3D12_RESOURCE_DESC desc;
    bool renderTarget;
    bool depthStencil;
    uint32_t unorderedAccessViews;
};

// Views follow from the resource flags. A 256x256 UAV texture with 9 mips gets 9 unordered access
// views, one per level, but the same texture as an array of 6 gets none. The plain sRGB texture
// has no flags and so gets none of the three kinds checked.
TEST_F(ResourceViewTest, TexturesGetTheViewsTheirFlagsAndFormatAllow)
{
    const ViewCase cases[] = {
        {"depth",
         CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_D32_FLOAT, 64, 64, 1, 1, 1, 0,
                                      D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL),
         false, true, 0},
        {"render target",
         CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1, 1, 1, 0,
                                      D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
         true, false, 0},
        {"9-mip UAV",
         CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 256, 256, 1, 9, 1, 0,
                                      D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS),
         false, false, 9},
        {"9-mip UAV array of 6",
         CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 256, 256, 6, 9, 1, 0,
                                      D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS),
         false, false, 0},
        {"plain sampled", CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 16, 16, 1, 1), false, false, 0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool depth = (c.desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0;
        // D3D12 accepts an optimised clear value only for render targets and depth-stencil
        // resources, so it is filled for each case but passed just for the depth one.
        // `GetClearValue` must then be null for the others, including the render target.
        D3D12_CLEAR_VALUE clear{};
        clear.Format = c.desc.Format;
        clear.DepthStencil = {1.0f, 0};
        const auto texture = TestDevice().CreateTexture(c.desc, depth ? &clear : nullptr);
        EXPECT_EQ(texture->HasRenderTargetView(), c.renderTarget);
        EXPECT_EQ(texture->HasDepthStencilView(), c.depthStencil);
        EXPECT_EQ(texture->GetNumUnorderedAccessViews(), c.unorderedAccessViews);
        EXPECT_EQ(texture->GetClearValue() != nullptr, depth);
        // Known to the state tracker from creation.
        EXPECT_TRUE(ResourceStateTracker::GetGlobalResourceState(texture->GetD3D12Resource().Get()).has_value());
    }
}

// The index is a mip level. With 4 levels on an 8x8 texture, 0 to 3 are valid and have distinct
// descriptors, while 4 must throw instead of returning a handle beyond the texture's own.
TEST_F(ResourceViewTest, UnorderedAccessViewsAreLookedUpOnlyForExistingMips)
{
    const auto texture = TestDevice().CreateTexture(CD3DX12_RESOURCE_DESC::Tex2D(
        DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, 4, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS));
    ASSERT_TRUE(texture->IsUAVCompatible());
    EXPECT_NE(texture->GetUnorderedAccessView(3).ptr, texture->GetUnorderedAccessView(0).ptr);
    EXPECT_THROW(texture->GetUnorderedAccessView(4), std::out_of_range);

    // Without the unordered access flag there are no such views, so even level 0 is out of range.
    const auto plain = TestDevice().CreateTexture(CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8));
    EXPECT_THROW(plain->GetUnorderedAccessView(0), std::out_of_range);
}

// A texture object may wrap a null resource. Its description then reads as zero, it has no shader
// resource view, and naming it must work although there is no D3D12 object to carry the name.
TEST_F(ResourceViewTest, TextureOverNoResourceHasNoViewsAndAZeroDescription)
{
    const auto texture = TestDevice().CreateTexture(ComPtr<ID3D12Resource>());
    EXPECT_FALSE(texture->HasShaderResourceView());
    EXPECT_EQ(texture->GetD3D12ResourceDesc().Width, 0u);
    texture->SetName(L"Nothing");
    EXPECT_EQ(texture->GetName(), L"Nothing");
}

// The views share one 1024-byte buffer and start at its beginning. Sizes are element count times
// element size, and the largest use, 5 elements of 192 bytes, takes 960 bytes and still fits.
TEST_F(ResourceViewTest, BufferViewsCoverTheirElements)
{
    const auto resource = CreateBuffer(1024, D3D12_HEAP_TYPE_DEFAULT);
    // The buffer was made outside `TestDevice()`'s buffer calls, so its state is registered by
    // hand before the buffer objects wrap it.
    ResourceStateTracker::AddGlobalResourceState(resource.Get());
    const D3D12_GPU_VIRTUAL_ADDRESS address = resource->GetGPUVirtualAddress();

    // Ten indices take 10 * 2 = 20 bytes as 16-bit values and 10 * 4 = 40 bytes as 32-bit values.
    const struct {
        DXGI_FORMAT format;
        UINT size;
    } indexCases[] = {{DXGI_FORMAT_R16_UINT, 20}, {DXGI_FORMAT_R32_UINT, 40}};
    for (const auto& c : indexCases) {
        const auto indexBuffer = TestDevice().CreateIndexBuffer(resource, 10, c.format);
        const D3D12_INDEX_BUFFER_VIEW view = indexBuffer->GetIndexBufferView();
        EXPECT_EQ(view.SizeInBytes, c.size) << c.format;
        EXPECT_EQ(view.Format, c.format);
        EXPECT_EQ(view.BufferLocation, address);
    }

    const auto vertexBuffer = TestDevice().CreateVertexBuffer(resource, 3, 76);
    // Three vertices of 76 bytes each give 228.
    EXPECT_EQ(vertexBuffer->GetVertexBufferView().SizeInBytes, 228u);
    EXPECT_EQ(vertexBuffer->GetVertexBufferView().StrideInBytes, 76u);
    EXPECT_EQ(vertexBuffer->GetVertexBufferView().BufferLocation, address);

    const auto structured = TestDevice().CreateStructuredBuffer(resource, 5, 192);
    EXPECT_EQ(structured->GetNumElements(), 5u);
    EXPECT_EQ(structured->GetElementSize(), 192u);
    // A structured buffer brings its own counter resource: 4 bytes, one 32-bit value, with
    // unordered access allowed so that shaders can change it. The test did not register this
    // resource, so its known state at the end shows that creation did.
    const auto& counter = structured->GetCounterBuffer();
    ASSERT_NE(counter, nullptr);
    const D3D12_RESOURCE_DESC counterDesc = counter->GetD3D12ResourceDesc();
    EXPECT_EQ(counterDesc.Width, 4u);
    EXPECT_TRUE(counterDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_TRUE(ResourceStateTracker::GetGlobalResourceState(counter->GetD3D12Resource().Get()).has_value());
}

// A view made on its own gives back the resource it was created for. It must hand out a usable
// descriptor handle both for a chosen mip of a real texture and for no resource at all.
TEST_F(ResourceViewTest, StandAloneViewsKeepTheirResources)
{
    const auto texture = TestDevice().CreateTexture(CD3DX12_RESOURCE_DESC::Tex2D(
        DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, 2, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS));
    D3D12_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
    uavDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uavDesc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
    // Level 1 is the last of the texture's two levels, so the view differs from a default one on
    // level 0.
    uavDesc.Texture2D.MipSlice = 1;
    const auto uav = TestDevice().CreateUnorderedAccessView(texture, nullptr, &uavDesc);
    EXPECT_EQ(uav->GetResource(), texture);
    EXPECT_NE(uav->GetDescriptorHandle().ptr, 0u);

    // A null view needs a full description, since there is no resource from which D3D12 could take
    // the format and dimension. Shaders reading through such a descriptor get zeros.
    D3D12_SHADER_RESOURCE_VIEW_DESC nullDesc{};
    nullDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    nullDesc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    // Zero initialisation does not give the default component mapping, so it has to be set
    // explicitly.
    nullDesc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    nullDesc.Texture2D.MipLevels = 1;
    const auto nullView = TestDevice().CreateShaderResourceView(nullptr, &nullDesc);
    EXPECT_EQ(nullView->GetResource(), nullptr);
    EXPECT_NE(nullView->GetDescriptorHandle().ptr, 0u);
}

} // namespace
