/*
 * Records the lit draws of instanced mesh groups, for static meshes in the base class and skinned
 * ones in the derived class. Setters store state and mark dirty bits; RecordPass then binds a
 * pipeline, uploads the marked constants, hands the groups to DrawGroups and clears the bits. The
 * opaque and blending pipelines share one root signature, so root arguments written by one pass
 * still hold for the next while that signature stays bound. The skinned class reuses this path and
 * differs in its vertex shader, its registry and a bone buffer filled per group.
 */
#include "render/EffectInstancedPSO.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "d3d12/ShaderResourceView.h"
#include "scene/LightManager.h"
#include "scene/ShadowManager.h"

#include <d3dx12.h>

using namespace DirectX;
using effect::Store;

namespace {
// Vertices arrive through an input layout, which a root signature must allow explicitly. The
// pipelines have only vertex and pixel stages, so the other three are denied access.
const D3D12_ROOT_SIGNATURE_FLAGS LitRootSignatureFlags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;
constexpr char PixelShaderFile[] = "BaseInstanced_PS.cso";

// Only the indices that differ from the defaults are written; perPassData to fogProperties keep 0
// to 5. numParameters must stay one above the highest index, because CreateRootSignature sizes its
// array with it: textures at 10 gives 11.
EffectInstancedPSO::RootIndices SkinnedRoots()
{
    EffectInstancedPSO::RootIndices roots;
    roots.skinnedData = 6;
    roots.pointLights = 7;
    roots.spotLights = 8;
    roots.directionalLights = 9;
    roots.textures = 10;
    roots.numParameters = 11;
    return roots;
}

// Places each parameter at its index in roots and ties it to a shader register. Register spaces
// keep equal numbers apart: pass data is b0 in space 0 and the material b0 in space 1, while point
// lights are t0 in space 0 and the instance table t0 in space 1. The static layout costs 23 of the
// 64 DWORDs Direct3D 12 allows, the skinned one 25.
std::shared_ptr<RootSignature> CreateRootSignature(Device& device, const EffectInstancedPSO::RootIndices& roots)
{
    const CD3DX12_DESCRIPTOR_RANGE1 instances(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 1,
                                              D3D12_DESCRIPTOR_RANGE_FLAG_NONE);
    // The textures start at t3 because t0 to t2 of the same space hold the three light arrays.
    const CD3DX12_DESCRIPTOR_RANGE1 textures(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, effect::NumTextureSlots, 3, 0,
                                             D3D12_DESCRIPTOR_RANGE_FLAG_NONE);
    constexpr auto none = D3D12_ROOT_DESCRIPTOR_FLAG_NONE;
    std::vector<CD3DX12_ROOT_PARAMETER1> parameters(roots.numParameters);
    parameters[roots.perPassData].InitAsConstantBufferView(0, 0, none, D3D12_SHADER_VISIBILITY_ALL);
    parameters[roots.instanceData].InitAsDescriptorTable(1, &instances, D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[roots.instanceIndexData].InitAsShaderResourceView(1, 1, none, D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[roots.materialCB].InitAsConstantBufferView(0, 1, none, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[roots.lightProperties].InitAsConstants(3, 1, 0, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[roots.fogProperties].InitAsConstants(6, 2, 0, D3D12_SHADER_VISIBILITY_PIXEL);
    // UINT32_MAX marks the parameter as absent. Without this test the static effect would index
    // far outside the vector.
    if (roots.skinnedData != UINT32_MAX)
        parameters[roots.skinnedData].InitAsConstantBufferView(3, 0, none, D3D12_SHADER_VISIBILITY_ALL);
    parameters[roots.pointLights].InitAsShaderResourceView(0, 0, none, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[roots.spotLights].InitAsShaderResourceView(1, 0, none, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[roots.directionalLights].InitAsShaderResourceView(2, 0, none, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[roots.textures].InitAsDescriptorTable(1, &textures, D3D12_SHADER_VISIBILITY_PIXEL);

    // The description only points at the samplers, the parameters and their descriptor ranges, so
    // these locals must live until CreateRootSignature has been called.
    const auto samplers = effect::LitStaticSamplers();
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(roots.numParameters, parameters.data(), static_cast<UINT>(samplers.size()), samplers.data(),
                  LitRootSignatureFlags);
    return device.CreateRootSignature(std::string("RootSignFor") + PixelShaderFile, desc);
}
} // namespace

EffectInstancedPSO::EffectInstancedPSO(std::shared_ptr<Device> device, DXGI_FORMAT renderTargetFormat,
                                       DXGI_FORMAT depthFormat)
    : EffectInstancedPSO(std::move(device), "BaseInstanced_VS.cso", false, renderTargetFormat, depthFormat)
{}

// Shared by both effects. The root indices are chosen in the initialiser list because the root
// signature is built from them, and the pipelines in turn need that signature.
EffectInstancedPSO::EffectInstancedPSO(std::shared_ptr<Device> effectDevice, const std::string& vertexShaderFile,
                                       bool skinned, DXGI_FORMAT renderTargetFormat, DXGI_FORMAT depthFormat)
    : device(std::move(effectDevice))
    , roots(skinned ? SkinnedRoots() : RootIndices{})
    , view(Store(XMMatrixIdentity()))
    , projection(Store(XMMatrixIdentity()))
{
    vertexShader = effect::LoadVertexShader(vertexShaderFile);
    pixelShader = effect::LoadPixelShader(PixelShaderFile);
    // The target formats have to be set before either pipeline is made: the opaque one is created
    // from this shader object, and BlendingPixelShader takes its targets and rasteriser state from
    // it.
    pixelShader->renderTargetFormats[0] = renderTargetFormat;
    pixelShader->SetDepthStencilFormat(depthFormat);
    rootSignature = CreateRootSignature(*device, roots);
    pipelineState = device->CreateGraphicsPipelineState(std::string("PSOFor") + PixelShaderFile, rootSignature,
                                                        vertexShader, pixelShader);
    transparentPipelineState = device->CreateGraphicsPipelineState(
        std::string("PSOFor") + effect::TransparentPixelShaderFile, rootSignature, vertexShader,
        effect::BlendingPixelShader(effect::TransparentPixelShaderFile, *pixelShader));
    // Compiled here, with the effect, so that the first frame's recording compiles nothing.
    pipelineState->Create();
    transparentPipelineState->Create();
    defaultSRV = effect::CreateDefaultSRV(*device);
    // DrawGroups tests this pointer, not a flag, to decide whether to upload bones, so it must
    // stay null for the static effect, whose root signature has no slot for them.
    if (skinned)
        boneTransforms = std::make_unique<effect::BoneTransforms>();
}

EffectInstancedPSO::~EffectInstancedPSO() = default;

void EffectInstancedPSO::SetViewMatrix(FXMMATRIX viewMatrix)
{
    view = Store(viewMatrix);
    dirtyFlags |= DirtyPassData;
}

void EffectInstancedPSO::SetProjectionMatrix(FXMMATRIX projectionMatrix)
{
    projection = Store(projectionMatrix);
    dirtyFlags |= DirtyPassData;
}

// Keeps the size with its reciprocal, so a width of 800 also stores 0.00125. The values reach the
// shaders through the pass data, hence the second bit.
void EffectInstancedPSO::SetRenderTargetSize(float width, float height)
{
    effect::SetRenderTargetSize(sizes, width, height);
    dirtyFlags |= DirtyRenderTargetSize | DirtyPassData;
}

void EffectInstancedPSO::SetNearFar(float nearZ, float farZ)
{
    sizes.NearZ = nearZ;
    sizes.FarZ = farZ;
    dirtyFlags |= DirtyPassData;
}

void EffectInstancedPSO::SetInstanceRegistry(std::shared_ptr<MeshManager> registry)
{
    meshManager = std::move(registry);
    dirtyFlags |= DirtyInstanceRegistry;
}

// Marks the three light arrays for upload even when the same manager is passed again. A null
// manager is allowed and gives zero counts.
void EffectInstancedPSO::SetLightManager(std::shared_ptr<LightManager> lights)
{
    lightManager = std::move(lights);
    dirtyFlags |= effect::DirtyAllLights;
}

void EffectInstancedPSO::SetFogProperties(const XMFLOAT4& fogColor, float fogStart, float fogRange)
{
    fogProperties = effect::FogProperties{fogColor, fogStart, fogRange};
    dirtyFlags |= DirtyFog;
}

// The shadow transform travels inside the pass data, so a new manager makes that buffer stale.
// With no manager the transform is identity.
void EffectInstancedPSO::SetShadowManager(std::shared_ptr<ShadowManager> shadows)
{
    shadowManager = std::move(shadows);
    dirtyFlags |= DirtyPassData;
}

// Only stores the map; DrawGroups puts it into the materials as it draws them.
void EffectInstancedPSO::SetShadowMap(std::shared_ptr<Texture> texture)
{
    shadowMap = std::move(texture);
    dirtyFlags |= DirtyShadowMap;
}

// ComputePassData combines the stored matrices and the timing with the target size and near and
// far planes kept in sizes. The shadow transform comes already transposed and is appended after
// them.
effect::LitPassDataCB EffectInstancedPSO::BuildPassData(const GameTimerDelta& timing) const
{
    effect::LitPassDataCB constants;
    constants.pass = effect::ComputePassData(XMLoadFloat4x4(&view), XMLoadFloat4x4(&projection), sizes, timing);
    constants.ShadowTransform = effect::TransposedShadowTransform(shadowManager.get());
    return constants;
}

// Without a registry the group list is empty: the state is still bound and the dirty bits cleared,
// but nothing is drawn. The temporary vector lives until RecordPass returns, which keeps the span
// valid.
void EffectInstancedPSO::Draw(CommandList& commandList, const GameTimerDelta& timing)
{
    RecordPass(commandList, timing,
               meshManager ? PlanInstanceDraws(*meshManager, MeshSelection::Opaque) : std::vector<InstanceGroupDraw>{},
               pipelineState);
}

// Wraps the caller's single group in a span without copying it. In a run of such calls, pass data
// and lights are uploaded by the first only, as long as no setter marks them and the root
// signature stays bound.
void EffectInstancedPSO::DrawTransparent(CommandList& commandList, const GameTimerDelta& timing,
                                         const InstanceGroupDraw& group)
{
    RecordPass(commandList, timing, {&group, 1}, transparentPipelineState);
}

void EffectInstancedPSO::RecordPass(CommandList& commandList, const GameTimerDelta& timing,
                                    std::span<const InstanceGroupDraw> groups,
                                    const std::shared_ptr<GraphicsPipelineState>& pipeline)
{
    // Setting a different root signature discards the root arguments, so pass data and lights must
    // be sent again (0x10 | 0x07 = 0x17). The other parameters are written on every pass, group or
    // mesh anyway. This test has to precede SetGraphicsRootSignature, after which the signature
    // would count as bound.
    if (!commandList.IsRootSignatureBound(*rootSignature))
        dirtyFlags |= uint32_t{DirtyPassData} | uint32_t{effect::DirtyAllLights};
    commandList.SetPipelineState(pipeline);
    commandList.SetGraphicsRootSignature(rootSignature);
    if (dirtyFlags & DirtyPassData)
        commandList.SetGraphicsDynamicConstantBuffer(roots.perPassData, BuildPassData(timing));
    effect::UploadLights(commandList,
                         {roots.lightProperties, roots.pointLights, roots.spotLights, roots.directionalLights},
                         lightManager.get(), dirtyFlags);
    // Sent on every pass whatever the dirty bits say. Six is the size of FogProperties in 32-bit
    // values, 24 / 4.
    commandList.SetGraphics32BitConstants(roots.fogProperties, 6, &fogProperties);
    DrawGroups(commandList, groups);
    dirtyFlags = 0;
}

// Binds what a group shares once (bones, instance view, index entries), then the material and the
// draw of each mesh. Expects RecordPass to have set the pipeline and root signature.
void EffectInstancedPSO::DrawGroups(CommandList& commandList, std::span<const InstanceGroupDraw> groups)
{
    const bool hasShadowCamera = shadowManager && shadowManager->GetFirstCamera();
    for (const InstanceGroupDraw& group : groups) {
        if (boneTransforms) {
            // One object is refilled for each group, so its upload must come after Set and before
            // that group's draws.
            boneTransforms->Set(group.bones ? *group.bones : std::vector<XMFLOAT4X4>{});
            commandList.SetGraphicsDynamicConstantBuffer(roots.skinnedData, *boneTransforms);
        }
        // The instance table holds a single descriptor, hence offset 0.
        commandList.SetShaderResourceView(roots.instanceData, 0, *group.instanceView,
                                          D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        commandList.SetGraphicsDynamicStructuredBuffer(roots.instanceIndexData, group.entries);
        for (const InstanceGroupDraw::MeshEntry& entry : group.meshes) {
            const std::shared_ptr<Material>& material = entry.mesh->GetMaterial();
            // This alters the mesh's own material object, and must come before BindMaterial, which
            // reads its textures. Meshes without a material use the shared constant default, which
            // is left untouched.
            if (material && hasShadowCamera)
                material->SetTexture(TextureType::ShadowTexture, shadowMap);
            effect::BindMaterial(commandList, roots.materialCB, roots.textures,
                                 material ? *material : effect::DefaultMaterial(), *defaultSRV);
            // The instance count comes from the plan, while DrawMesh works out the index or vertex
            // range from the mesh itself.
            effect::DrawMesh(commandList, *entry.mesh, entry.draw.instanceCount);
        }
    }
}

EffectAnimInstancedPSO::EffectAnimInstancedPSO(std::shared_ptr<Device> device, DXGI_FORMAT renderTargetFormat,
                                               DXGI_FORMAT depthFormat)
    : EffectInstancedPSO(std::move(device), "BaseInstancedAnim_VS.cso", true, renderTargetFormat, depthFormat)
{}

EffectAnimInstancedPSO::~EffectAnimInstancedPSO() = default;

// Hides the base setter, so on this type only a skinned registry can be given.
void EffectAnimInstancedPSO::SetInstanceRegistry(std::shared_ptr<SkinnedMeshManager> registry)
{
    skinnedMeshManager = std::move(registry);
    dirtyFlags |= DirtyInstanceRegistry;
}

// Draw is not virtual: call it on this type, since a call through an EffectInstancedPSO reference
// plans from the base's static registry instead. DrawTransparent is inherited unchanged because
// its caller supplies the group.
void EffectAnimInstancedPSO::Draw(CommandList& commandList, const GameTimerDelta& timing)
{
    RecordPass(commandList, timing,
               skinnedMeshManager ? PlanInstanceDraws(*skinnedMeshManager, MeshSelection::Opaque)
                                  : std::vector<InstanceGroupDraw>{},
               pipelineState);
}
