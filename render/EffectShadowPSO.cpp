/*
 * Prepares the pipeline and constants for drawing single meshes into a depth-only target. The
 * matrix setters and SetBoneTransforms store values and raise dirty bits, and Apply binds the
 * pipeline and uploads the blocks whose bits are set. The caller sets the node's values, calls
 * Apply and then records its own draw. The skinned effect adds only a vertex shader and a way to
 * set the bones.
 */
#include "render/EffectShadowPSO.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "scene/ShadowManager.h"

#include <d3dx12.h>

using namespace DirectX;
using effect::Store;

namespace {
// Both variants use this one layout, with matrices at b0 and bones at b3; the static effect simply
// leaves the bone parameter unwritten.
std::shared_ptr<RootSignature> CreateShadowRootSignature(Device& device)
{
    CD3DX12_ROOT_PARAMETER1 parameters[EffectShadowPSO::NumRootParameters];
    parameters[EffectShadowPSO::MatricesCB].InitAsConstantBufferView(0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                                     D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[EffectShadowPSO::SkinnedDataCB].InitAsConstantBufferView(3, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                                        D3D12_SHADER_VISIBILITY_VERTEX);
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(EffectShadowPSO::NumRootParameters, parameters, 0, nullptr, ShadowRootSignatureFlags);
    return device.CreateRootSignature("RootSignForBasicShadow", desc);
}
} // namespace

// The depth format and rasterizer state are read from the manager here and go into the pipeline,
// so later changes in the manager do not reach an effect already built.
std::shared_ptr<PixelShader> ShadowPixelStage(const ShadowManager& shadowManager)
{
    std::shared_ptr<PixelShader> stage = effect::EmptyPixelShader();
    stage->SetDepthStencilFormat(shadowManager.GetDepthFormat());
    stage->rasterizerDesc = effect::ShadowRasterizerState(shadowManager);
    return stage;
}

EffectShadowPSO::EffectShadowPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager)
    : EffectShadowPSO(std::move(device), std::move(shadowManager), "BasicShadow_VS.cso")
{}

EffectShadowPSO::EffectShadowPSO(std::shared_ptr<Device> effectDevice, std::shared_ptr<ShadowManager> shadows,
                                 const std::string& vertexShaderFile)
    : device(std::move(effectDevice))
    , shadowManager(std::move(shadows))
{
    vertexShader = effect::LoadVertexShader(vertexShaderFile);
    // Has to precede the pipeline's creation, which takes the finished stage.
    pixelShader = ShadowPixelStage(*shadowManager);
    rootSignature = CreateShadowRootSignature(*device);
    pipelineState = device->CreateGraphicsPipelineState("PSOForBasicShadow", rootSignature, vertexShader, pixelShader);
    // Compiled here, with the effect, so that the first frame's recording compiles nothing.
    pipelineState->Create();
}

EffectShadowPSO::~EffectShadowPSO() = default;

void EffectShadowPSO::SetWorldMatrix(FXMMATRIX world)
{
    // The three matrices share one dirty bit, so setting all of them before Apply costs a single
    // upload.
    matrices.World = Store(world);
    dirtyFlags |= DirtyMatrices;
}

void EffectShadowPSO::SetViewMatrix(FXMMATRIX view)
{
    matrices.View = Store(view);
    dirtyFlags |= DirtyMatrices;
}

void EffectShadowPSO::SetProjectionMatrix(FXMMATRIX projection)
{
    matrices.Projection = Store(projection);
    dirtyFlags |= DirtyMatrices;
}

void EffectShadowPSO::Apply(CommandList& commandList)
{
    commandList.SetPipelineState(pipelineState);
    commandList.SetGraphicsRootSignature(rootSignature);
    // Set from the start by InitialDirtyFlags, so the first Apply uploads the matrices even if no
    // setter ran.
    if (dirtyFlags & DirtyMatrices)
        commandList.SetGraphicsDynamicConstantBuffer(MatricesCB, effect::ComputeShadowMatrices(matrices));
    if (dirtyFlags & DirtyBones)
        commandList.SetGraphicsDynamicConstantBuffer(SkinnedDataCB, boneTransforms);
    // Values set after this point wait for the next Apply; a draw recorded in between still uses
    // the old ones.
    dirtyFlags = 0;
}

EffectShadowAnimPSO::EffectShadowAnimPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager)
    : EffectShadowPSO(std::move(device), std::move(shadowManager), "BasicShadowAnim_VS.cso")
{}

EffectShadowAnimPSO::~EffectShadowAnimPSO() = default;

void EffectShadowAnimPSO::SetBoneTransforms(const std::vector<XMFLOAT4X4>& bones)
{
    // Copied into the effect's own block, and uploaded only by the next Apply.
    boneTransforms.Set(bones);
    dirtyFlags |= DirtyBones;
}
