// Pure rules of the resource classes: format maps, mip-generation planning,
// shader defaults and render-target bookkeeping.
#include "d3d12/GenerateMipsPSO.h"
#include "d3d12/RenderTarget.h"
#include "d3d12/Shader.h"
#include "d3d12/Texture.h"

#include <gtest/gtest.h>

#include <vector>

// Readable failures of the pass tables.
void PrintTo(const MipGenerationPass& p, std::ostream* out)
{
    *out << "{src " << p.srcMip << ", count " << p.mipCount << ", dim " << p.srcDimension << ", dst " << p.dstWidth
         << "x" << p.dstHeight << "}";
}

namespace {

// One format with the three answers expected for it: whether it is sRGB, its sRGB counterpart and
// the format used for unordered access.
struct FormatCase {
    DXGI_FORMAT format;
    bool isSRGB;
    DXGI_FORMAT srgb;
    DXGI_FORMAT uavCompatible;
};

TEST(TextureFormatTest, SRGBAndUAVCompatibleMaps)
{
    // Formats without an sRGB counterpart, the typeless ones included, map to themselves. For
    // unordered access the 8-bit RGBA and BGRA formats all become R8G8B8A8_UNORM, and the 32-bit
    // depth and typeless formats become R32_FLOAT. Block-compressed formats come back unchanged,
    // so getting a result doesn't mean that the format can be used for unordered access.
    const std::vector<FormatCase> cases = {
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, false, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_R8G8B8A8_UNORM, false, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, true, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_BC1_UNORM, false, DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC1_UNORM},
        {DXGI_FORMAT_BC1_UNORM_SRGB, true, DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC1_UNORM_SRGB},
        {DXGI_FORMAT_BC2_UNORM, false, DXGI_FORMAT_BC2_UNORM_SRGB, DXGI_FORMAT_BC2_UNORM},
        {DXGI_FORMAT_BC2_UNORM_SRGB, true, DXGI_FORMAT_BC2_UNORM_SRGB, DXGI_FORMAT_BC2_UNORM_SRGB},
        {DXGI_FORMAT_BC3_UNORM, false, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_UNORM},
        {DXGI_FORMAT_BC3_UNORM_SRGB, true, DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_UNORM_SRGB},
        {DXGI_FORMAT_B8G8R8A8_UNORM, false, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8X8_UNORM, false, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_TYPELESS, false, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, true, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8X8_TYPELESS, false, DXGI_FORMAT_B8G8R8X8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, true, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_BC7_UNORM, false, DXGI_FORMAT_BC7_UNORM_SRGB, DXGI_FORMAT_BC7_UNORM},
        {DXGI_FORMAT_BC7_UNORM_SRGB, true, DXGI_FORMAT_BC7_UNORM_SRGB, DXGI_FORMAT_BC7_UNORM_SRGB},
        {DXGI_FORMAT_R32_TYPELESS, false, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT},
        {DXGI_FORMAT_D32_FLOAT, false, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT},
        {DXGI_FORMAT_R32_FLOAT, false, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, false, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
    };
    for (const FormatCase& c : cases) {
        // Adds the format's number to a failure, because the three checks alone wouldn't say which
        // row they belong to.
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        EXPECT_EQ(Texture::IsSRGBFormat(c.format), c.isSRGB);
        EXPECT_EQ(Texture::GetSRGBFormat(c.format), c.srgb);
        EXPECT_EQ(Texture::GetUAVCompatibleFormat(c.format), c.uavCompatible);
    }
}

// The size of the top level, the length of the whole chain including that level, and the passes
// expected to fill the rest.
struct PlanCase {
    uint64_t width;
    uint32_t height;
    uint32_t mipLevels;
    std::vector<MipGenerationPass> passes;
};

// A pass lists its source level, how many levels it writes, which source sides are odd (1 for
// width, 2 for height, 3 for both) and the size of its first destination. It goes on while that
// destination halves evenly, with a side of 1 staying 1. 6 x 6 gives 3 x 3, which is odd, so the
// first pass stops after one level and a second reads the 3 x 3 level to make 1 x 1.
TEST(MipPlanTest, PassesWriteWhatHalvesEvenlyUpToFourLevels)
{
    // The number of levels also limits a pass: 3 x 5 could fill 1 x 2 and 1 x 1 in one go, but
    // with two levels in the chain it writes only the first. A chain of one level needs no pass.
    const std::vector<PlanCase> cases = {
        // A 256 x 256 chain: levels 1-4, then 5-8.
        {256, 256, 9, {{0, 4, 0, 128, 128}, {4, 4, 0, 8, 8}}},
        // A 3 x 5 source: odd both ways, destination 1 x 2, two levels before clamping to one.
        {3, 5, 2, {{0, 1, 3, 1, 2}}},
        {3, 5, 3, {{0, 2, 3, 1, 2}}},
        // 6 x 6: 3 x 3 halves once evenly, then an odd source.
        {6, 6, 3, {{0, 1, 0, 3, 3}, {1, 1, 3, 1, 1}}},
        // A strip keeps halving along its long side.
        {16, 1, 5, {{0, 4, 2, 8, 1}}},
        {1, 2, 2, {{0, 1, 1, 1, 1}}},
        // Odd only in the first source level: both levels in one pass.
        {5, 4, 3, {{0, 2, 1, 2, 2}}},
        {64, 64, 1, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.mipLevels << " levels");
        EXPECT_EQ(PlanMipGeneration(c.width, c.height, c.mipLevels), c.passes);
    }
}

TEST(RenderTargetTest, AttachingNullClearsTheSlotAndKeepsTheSize)
{
    RenderTarget renderTarget;
    // Attaching null to a slot that was empty all along has to work and must not change the size,
    // which stays 0 while no texture is attached.
    renderTarget.AttachTexture(AttachmentPoint::Color3, nullptr);
    EXPECT_EQ(renderTarget.GetTexture(AttachmentPoint::Color3), nullptr);
    EXPECT_EQ(renderTarget.GetSize().width, 0u);
    // There is a fixed entry for each attachment point, eight colours and one depth-stencil,
    // whether or not a texture is attached.
    EXPECT_EQ(renderTarget.GetTextures().size(), 9u);
}

// Checks the state a new pixel shader carries before anyone changes it. Code that builds a
// pipeline without setting these fields depends on these values.
TEST(ShaderTest, PixelShaderStartsWithOpaqueDepthTestedState)
{
    // The first argument is null and no bytecode is supplied, so the defaults have to come from
    // the constructor alone. Leaving out the last argument means that there is a pixel stage.
    const PixelShader shader(nullptr, "main", "Test_PS.cso");
    EXPECT_EQ(shader.GetType(), ShaderType::Pixel);
    EXPECT_FALSE(shader.HasNoPixelStage());
    EXPECT_TRUE(shader.renderTargetFormats.empty());

    EXPECT_FALSE(shader.blendDesc.AlphaToCoverageEnable);
    // With independent blending on, D3D12 reads the settings of each render target separately
    // instead of using the first for all of them. That is why the loop checks the whole array.
    EXPECT_TRUE(shader.blendDesc.IndependentBlendEnable);
    for (const auto& target : shader.blendDesc.RenderTarget) {
        EXPECT_FALSE(target.BlendEnable);
        EXPECT_FALSE(target.LogicOpEnable);
        // One times the source plus zero times the destination: the new colour simply replaces the
        // old one, even with blending switched on.
        EXPECT_EQ(target.SrcBlend, D3D12_BLEND_ONE);
        EXPECT_EQ(target.DestBlend, D3D12_BLEND_ZERO);
        EXPECT_EQ(target.BlendOp, D3D12_BLEND_OP_ADD);
        EXPECT_EQ(target.SrcBlendAlpha, D3D12_BLEND_ONE);
        EXPECT_EQ(target.DestBlendAlpha, D3D12_BLEND_ZERO);
        EXPECT_EQ(target.BlendOpAlpha, D3D12_BLEND_OP_ADD);
        EXPECT_EQ(target.LogicOp, D3D12_LOGIC_OP_NOOP);
        EXPECT_EQ(target.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);
    }

    const D3D12_RASTERIZER_DESC& raster = shader.rasterizerDesc;
    EXPECT_EQ(raster.FillMode, D3D12_FILL_MODE_SOLID);
    EXPECT_EQ(raster.CullMode, D3D12_CULL_MODE_BACK);
    // Front faces are clockwise, so with back-face culling, triangles that appear
    // counter-clockwise on screen are dropped.
    EXPECT_FALSE(raster.FrontCounterClockwise);
    EXPECT_EQ(raster.DepthBias, 0);
    EXPECT_TRUE(raster.DepthClipEnable);
    EXPECT_FALSE(raster.MultisampleEnable);
    EXPECT_EQ(raster.ForcedSampleCount, 0u);
    EXPECT_EQ(raster.ConservativeRaster, D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF);

    const D3D12_DEPTH_STENCIL_DESC& depth = shader.depthStencilDesc;
    EXPECT_TRUE(depth.DepthEnable);
    EXPECT_EQ(depth.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL);
    // Equal depth passes, unlike D3D12's own default of LESS, so the same geometry can be drawn
    // again over its own depth values.
    EXPECT_EQ(depth.DepthFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_FALSE(depth.StencilEnable);
    // Stencilling is off, but both faces are still set to operations that keep the stored value
    // and always pass, so turning it on alone changes nothing.
    for (const auto& face : {depth.FrontFace, depth.BackFace}) {
        EXPECT_EQ(face.StencilFailOp, D3D12_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilDepthFailOp, D3D12_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilPassOp, D3D12_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    }
}

TEST(ShaderTest, FormatSettersFillColourSlotsAndTheDepthSlot)
{
    // The last argument marks the shader as having no pixel stage. The formats can still be set on
    // it, because a pipeline needs them either way.
    PixelShader shader(nullptr, "main", "Test_PS.cso", true);
    D3D12_RT_FORMAT_ARRAY formats{};
    formats.NumRenderTargets = 2;
    formats.RTFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    formats.RTFormats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
    formats.RTFormats[2] = DXGI_FORMAT_R32_FLOAT; // beyond the count: ignored
    shader.SetRenderTargetFormats(formats);
    shader.SetDepthStencilFormat(DXGI_FORMAT_D32_FLOAT);
    EXPECT_TRUE(shader.HasNoPixelStage());
    // Two colour formats and one depth format make three entries. The third array element lies
    // beyond NumRenderTargets and must not be taken over.
    EXPECT_EQ(shader.renderTargetFormats.size(), 3u);
    EXPECT_EQ(shader.renderTargetFormats.at(1), DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The depth format shares the map with the colours and sits at key 8, right after the possible
    // colour slots 0 to 7.
    EXPECT_EQ(shader.renderTargetFormats.at(8), DXGI_FORMAT_D32_FLOAT);
}

TEST(ShaderTest, VertexTopologyMapsToPipelineTopologyTypes)
{
    VertexShader shader(nullptr, "main", "Test_VS.cso");
    // The default is triangles, before the field has been set.
    EXPECT_EQ(shader.GetD3D12PrimitiveTopologyType(), D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    const std::pair<uint32_t, D3D12_PRIMITIVE_TOPOLOGY_TYPE> cases[] = {
        {0, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},
        {1, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT},
        {2, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {7, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
    };
    for (const auto& [value, expected] : cases) {
        shader.primitiveTopologyType = value;
        EXPECT_EQ(shader.GetD3D12PrimitiveTopologyType(), expected) << value;
    }
}

TEST(ShaderTest, InputLayoutOwnsItsSemanticNames)
{
    VertexShader shader(nullptr, "main", "Test_VS.cso");
    {
        // The names live in local strings, which are gone when this block ends. A layout that
        // merely kept the pointers would then refer to freed memory.
        std::string position = "POSITION";
        std::string texcoord = "TEXCOORD";
        const D3D12_INPUT_ELEMENT_DESC elements[] = {
            {position.c_str(), 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {texcoord.c_str(), 1, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        };
        shader.SetInputLayout({elements, 2});
        // Overwrites the name with text of the same length, eight characters, so it reuses the
        // string's existing storage. A pointer kept by the shader would show the X's.
        position.assign("XXXXXXXX");
    }
    // Read only after the block has ended, so both the element array and the names must be copies
    // held by the shader.
    const D3D12_INPUT_LAYOUT_DESC layout = shader.GetInputLayout();
    ASSERT_EQ(layout.NumElements, 2u);
    EXPECT_STREQ(layout.pInputElementDescs[0].SemanticName, "POSITION");
    EXPECT_STREQ(layout.pInputElementDescs[1].SemanticName, "TEXCOORD");
    // The other fields have to survive the copy as well. Texture coordinates start at byte 12,
    // after a position of three 4-byte floats.
    EXPECT_EQ(layout.pInputElementDescs[1].AlignedByteOffset, 12u);
}

} // namespace
