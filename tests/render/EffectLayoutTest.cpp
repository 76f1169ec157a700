// The contract between the effects and their shaders, table by table: root parameters,
// constant layouts, initial dirty bits, and the draws planned for an instance group.

#include "../d3d12/FrameworkTestDevice.h"
#include "SceneRenderSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/IndexBuffer.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "render/EffectInstancedPSO.h"
#include "render/EffectPSO.h"
#include "render/EffectShadowInstancedPSO.h"
#include "render/EffectShadowPSO.h"
#include "render/InstancedDraws.h"
#include "scene/ShadowManager.h"

#include <cstddef>
#include <functional>

using namespace DirectX;

namespace {
// One root parameter as the tables of the effects give it.
struct Param {
    D3D12_ROOT_PARAMETER_TYPE type;
    UINT reg;
    UINT space;
    D3D12_SHADER_VISIBILITY visibility;
    // Rows for CBVs and SRVs carry 0 here, and the root signature test does not compare the count
    // for them.
    UINT count; // constants, or descriptors of a table's one range
};

// Short names keep a table row on one line, read as type, register, space, visibility, count.
constexpr auto CBV = D3D12_ROOT_PARAMETER_TYPE_CBV;
constexpr auto SRV = D3D12_ROOT_PARAMETER_TYPE_SRV;
constexpr auto Constants = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
constexpr auto Table = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
constexpr auto VS = D3D12_SHADER_VISIBILITY_VERTEX;
constexpr auto PS = D3D12_SHADER_VISIBILITY_PIXEL;
constexpr auto All = D3D12_SHADER_VISIBILITY_ALL;
constexpr auto Rgba = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr auto D32 = DXGI_FORMAT_D32_FLOAT;

// The position in the list is the root parameter index, and the test compares by position, so a
// row inserted in the middle shifts every row behind it. The constant counts are 32-bit values: 3
// make 12 bytes and 6 make 24, the sizes that LayoutsAreByteExact requires of LightCounts and
// FogProperties.
const std::vector<Param> LitParams = {
    {CBV, 0, 0, VS, 0}, {CBV, 0, 1, PS, 0}, {Constants, 1, 0, PS, 3}, {Constants, 2, 0, PS, 6}, {CBV, 3, 0, VS, 0},
    {SRV, 0, 0, PS, 0}, {SRV, 1, 0, PS, 0}, {SRV, 2, 0, PS, 0},       {Table, 3, 0, PS, 11},
};
// Two vertex-stage rows in space 1 take indices 1 and 2. That moves the pixel-stage CBV from index
// 1 in LitParams to 3, and the constants from 2 and 3 to 4 and 5. There is no row for b3, and b0
// is visible to all stages instead of the vertex stage alone.
const std::vector<Param> InstancedParams = {
    {CBV, 0, 0, All, 0},      {Table, 0, 1, VS, 1}, {SRV, 1, 1, VS, 0}, {CBV, 0, 1, PS, 0}, {Constants, 1, 0, PS, 3},
    {Constants, 2, 0, PS, 6}, {SRV, 0, 0, PS, 0},   {SRV, 1, 0, PS, 0}, {SRV, 2, 0, PS, 0}, {Table, 3, 0, PS, 11},
};
// InstancedParams with b3 inserted at index 6: the three SRVs start at 7 instead of 6 and the last
// table moves from 9 to 10, so the two layouts need separate indices when binding.
const std::vector<Param> AnimInstancedParams = {
    {CBV, 0, 0, All, 0},      {Table, 0, 1, VS, 1},     {SRV, 1, 1, VS, 0},    {CBV, 0, 1, PS, 0},
    {Constants, 1, 0, PS, 3}, {Constants, 2, 0, PS, 6}, {CBV, 3, 0, All, 0},   {SRV, 0, 0, PS, 0},
    {SRV, 1, 0, PS, 0},       {SRV, 2, 0, PS, 0},       {Table, 3, 0, PS, 11},
};
// The shadow layouts have no row visible to the pixel stage alone, and their b3 row comes last.
const std::vector<Param> ShadowParams = {{CBV, 0, 0, VS, 0}, {CBV, 3, 0, VS, 0}};
const std::vector<Param> ShadowInstancedParams = {{CBV, 0, 0, All, 0}, {Table, 0, 1, VS, 1}, {SRV, 1, 1, VS, 0}};
const std::vector<Param> AnimShadowInstancedParams = {
    {CBV, 0, 0, All, 0}, {Table, 0, 1, VS, 1}, {SRV, 1, 1, VS, 0}, {CBV, 3, 0, All, 0}};

// One row of the root signature test. The params pointer refers to the tables at namespace scope,
// which outlive the cases.
struct EffectCase {
    const char* name;
    // Builds a temporary effect and hands back only its signature, which the shared pointer keeps
    // alive after the effect is gone. The lit effects ignore the shadow manager.
    std::function<std::shared_ptr<RootSignature>(std::shared_ptr<Device>, std::shared_ptr<ShadowManager>)> make;
    const std::vector<Param>* params;
    // Compared as a plain number with the D3D12 root signature flags. The shadow cases' 0x3D is
    // 0x1D plus 0x20, the flag that denies the pixel stage access to root arguments.
    UINT flags;
    UINT samplers;
    std::string rootSignatureName;
};

// Adds nothing to the scene fixture; the separate name groups these tests, which use its device
// and its open command list.
class EffectLayoutTest : public SceneRenderTest {};

TEST_F(EffectLayoutTest, RootSignaturesMatchTheRegisterMap)
{
    // Stays empty for this test, so the shadow effects are built here without a shadow camera.
    auto shadows = std::make_shared<ShadowManager>();
    const std::vector<EffectCase> cases = {
        {"EffectPSO", [](auto d, auto) { return EffectPSO(d, true, false).GetRootSignature(); }, &LitParams, 0x1D, 2,
         "RootSignForLighting2_PS.cso"},
        {"EffectAnimPSO", [](auto d, auto) { return EffectAnimPSO(d, true, false).GetRootSignature(); }, &LitParams,
         0x1D, 2, "RootSignForLighting2_PS.cso"},
        {"EffectInstancedPSO", [](auto d, auto) { return EffectInstancedPSO(d, Rgba, D32).GetRootSignature(); },
         &InstancedParams, 0x1D, 2, "RootSignForBaseInstanced_PS.cso"},
        {"EffectAnimInstancedPSO", [](auto d, auto) { return EffectAnimInstancedPSO(d, Rgba, D32).GetRootSignature(); },
         &AnimInstancedParams, 0x1D, 2, "RootSignForBaseInstanced_PS.cso"},
        {"EffectShadowPSO", [](auto d, auto s) { return EffectShadowPSO(d, s).GetRootSignature(); }, &ShadowParams,
         0x3D, 0, "RootSignForBasicShadow"},
        {"EffectShadowAnimPSO", [](auto d, auto s) { return EffectShadowAnimPSO(d, s).GetRootSignature(); },
         &ShadowParams, 0x3D, 0, "RootSignForBasicShadow"},
        {"EffectShadowInstancedPSO", [](auto d, auto s) { return EffectShadowInstancedPSO(d, s).GetRootSignature(); },
         &ShadowInstancedParams, 0x3D, 0, "RootSignForBaseInstancedShadow_VS.cso"},
        {"EffectAnimShadowInstancedPSO",
         [](auto d, auto s) { return EffectAnimShadowInstancedPSO(d, s).GetRootSignature(); },
         &AnimShadowInstancedParams, 0x3D, 0, "RootSignForBaseInstancedShadowAnim_VS.cso"},
    };
    for (const EffectCase& effectCase : cases) {
        SCOPED_TRACE(effectCase.name);
        // Held in a local because desc below is a reference into the signature object.
        const std::shared_ptr<RootSignature> signature = effectCase.make(SharedDevice(), shadows);
        const D3D12_ROOT_SIGNATURE_DESC1& desc = signature->GetRootSignatureDesc().Desc_1_1;
        EXPECT_EQ(signature->GetRootSignatureDesc().Version, D3D_ROOT_SIGNATURE_VERSION_1_1);
        EXPECT_EQ(signature->GetName(), effectCase.rootSignatureName);
        EXPECT_EQ(static_cast<UINT>(desc.Flags), effectCase.flags);
        EXPECT_EQ(desc.NumStaticSamplers, effectCase.samplers);
        // An assertion, not an expectation: the loop indexes the expected table with the actual
        // parameter count and would run past its end if the sizes differed.
        ASSERT_EQ(desc.NumParameters, effectCase.params->size());
        for (UINT i = 0; i < desc.NumParameters; ++i) {
            SCOPED_TRACE(i);
            const D3D12_ROOT_PARAMETER1& actual = desc.pParameters[i];
            const Param& expected = (*effectCase.params)[i];
            EXPECT_EQ(actual.ParameterType, expected.type);
            EXPECT_EQ(actual.ShaderVisibility, expected.visibility);
            // The parameter description is a union, so the actual type decides which member may be
            // read. If the type itself is wrong, the expectation above has already reported it.
            switch (actual.ParameterType) {
            case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
                // Only range 0 is compared, so a second range has to stop the test instead of
                // passing unseen.
                ASSERT_EQ(actual.DescriptorTable.NumDescriptorRanges, 1u);
                EXPECT_EQ(actual.DescriptorTable.pDescriptorRanges[0].BaseShaderRegister, expected.reg);
                EXPECT_EQ(actual.DescriptorTable.pDescriptorRanges[0].RegisterSpace, expected.space);
                EXPECT_EQ(actual.DescriptorTable.pDescriptorRanges[0].NumDescriptors, expected.count);
                break;
            case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
                EXPECT_EQ(actual.Constants.ShaderRegister, expected.reg);
                EXPECT_EQ(actual.Constants.RegisterSpace, expected.space);
                EXPECT_EQ(actual.Constants.Num32BitValues, expected.count);
                break;
            // Root CBVs and SRVs share the Descriptor member, which has no count to compare.
            default:
                EXPECT_EQ(actual.Descriptor.ShaderRegister, expected.reg);
                EXPECT_EQ(actual.Descriptor.RegisterSpace, expected.space);
                EXPECT_EQ(actual.Descriptor.Flags, D3D12_ROOT_DESCRIPTOR_FLAG_NONE);
            }
        }
        // The shadow cases expect no samplers, so this guard keeps them away from the sampler
        // array.
        if (effectCase.samplers == 2) {
            EXPECT_EQ(desc.pStaticSamplers[0].Filter, D3D12_FILTER_ANISOTROPIC);
            EXPECT_EQ(desc.pStaticSamplers[0].AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
            EXPECT_EQ(desc.pStaticSamplers[1].ShaderRegister, 1u);
            EXPECT_EQ(desc.pStaticSamplers[1].Filter, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
            EXPECT_EQ(desc.pStaticSamplers[1].BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK);
        }
    }
}

TEST_F(EffectLayoutTest, PixelShadersAndStatesFollowTheFlagsAndTheShadowCamera)
{
    struct Case {
        bool lighting, decal;
        const char* file;
        D3D12_CULL_MODE cull;
    };
    // A decal swaps the pixel shader and turns culling off, while dropping the lighting changes
    // only the shader and keeps back-face culling.
    for (const Case& c : {Case{true, false, "Lighting2_PS.cso", D3D12_CULL_MODE_BACK},
                          Case{true, true, "Decal_PS.cso", D3D12_CULL_MODE_NONE},
                          Case{false, false, "Unlit_PS.cso", D3D12_CULL_MODE_BACK}}) {
        EffectPSO effect(SharedDevice(), c.lighting, c.decal);
        EXPECT_EQ(effect.GetPixelShader()->GetShaderFile(), c.file);
        EXPECT_EQ(effect.GetPixelShader()->rasterizerDesc.CullMode, c.cull);
    }

    // A shadow effect takes its bias from the first shadow camera, or the defaults without one.
    auto shadows = std::make_shared<ShadowManager>();
    // The manager still has no camera at this point, which makes this the check of the default. It
    // has to come before AddShadowCamera below.
    EXPECT_EQ(EffectShadowPSO(SharedDevice(), shadows).GetPixelShader()->rasterizerDesc.DepthBias, 100000);
    ShadowProps props;
    // Differs from the default of 100000, so falling back to the default would fail the check.
    props.depthBias = 1234;
    props.slopeScaledDepthBias = 2.5f;
    shadows->AddShadowCamera(
        std::make_shared<ShadowCameraNode>("sun", XMMatrixIdentity(), std::weak_ptr<SceneNode>(), props));
    // Constructed after the camera was added, so its bias is already available to the constructor.
    EffectShadowInstancedPSO biased(SharedDevice(), shadows);
    EXPECT_EQ(biased.GetPixelShader()->rasterizerDesc.DepthBias, 1234);
    EXPECT_FLOAT_EQ(biased.GetPixelShader()->rasterizerDesc.SlopeScaledDepthBias, 2.5f);
    // The shadow effect still has a pixel shader object, because the rasterizer state is read
    // through it, but that object reports that no pixel stage runs.
    EXPECT_TRUE(biased.GetPixelShader()->HasNoPixelStage());
}

TEST_F(EffectLayoutTest, InstancedLitPipelinesDrawInTheFormatsTheyAreGiven)
{
    // Formats other than the defaults, so that a constant in the effect would show.
    const DXGI_FORMAT color = DXGI_FORMAT_B8G8R8A8_UNORM;
    const DXGI_FORMAT depth = DXGI_FORMAT_D16_UNORM;
    // The list holds its own shared pointers, so the pipelines survive the temporary effects that
    // made them.
    for (const std::shared_ptr<GraphicsPipelineState>& pipeline :
         {EffectInstancedPSO(SharedDevice(), color, depth).GetPipelineState(),
          EffectAnimInstancedPSO(SharedDevice(), color, depth).GetPipelineState()}) {
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = pipeline->BuildDesc();
        EXPECT_EQ(desc.NumRenderTargets, 1u);
        EXPECT_EQ(desc.RTVFormats[0], color);
        EXPECT_EQ(desc.DSVFormat, depth);
    }
}

// Reads the flags of freshly built effects, before anything has been set or applied. In bit
// positions, 0x1F is bits 0 to 4, 0x1BF is bits 0 to 5 plus 7 and 8, and 0x1B is bits 0, 1, 3 and
// 4. Each skinned effect must start with the same bits as its static counterpart.
TEST_F(EffectLayoutTest, InitialDirtyBits)
{
    auto shadows = std::make_shared<ShadowManager>();
    EXPECT_EQ(EffectPSO(SharedDevice(), true, false).GetDirtyFlags(), 0x1Fu);
    EXPECT_EQ(EffectAnimPSO(SharedDevice(), true, false).GetDirtyFlags(), 0x1Fu);
    EXPECT_EQ(EffectInstancedPSO(SharedDevice(), Rgba, D32).GetDirtyFlags(), 0x1BFu);
    EXPECT_EQ(EffectAnimInstancedPSO(SharedDevice(), Rgba, D32).GetDirtyFlags(), 0x1BFu);
    EXPECT_EQ(EffectShadowPSO(SharedDevice(), shadows).GetDirtyFlags(), 0x01u);
    EXPECT_EQ(EffectShadowAnimPSO(SharedDevice(), shadows).GetDirtyFlags(), 0x01u);
    EXPECT_EQ(EffectShadowInstancedPSO(SharedDevice(), shadows).GetDirtyFlags(), 0x1Bu);
    EXPECT_EQ(EffectAnimShadowInstancedPSO(SharedDevice(), shadows).GetDirtyFlags(), 0x1Bu);
}

// The shaders read these structures as raw bytes, so a reordered or resized member would compile
// and still feed them wrong values. No device is needed, hence TEST and not TEST_F.
TEST(EffectConstantsTest, LayoutsAreByteExact)
{
    struct Offset {
        const char* field;
        size_t actual, expected;
    };
    // A 4x4 float matrix takes 64 bytes, so LitMatricesCB at 320 has room for five, with
    // ShadowTransform as the fifth at 4 * 64 = 256. LitPassDataCB is the 416 bytes of PassDataCB
    // plus one matrix, 480. BoneTransforms at 0x3000 = 12288 bytes holds 192 matrices: 96 bones
    // and their 96 inverse transposes.
    const Offset offsets[] = {
        {"LitMatricesCB size", sizeof(effect::LitMatricesCB), 320},
        {"LitMatricesCB.ShadowTransform", offsetof(effect::LitMatricesCB, ShadowTransform), 256},
        {"ShadowMatricesCB size", sizeof(effect::ShadowMatricesCB), 256},
        {"ShadowMatricesCB.WorldViewProjection", offsetof(effect::ShadowMatricesCB, WorldViewProjection), 192},
        {"PassDataCB size", sizeof(effect::PassDataCB), 416},
        {"PassDataCB.RenderTargetSize", offsetof(effect::PassDataCB, RenderTargetSize), 384},
        {"PassDataCB.InvRenderTargetSize", offsetof(effect::PassDataCB, InvRenderTargetSize), 392},
        {"PassDataCB.NearZ", offsetof(effect::PassDataCB, NearZ), 400},
        {"PassDataCB.FarZ", offsetof(effect::PassDataCB, FarZ), 404},
        {"PassDataCB.TotalTime", offsetof(effect::PassDataCB, TotalTime), 408},
        {"PassDataCB.DeltaTime", offsetof(effect::PassDataCB, DeltaTime), 412},
        {"LitPassDataCB size", sizeof(effect::LitPassDataCB), 480},
        {"LitPassDataCB.ShadowTransform", offsetof(effect::LitPassDataCB, ShadowTransform), 416},
        {"BoneTransforms size", sizeof(effect::BoneTransforms), 0x3000},
        {"FogProperties size", sizeof(effect::FogProperties), 24},
        {"FogProperties.FogStart", offsetof(effect::FogProperties, FogStart), 16},
        {"LightCounts size", sizeof(effect::LightCounts), 12},
        {"MaterialProperties size", sizeof(MaterialProperties), 112},
    };
    // Expectations let one run list every field that moved, not just the first.
    for (const Offset& offset : offsets)
        EXPECT_EQ(offset.actual, offset.expected) << offset.field;
}

TEST(EffectConstantsTest, StaticAndSkinnedWorldDifferByATranspose)
{
    effect::EffectMatrices matrices;
    // DirectXMath uses row vectors, so the translation starts out in the last row: _41, _42, _43.
    XMStoreFloat4x4(&matrices.World, XMMatrixTranslation(1, 2, 3));
    XMStoreFloat4x4(&matrices.View, XMMatrixTranslation(0, 0, 5));
    // The flag decides whether World is stored transposed: true for static meshes, false for
    // skinned ones.
    const effect::LitMatricesCB staticCB = effect::ComputeLitMatrices(matrices, true);
    const effect::LitMatricesCB skinnedCB = effect::ComputeLitMatrices(matrices, false);
    EXPECT_FLOAT_EQ(staticCB.World._14, 1.0f) << "Worldᵀ: translation in the last column";
    EXPECT_FLOAT_EQ(skinnedCB.World._41, 1.0f) << "World: translation in the last row";
    // The z translations add up, 3 from World and 5 from View. The sum is found in the last row,
    // so WorldView stays untransposed even where World is transposed.
    EXPECT_FLOAT_EQ(staticCB.WorldView._43, 8.0f) << "World x View, world first";

    // More than 96 bones are clamped, and the inverse transposes follow the bones.
    std::vector<XMFLOAT4X4> bones(120);
    for (auto& bone : bones)
        XMStoreFloat4x4(&bone, XMMatrixScaling(2, 2, 2));
    effect::BoneTransforms transforms;
    transforms.Set(bones);
    // Index 95 is the last bone kept of the 120. Its inverse transpose lies 96 entries further on,
    // at 191, the last matrix of the structure; a scale of 2 inverts to 0.5.
    EXPECT_FLOAT_EQ(transforms.matrices[95]._11, 2.0f);
    EXPECT_FLOAT_EQ(transforms.matrices[96 + 95]._11, 0.5f);
}

TEST_F(EffectLayoutTest, AnInstanceGroupRecordsOneInstancedDrawPerMesh)
{
    // A registry of its own, separate from the scene's mesh manager, so the plan sees only the
    // nodes added here.
    MeshManager registry;
    registry.SetDevice(SharedDevice());
    const auto mesh = Upload(BoxData({0, 0, 0}, {1, 1, 1}), ColorMaterial({1, 1, 1}));
    auto glass = ColorMaterial({1, 1, 1});
    MaterialProperties properties;
    // The reduced opacity is what sorts this mesh into the transparent selection.
    properties.Opacity = 0.5f;
    glass->SetMaterialProperties(properties);
    const auto glassMesh = Upload(BoxData({0, 0, 0}, {1, 1, 1}), glass);
    std::vector<std::shared_ptr<MeshNode>> nodes;
    for (int i = 0; i < 3; ++i) {
        // All three nodes share a name, and the plan gathers them into a single group called
        // crate.
        auto node = std::make_shared<MeshNode>("crate", XMMatrixTranslation(float(i), 0, 0));
        node->AddMesh(mesh);
        node->AddMesh(glassMesh);
        nodes.push_back(node);
        registry.AddNode(node);
    }
    // Added and removed again to leave behind at most a group with no members, which the plan must
    // skip.
    auto lonely = std::make_shared<MeshNode>("empty", XMMatrixIdentity());
    registry.AddNode(lonely);
    registry.RemoveNode(lonely);
    // Filled in by hand, as no culling runs in this test. The plan depends on this list and not
    // just on the nodes: clearing it at the end gives an empty plan although the nodes are still
    // registered.
    registry.GetVisibleList("crate") = {VisibleInstance{0}, VisibleInstance{1}, VisibleInstance{2}};

    const std::vector<InstanceGroupDraw> lit = PlanInstanceDraws(registry, MeshSelection::Opaque);
    ASSERT_EQ(lit.size(), 1u) << "a group without members records nothing";
    EXPECT_EQ(lit[0].name, "crate");
    ASSERT_EQ(lit[0].meshes.size(), 1u) << "the lit pass leaves the transparent mesh out";
    // Indexed, with 6 faces * 6 indices = 36 and 3 instances. The extra parentheses keep the
    // preprocessor from splitting the braces at their commas.
    EXPECT_EQ(lit[0].meshes[0].draw, (effect::MeshDraw{true, 36, 3, 0, 0, 0}));
    EXPECT_EQ(PlanInstanceDraws(registry, MeshSelection::All)[0].meshes.size(), 2u) << "the shadow pass draws both";
    const std::vector<InstanceGroupDraw> blended = PlanInstanceDraws(registry, MeshSelection::Transparent);
    ASSERT_EQ(blended.size(), 1u);
    ASSERT_EQ(blended[0].meshes.size(), 1u) << "the transparent pass draws only the glass";
    // Compares pointers, so it must be this very mesh and not just one with equal geometry.
    EXPECT_EQ(blended[0].meshes[0].mesh, glassMesh);

    registry.GetVisibleList("crate").clear();
    EXPECT_TRUE(PlanInstanceDraws(registry, MeshSelection::Opaque).empty()) << "nothing visible, nothing drawn";
}

TEST_F(EffectLayoutTest, MeshDrawsFollowTheirGeometry)
{
    MeshData vertices = BoxData({0, 0, 0}, {1, 1, 1});
    // Upload creates no index buffer for empty indices, so the draw falls back to counting
    // vertices: 6 faces * 4 corners = 24.
    vertices.indices.clear();
    const auto unindexed = Upload(vertices, nullptr);
    EXPECT_EQ(effect::PlanMeshDraw(*unindexed, 1), (effect::MeshDraw{false, 24, 1, 0, 0, 0}));
    Mesh empty;
    // A mesh without any buffers gives no draw at all, rather than a draw of zero vertices.
    EXPECT_FALSE(effect::PlanMeshDraw(empty, 1).has_value());
}
} // namespace
