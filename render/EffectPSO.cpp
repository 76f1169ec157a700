/*
 * Holds the state of a lit or unlit effect for single, non-instanced meshes and binds it to a
 * command list. Setters store values and most mark a dirty bit; Apply then sets the pipeline and
 * root signature, uploads what is marked and clears the bits. Apply records no draw, so it has to
 * run after the setters and before the mesh is drawn. The skinned variant shares all of this and
 * adds bone matrices and its own vertex shader.
 */
#include "render/EffectPSO.h"

#include "d3d12/CommandList.h"
#include "d3d12/Device.h"
#include "d3d12/GraphicsPipelineState.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Shader.h"
#include "d3d12/ShaderResourceView.h"
#include "scene/LightManager.h"

#include <d3dx12.h>

using namespace DirectX;
using effect::Store;

namespace {
// The input layout must be allowed explicitly for vertex buffers to be read; the three denied
// stages are not part of these pipelines.
const D3D12_ROOT_SIGNATURE_FLAGS LitRootSignatureFlags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                                         D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;

// One layout serves static and skinned effects, so the enum indices are the same for both.
// Matrices and material are both b0 but in spaces 0 and 1. The whole takes 22 of the 64 DWORDs a
// root signature may use.
std::shared_ptr<RootSignature> CreateLitRootSignature(Device& device, const std::string& name)
{
    // Starts at t3, after the light arrays at t0 to t2 in the same space.
    const CD3DX12_DESCRIPTOR_RANGE1 textures(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, effect::NumTextureSlots, 3, 0,
                                             D3D12_DESCRIPTOR_RANGE_FLAG_NONE);
    CD3DX12_ROOT_PARAMETER1 parameters[EffectPSO::NumRootParameters];
    parameters[EffectPSO::MatricesCB].InitAsConstantBufferView(0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                               D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[EffectPSO::MaterialCB].InitAsConstantBufferView(0, 1, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                               D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[EffectPSO::LightPropertiesCB].InitAsConstants(3, 1, 0, D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[EffectPSO::FogPropertiesCB].InitAsConstants(6, 2, 0, D3D12_SHADER_VISIBILITY_PIXEL);
    // Declared for static effects too, although Apply fills it only for skinned ones.
    parameters[EffectPSO::SkinnedDataCB].InitAsConstantBufferView(3, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                                  D3D12_SHADER_VISIBILITY_VERTEX);
    parameters[EffectPSO::PointLights].InitAsShaderResourceView(0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                                D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[EffectPSO::SpotLights].InitAsShaderResourceView(1, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                               D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[EffectPSO::DirectionalLights].InitAsShaderResourceView(2, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE,
                                                                      D3D12_SHADER_VISIBILITY_PIXEL);
    parameters[EffectPSO::Textures].InitAsDescriptorTable(1, &textures, D3D12_SHADER_VISIBILITY_PIXEL);

    // The samplers, parameters and texture range are referenced by pointer from the description
    // and must outlive the CreateRootSignature call.
    const auto samplers = effect::LitStaticSamplers();
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(EffectPSO::NumRootParameters, parameters, static_cast<UINT>(samplers.size()), samplers.data(),
                  LitRootSignatureFlags);
    return device.CreateRootSignature(name, desc);
}
} // namespace

// Lighting is tested first, so the decal flag counts only for lit effects: (false, true) gives the
// unlit shader, (true, true) the decal one.
std::string LitPixelShaderFile(bool enableLighting, bool enableDecal)
{
    if (!enableLighting)
        return "Unlit_PS.cso";
    return enableDecal ? "Decal_PS.cso" : "Lighting2_PS.cso";
}

// The decal choice plays no part here: a lit decal blends with the same shader as other lit
// effects.
std::string BlendingPixelShaderFile(bool enableLighting)
{
    // The unlit shader's alpha already carries the material's opacity.
    return enableLighting ? effect::TransparentPixelShaderFile : "Unlit_PS.cso";
}

EffectPSO::EffectPSO(std::shared_ptr<Device> device, bool enableLighting, bool enableDecal)
    : EffectPSO(std::move(device), enableLighting, enableDecal, "Basic_VS.cso", false)
{}

// The order matters: the shader's formats and cull mode are set first, because the opaque pipeline
// is created from that object and the blending shader takes over its targets and rasteriser state.
EffectPSO::EffectPSO(std::shared_ptr<Device> effectDevice, bool enableLighting, bool enableDecal,
                     const std::string& vertexShaderFile, bool skinnedEffect)
    : device(std::move(effectDevice))
    , skinned(skinnedEffect)
{
    const std::string pixelShaderFile = LitPixelShaderFile(enableLighting, enableDecal);
    vertexShader = effect::LoadVertexShader(vertexShaderFile);
    pixelShader = effect::LoadPixelShader(pixelShaderFile);
    pixelShader->renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pixelShader->SetDepthStencilFormat(DXGI_FORMAT_D32_FLOAT);
    // Only a lit decal shows both faces; an unlit effect culls back faces even with the decal flag
    // set. The blending pipeline inherits this mode.
    pixelShader->rasterizerDesc.CullMode = enableLighting && enableDecal ? D3D12_CULL_MODE_NONE : D3D12_CULL_MODE_BACK;

    rootSignature = CreateLitRootSignature(*device, "RootSignFor" + pixelShaderFile);
    pipelineState =
        device->CreateGraphicsPipelineState("PSOFor" + pixelShaderFile, rootSignature, vertexShader, pixelShader);
    const std::string blendingFile = BlendingPixelShaderFile(enableLighting);
    transparentPipelineState = device->CreateGraphicsPipelineState(
        "PSOFor" + blendingFile, rootSignature, vertexShader, effect::BlendingPixelShader(blendingFile, *pixelShader));
    // Compiled here, with the effect, so that the first frame's recording compiles nothing.
    pipelineState->Create();
    transparentPipelineState->Create();
    defaultSRV = effect::CreateDefaultSRV(*device);
    // Exists only when skinned is true. Apply checks that flag before it dereferences the pointer.
    if (skinned)
        boneTransforms = std::make_unique<effect::BoneTransforms>();
}

EffectPSO::~EffectPSO() = default;

// The four matrix setters share one dirty bit because their values end up in a single constant
// buffer, which is recomputed as a whole. Setting several before one Apply costs one upload.
void EffectPSO::SetWorldMatrix(FXMMATRIX world)
{
    matrices.World = Store(world);
    dirtyFlags |= DirtyMatrices;
}

void EffectPSO::SetViewMatrix(FXMMATRIX view)
{
    matrices.View = Store(view);
    dirtyFlags |= DirtyMatrices;
}

void EffectPSO::SetProjectionMatrix(FXMMATRIX projection)
{
    matrices.Projection = Store(projection);
    dirtyFlags |= DirtyMatrices;
}

void EffectPSO::SetShadowTransform(FXMMATRIX shadowTransform)
{
    matrices.ShadowTransform = Store(shadowTransform);
    dirtyFlags |= DirtyMatrices;
}

// Null is allowed: Apply then binds the default material. Passing the same material again also
// marks it for rebinding.
void EffectPSO::SetMaterial(std::shared_ptr<Material> newMaterial)
{
    material = std::move(newMaterial);
    dirtyFlags |= DirtyMaterial;
}

// Marks the three light arrays, also when the manager is the same as before; a null one results in
// zero lights.
void EffectPSO::SetLightManager(std::shared_ptr<LightManager> lights)
{
    lightManager = std::move(lights);
    dirtyFlags |= effect::DirtyAllLights;
}

// No dirty bit is needed, since Apply writes the fog constants on every call.
void EffectPSO::SetFogProperties(const XMFLOAT4& fogColor, float fogStart, float fogRange)
{
    fogProperties = effect::FogProperties{fogColor, fogStart, fogRange};
}

// The map goes into the material held at this moment, so call this after SetMaterial and before
// Apply. Without a material it does nothing, and a material set later does not receive the map.
void EffectPSO::SetShadowMap(const std::shared_ptr<Texture>& shadowMap)
{
    if (material)
        material->SetTexture(TextureType::ShadowTexture, shadowMap);
}

// Brings the command list in line with the stored state, uploading only marked parts while the
// root signature stays bound.
void EffectPSO::Apply(CommandList& commandList)
{
    // A change of root signature loses the earlier root arguments, so the initial bits are added
    // back, plus the bones for a skinned effect. This must be asked before the signature is set
    // below.
    if (!commandList.IsRootSignatureBound(*rootSignature))
        dirtyFlags |= InitialDirtyFlags | (skinned ? DirtyBones : 0u);
    // Both pipelines use the same root signature, so switching between them keeps the arguments
    // already bound.
    commandList.SetPipelineState(transparentPass ? transparentPipelineState : pipelineState);
    commandList.SetGraphicsRootSignature(rootSignature);

    // The skinned flag also picks the form of World: transposed for static meshes, as stored for
    // skinned ones.
    if (dirtyFlags & DirtyMatrices)
        commandList.SetGraphicsDynamicConstantBuffer(MatricesCB, effect::ComputeLitMatrices(matrices, !skinned));
    // Until a material is set, the default one keeps the material parameters bound.
    if (dirtyFlags & DirtyMaterial)
        effect::BindMaterial(commandList, MaterialCB, Textures, material ? *material : effect::DefaultMaterial(),
                             *defaultSRV);
    effect::UploadLights(commandList, {LightPropertiesCB, PointLights, SpotLights, DirectionalLights},
                         lightManager.get(), dirtyFlags);
    if (skinned && (dirtyFlags & DirtyBones))
        commandList.SetGraphicsDynamicConstantBuffer(SkinnedDataCB, *boneTransforms);
    // FogProperties is 24 bytes, which makes six 32-bit constants.
    commandList.SetGraphics32BitConstants(FogPropertiesCB, 6, &fogProperties);
    dirtyFlags = 0;
}

EffectAnimPSO::EffectAnimPSO(std::shared_ptr<Device> device, bool enableLighting, bool enableDecal)
    : EffectPSO(std::move(device), enableLighting, enableDecal, "BasicAnim_VS.cso", true)
{}

EffectAnimPSO::~EffectAnimPSO() = default;

// Copies at most 96 matrices and leaves entries beyond a shorter list as they were. A list of 30
// fills entries 0 to 29, and their transposed inverses go to 96 to 125. The upload waits for the
// next Apply.
void EffectAnimPSO::SetBoneTransforms(const std::vector<XMFLOAT4X4>& bones)
{
    boneTransforms->Set(bones);
    dirtyFlags |= DirtyBones;
}
