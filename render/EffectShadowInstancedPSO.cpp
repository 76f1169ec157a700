/*
 * Draws groups of instanced meshes into the shadow map, static or skinned. The setters only store
 * values and raise dirty bits; Draw then turns the registry into a list of groups through
 * PlanInstanceDraws, and RecordPass binds the pipeline, uploads the data and records the draws.
 * The skinned variant shares that path and adds its own vertex shader, registry, root parameter
 * and a bone upload per group. The registry's visible lists must be filled, and the matrices and
 * sizes set, before Draw, because both are read while recording.
 */
#include "render/EffectShadowInstancedPSO.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "d3d12/ShaderResourceView.h"
#include "render/EffectShadowPSO.h"
#include "scene/ShadowManager.h"

#include <d3dx12.h>

using namespace DirectX;
using effect::Store;

namespace {
std::shared_ptr<RootSignature> CreateRootSignature(Device& device, const std::string& vertexShaderFile, bool skinned)
{
    // One SRV at t0 in register space 1. The index list below takes t1 of the same space as a root
    // descriptor, so it needs no table.
    const CD3DX12_DESCRIPTOR_RANGE1 instances(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 1,
                                              D3D12_DESCRIPTOR_RANGE_FLAG_NONE);
    constexpr auto none = D3D12_ROOT_DESCRIPTOR_FLAG_NONE;
    // The bone buffer is the optional parameter: with a count of 3 a static effect's signature
    // ends before it, and that array element is neither set up nor read.
    const UINT count = skinned ? 4 : 3;
    CD3DX12_ROOT_PARAMETER1 parameters[4];
    parameters[EffectShadowInstancedPSO::PerPassData].InitAsConstantBufferView(0, 0, none, D3D12_SHADER_VISIBILITY_ALL);
    parameters[EffectShadowInstancedPSO::InstanceData].InitAsDescriptorTable(1, &instances,
                                                                             D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[EffectShadowInstancedPSO::InstanceIndexData].InitAsShaderResourceView(1, 1, none,
                                                                                     D3D12_SHADER_VISIBILITY_VERTEX);
    if (skinned)
        parameters[EffectShadowInstancedPSO::SkinnedDataCB].InitAsConstantBufferView(3, 0, none,
                                                                                     D3D12_SHADER_VISIBILITY_ALL);
    // The description only points at the parameter array, which points at the range, so both
    // locals must live until the device has created the signature.
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(count, parameters, 0, nullptr, ShadowRootSignatureFlags);
    return device.CreateRootSignature("RootSignFor" + vertexShaderFile, desc);
}
} // namespace

EffectShadowInstancedPSO::EffectShadowInstancedPSO(std::shared_ptr<Device> device,
                                                   std::shared_ptr<ShadowManager> shadowManager)
    : EffectShadowInstancedPSO(std::move(device), std::move(shadowManager), "BaseInstancedShadow_VS.cso", false)
{}

// The arguments are moved into the members first, so the body must use the members and not the
// emptied parameters. Neither pointer may be null, as both are dereferenced here.
EffectShadowInstancedPSO::EffectShadowInstancedPSO(std::shared_ptr<Device> effectDevice,
                                                   std::shared_ptr<ShadowManager> shadows,
                                                   const std::string& vertexShaderFile, bool skinned)
    : device(std::move(effectDevice))
    , shadowManager(std::move(shadows))
    , view(Store(XMMatrixIdentity()))
    , projection(Store(XMMatrixIdentity()))
{
    vertexShader = effect::LoadVertexShader(vertexShaderFile);
    pixelShader = ShadowPixelStage(*shadowManager);
    rootSignature = CreateRootSignature(*device, vertexShaderFile, skinned);
    pipelineState =
        device->CreateGraphicsPipelineState("PSOFor" + vertexShaderFile, rootSignature, vertexShader, pixelShader);
    // Compiled here, with the effect, so that the first frame's recording compiles nothing.
    pipelineState->Create();
    // RecordPass takes the presence of this object as the sign of a skinned effect, so it must
    // exist exactly when the root signature has the SkinnedDataCB parameter.
    if (skinned)
        boneTransforms = std::make_unique<effect::BoneTransforms>();
}

EffectShadowInstancedPSO::~EffectShadowInstancedPSO() = default;

void EffectShadowInstancedPSO::SetViewMatrix(FXMMATRIX viewMatrix)
{
    view = Store(viewMatrix);
    dirtyFlags |= DirtyPassData;
}

void EffectShadowInstancedPSO::SetProjectionMatrix(FXMMATRIX projectionMatrix)
{
    projection = Store(projectionMatrix);
    dirtyFlags |= DirtyPassData;
}

// The sizes feed ComputePassData, so the pass data bit is raised too; it is the one RecordPass
// tests before uploading.
void EffectShadowInstancedPSO::SetRenderTargetSize(float width, float height)
{
    effect::SetRenderTargetSize(sizes, width, height);
    dirtyFlags |= DirtyRenderTargetSize | DirtyPassData;
}

void EffectShadowInstancedPSO::SetNearFar(float nearZ, float farZ)
{
    sizes.NearZ = nearZ;
    sizes.FarZ = farZ;
    dirtyFlags |= DirtyNearFar | DirtyPassData;
}

void EffectShadowInstancedPSO::SetInstanceRegistry(std::shared_ptr<MeshManager> registry)
{
    meshManager = std::move(registry);
    dirtyFlags |= DirtyInstanceRegistry;
}

effect::PassDataCB EffectShadowInstancedPSO::BuildPassData(const GameTimerDelta& timing) const
{
    return effect::ComputePassData(XMLoadFloat4x4(&view), XMLoadFloat4x4(&projection), sizes, timing);
}

// Transparent meshes go into the shadow map as well, hence All. Without a registry the plan is
// empty: the pipeline is still bound and the dirty bits are cleared, but nothing is drawn.
void EffectShadowInstancedPSO::Draw(CommandList& commandList, const GameTimerDelta& timing)
{
    RecordPass(commandList, timing,
               meshManager ? PlanInstanceDraws(*meshManager, MeshSelection::All) : std::vector<InstanceGroupDraw>{});
}

void EffectShadowInstancedPSO::RecordPass(CommandList& commandList, const GameTimerDelta& timing,
                                          const std::vector<InstanceGroupDraw>& groups)
{
    commandList.SetPipelineState(pipelineState);
    commandList.SetGraphicsRootSignature(rootSignature);
    // One upload ahead of the loop serves every group, since nothing in it depends on the group.
    // New timing values do not raise the bit; they reach the shader along with a changed matrix or
    // size.
    if (dirtyFlags & DirtyPassData)
        commandList.SetGraphicsDynamicConstantBuffer(PerPassData, BuildPassData(timing));
    for (const InstanceGroupDraw& group : groups) {
        // One bone object is reused for all groups, so it is refilled before each group's upload;
        // a group without a pose passes an empty list.
        if (boneTransforms) {
            boneTransforms->Set(group.bones ? *group.bones : std::vector<XMFLOAT4X4>{});
            commandList.SetGraphicsDynamicConstantBuffer(SkinnedDataCB, *boneTransforms);
        }
        commandList.SetShaderResourceView(InstanceData, 0, *group.instanceView,
                                          D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        // One entry per visible member. If members 2, 5 and 7 survived the cull, three entries are
        // uploaded and each mesh's draw is planned for 3 instances.
        commandList.SetGraphicsDynamicStructuredBuffer(InstanceIndexData, group.entries);
        for (const InstanceGroupDraw::MeshEntry& entry : group.meshes)
            effect::DrawMesh(commandList, *entry.mesh, entry.draw.instanceCount);
    }
    dirtyFlags = 0;
}

EffectAnimShadowInstancedPSO::EffectAnimShadowInstancedPSO(std::shared_ptr<Device> device,
                                                           std::shared_ptr<ShadowManager> shadowManager)
    : EffectShadowInstancedPSO(std::move(device), std::move(shadowManager), "BaseInstancedShadowAnim_VS.cso", true)
{}

EffectAnimShadowInstancedPSO::~EffectAnimShadowInstancedPSO() = default;

void EffectAnimShadowInstancedPSO::SetInstanceRegistry(std::shared_ptr<SkinnedMeshManager> registry)
{
    skinnedMeshManager = std::move(registry);
    dirtyFlags |= DirtyInstanceRegistry;
}

// Plans from the skinned registry, not the base's meshManager, so the registry has to be set
// through this class's own SetInstanceRegistry.
void EffectAnimShadowInstancedPSO::Draw(CommandList& commandList, const GameTimerDelta& timing)
{
    RecordPass(commandList, timing,
               skinnedMeshManager ? PlanInstanceDraws(*skinnedMeshManager, MeshSelection::All)
                                  : std::vector<InstanceGroupDraw>{});
}
