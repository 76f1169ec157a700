#pragma once
// The lit effects of instanced meshes: EffectInstancedPSO draws the MeshManager's groups and
// EffectAnimInstancedPSO the SkinnedMeshManager's, one instanced draw per mesh of each group
// with the members that survived this frame's cull.

#include "render/EffectCommon.h"
#include "render/InstancedDraws.h"

#include <DirectXMath.h>

#include <memory>
#include <span>

class CommandList;
class Device;
class GraphicsPipelineState;
class LightManager;
class MeshManager;
class PixelShader;
class RootSignature;
class ShaderResourceView;
class ShadowManager;
class SkinnedMeshManager;
class Texture;
class VertexShader;
struct GameTimerDelta;

class EffectInstancedPSO {
public:
    // Root parameter indices; the skinned effect inserts SkinnedDataCB at 6 and moves the
    // lights and the texture table up by one (see Roots()).
    struct RootIndices {
        uint32_t perPassData = 0;
        uint32_t instanceData = 1;
        uint32_t instanceIndexData = 2;
        uint32_t materialCB = 3;
        uint32_t lightProperties = 4;
        uint32_t fogProperties = 5;
        uint32_t skinnedData = UINT32_MAX;
        uint32_t pointLights = 6;
        uint32_t spotLights = 7;
        uint32_t directionalLights = 8;
        uint32_t textures = 9;
        uint32_t numParameters = 10;
    };
    enum DirtyFlags : uint32_t {
        DirtyRenderTargetSize = 0x08,
        DirtyPassData = 0x10,
        DirtyInstanceRegistry = 0x20,
        DirtyFog = 0x80,
        DirtyShadowMap = 0x100,
        InitialDirtyFlags = 0x1BF,
    };

    // The pipeline draws into targets of the renderer's back-buffer and depth formats.
    EffectInstancedPSO(std::shared_ptr<Device> device, DXGI_FORMAT renderTargetFormat, DXGI_FORMAT depthFormat);
    virtual ~EffectInstancedPSO();

    void SetViewMatrix(DirectX::FXMMATRIX view);
    void SetProjectionMatrix(DirectX::FXMMATRIX projection);
    void SetRenderTargetSize(float width, float height);
    void SetNearFar(float nearZ, float farZ);
    void SetInstanceRegistry(std::shared_ptr<MeshManager> registry);
    void SetLightManager(std::shared_ptr<LightManager> lights);
    void SetFogProperties(const DirectX::XMFLOAT4& fogColor, float fogStart, float fogRange);
    void SetShadowManager(std::shared_ptr<ShadowManager> shadows);
    void SetShadowMap(std::shared_ptr<Texture> texture);

    // Binds, uploads and records the draws of the opaque meshes of every group with visible
    // members.
    void Draw(CommandList& commandList, const GameTimerDelta& timing);
    // The same for a group planned by the caller (MeshSelection::Transparent, one instance at a
    // time in the transparent pass's order), with the blending pipeline.
    void DrawTransparent(CommandList& commandList, const GameTimerDelta& timing, const InstanceGroupDraw& group);

    uint32_t GetDirtyFlags() const { return dirtyFlags; }
    const RootIndices& Roots() const { return roots; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::shared_ptr<GraphicsPipelineState>& GetPipelineState() const { return pipelineState; }
    const std::shared_ptr<GraphicsPipelineState>& GetTransparentPipelineState() const
    {
        return transparentPipelineState;
    }
    // The per-pass constants Draw would upload now.
    effect::LitPassDataCB BuildPassData(const GameTimerDelta& timing) const;

protected:
    EffectInstancedPSO(std::shared_ptr<Device> device, const std::string& vertexShaderFile, bool skinned,
                       DXGI_FORMAT renderTargetFormat, DXGI_FORMAT depthFormat);
    // Pipeline, pass data, lights and fog (everything when another root signature was bound
    // since), then the groups' draws.
    void RecordPass(CommandList& commandList, const GameTimerDelta& timing, std::span<const InstanceGroupDraw> groups,
                    const std::shared_ptr<GraphicsPipelineState>& pipeline);
    void DrawGroups(CommandList& commandList, std::span<const InstanceGroupDraw> groups);

    std::shared_ptr<Device> device;
    RootIndices roots;
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<GraphicsPipelineState> pipelineState;
    std::shared_ptr<GraphicsPipelineState> transparentPipelineState;
    std::shared_ptr<VertexShader> vertexShader;
    std::shared_ptr<PixelShader> pixelShader;
    uint32_t dirtyFlags = InitialDirtyFlags;
    std::shared_ptr<LightManager> lightManager;
    std::shared_ptr<ShadowManager> shadowManager;
    std::shared_ptr<Texture> shadowMap;
    effect::FogProperties fogProperties;
    std::shared_ptr<ShaderResourceView> defaultSRV;
    DirectX::XMFLOAT4X4 view;
    DirectX::XMFLOAT4X4 projection;
    effect::PassDataCB sizes{};                             // render-target size and near/far
    std::unique_ptr<effect::BoneTransforms> boneTransforms; // skinned only

private:
    std::shared_ptr<MeshManager> meshManager;
};

class EffectAnimInstancedPSO : public EffectInstancedPSO {
public:
    EffectAnimInstancedPSO(std::shared_ptr<Device> device, DXGI_FORMAT renderTargetFormat, DXGI_FORMAT depthFormat);
    ~EffectAnimInstancedPSO() override;

    void SetInstanceRegistry(std::shared_ptr<SkinnedMeshManager> registry);
    void Draw(CommandList& commandList, const GameTimerDelta& timing);

private:
    std::shared_ptr<SkinnedMeshManager> skinnedMeshManager;
};
