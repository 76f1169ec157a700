#pragma once
// Depth-only effects of meshes drawn one node at a time into the shadow map:
// EffectShadowPSO for static meshes and EffectShadowAnimPSO for skinned ones. Their
// rasterizer takes the depth bias of the first shadow camera at construction.

#include "render/EffectCommon.h"

#include <DirectXMath.h>

#include <memory>
#include <vector>

class CommandList;
class Device;
class GraphicsPipelineState;
class PixelShader;
class RootSignature;
class ShadowManager;
class VertexShader;

class EffectShadowPSO {
public:
    enum RootParameters : uint32_t {
        MatricesCB = 0,
        SkinnedDataCB = 1,
        NumRootParameters = 2,
    };
    enum DirtyFlags : uint32_t {
        DirtyMatrices = 0x01,
        DirtyBones = 0x02,
        InitialDirtyFlags = 0x01,
    };

    EffectShadowPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager);
    virtual ~EffectShadowPSO();

    void SetWorldMatrix(DirectX::FXMMATRIX world);
    void SetViewMatrix(DirectX::FXMMATRIX view);
    void SetProjectionMatrix(DirectX::FXMMATRIX projection);

    // Binds the pipeline and uploads what changed; records no draw.
    void Apply(CommandList& commandList);

    uint32_t GetDirtyFlags() const { return dirtyFlags; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::shared_ptr<GraphicsPipelineState>& GetPipelineState() const { return pipelineState; }
    const std::shared_ptr<PixelShader>& GetPixelShader() const { return pixelShader; }
    const std::shared_ptr<VertexShader>& GetVertexShader() const { return vertexShader; }

protected:
    EffectShadowPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager,
                    const std::string& vertexShaderFile);

    std::shared_ptr<Device> device;
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<GraphicsPipelineState> pipelineState;
    std::shared_ptr<VertexShader> vertexShader;
    std::shared_ptr<PixelShader> pixelShader;
    uint32_t dirtyFlags = InitialDirtyFlags;
    std::shared_ptr<ShadowManager> shadowManager;
    effect::EffectMatrices matrices;
    effect::BoneTransforms boneTransforms;
};

class EffectShadowAnimPSO : public EffectShadowPSO {
public:
    EffectShadowAnimPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager);
    ~EffectShadowAnimPSO() override;

    // Bones beyond the 96 the shaders hold are ignored.
    void SetBoneTransforms(const std::vector<DirectX::XMFLOAT4X4>& bones);
};

// Root signature flags of the shadow effects: no pixel-shader access.
inline const D3D12_ROOT_SIGNATURE_FLAGS ShadowRootSignatureFlags =
    D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
    D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS | D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
    D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS |
    D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS;
// The depth-only "Empty" stage set up for the shadow manager's depth format and bias.
std::shared_ptr<PixelShader> ShadowPixelStage(const ShadowManager& shadowManager);
