#pragma once
// The lit effects of meshes drawn one node at a time: EffectPSO for static meshes and
// EffectAnimPSO for skinned ones. A scene visitor sets the node's world matrix and the
// mesh's material, calls Apply and records the mesh's draw itself.

#include "render/EffectCommon.h"

#include <DirectXMath.h>

#include <memory>
#include <string>
#include <vector>

class CommandList;
class Device;
class GraphicsPipelineState;
class LightManager;
class Material;
class PixelShader;
class RootSignature;
class ShaderResourceView;
class Texture;
class VertexShader;

class EffectPSO {
public:
    // Root parameter indices.
    enum RootParameters : uint32_t {
        MatricesCB = 0,
        MaterialCB = 1,
        LightPropertiesCB = 2,
        FogPropertiesCB = 3,
        SkinnedDataCB = 4,
        PointLights = 5,
        SpotLights = 6,
        DirectionalLights = 7,
        Textures = 8,
        NumRootParameters = 9,
    };
    // Dirty bits (the light bits are effect::LightDirtyBits).
    enum DirtyFlags : uint32_t {
        DirtyMaterial = 0x08,
        DirtyMatrices = 0x10,
        DirtyBones = 0x20,
        InitialDirtyFlags = 0x1F,
    };

    // Lighting off draws unlit; decal on (with lighting) cuts out and draws both faces.
    EffectPSO(std::shared_ptr<Device> device, bool enableLighting, bool enableDecal);
    virtual ~EffectPSO();

    void SetWorldMatrix(DirectX::FXMMATRIX world);
    void SetViewMatrix(DirectX::FXMMATRIX view);
    void SetProjectionMatrix(DirectX::FXMMATRIX projection);
    void SetShadowTransform(DirectX::FXMMATRIX shadowTransform);
    void SetMaterial(std::shared_ptr<Material> newMaterial);
    void SetLightManager(std::shared_ptr<LightManager> lights);
    void SetFogProperties(const DirectX::XMFLOAT4& fogColor, float fogStart, float fogRange);
    // Puts the texture into the current material's shadow slot (nothing without a material).
    void SetShadowMap(const std::shared_ptr<Texture>& shadowMap);

    // Whether Apply binds the blending pipeline (transparent meshes, drawn after the opaque
    // ones) instead of the opaque one.
    void SetTransparentPass(bool transparent) { transparentPass = transparent; }
    bool IsTransparentPass() const { return transparentPass; }

    // Binds the pass's pipeline and uploads what changed (everything when another root
    // signature was bound since); records no draw.
    void Apply(CommandList& commandList);

    uint32_t GetDirtyFlags() const { return dirtyFlags; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::shared_ptr<GraphicsPipelineState>& GetPipelineState() const { return pipelineState; }
    const std::shared_ptr<GraphicsPipelineState>& GetTransparentPipelineState() const
    {
        return transparentPipelineState;
    }
    const std::shared_ptr<PixelShader>& GetPixelShader() const { return pixelShader; }
    const std::shared_ptr<VertexShader>& GetVertexShader() const { return vertexShader; }
    const std::shared_ptr<Material>& GetMaterial() const { return material; }
    const effect::EffectMatrices& GetMatrices() const { return matrices; }
    const effect::FogProperties& GetFogProperties() const { return fogProperties; }

protected:
    // skinned: the vertex shader applies bones, and World is uploaded as stored.
    EffectPSO(std::shared_ptr<Device> device, bool enableLighting, bool enableDecal,
              const std::string& vertexShaderFile, bool skinned);

    std::shared_ptr<Device> device;
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<GraphicsPipelineState> pipelineState;
    std::shared_ptr<VertexShader> vertexShader;
    std::shared_ptr<PixelShader> pixelShader;
    std::shared_ptr<GraphicsPipelineState> transparentPipelineState;
    bool transparentPass = false;
    uint32_t dirtyFlags = InitialDirtyFlags;
    std::shared_ptr<Material> material;
    std::shared_ptr<LightManager> lightManager;
    effect::FogProperties fogProperties;
    std::shared_ptr<ShaderResourceView> defaultSRV;
    effect::EffectMatrices matrices;
    std::unique_ptr<effect::BoneTransforms> boneTransforms; // skinned only
    bool skinned;
};

class EffectAnimPSO : public EffectPSO {
public:
    EffectAnimPSO(std::shared_ptr<Device> device, bool enableLighting, bool enableDecal);
    ~EffectAnimPSO() override;

    // Bones beyond the 96 the shaders hold are ignored.
    void SetBoneTransforms(const std::vector<DirectX::XMFLOAT4X4>& bones);
    const effect::BoneTransforms& GetBoneTransforms() const { return *boneTransforms; }
};

// The pixel shader file of a lit non-instanced effect, and of its blending pipeline.
std::string LitPixelShaderFile(bool enableLighting, bool enableDecal);
std::string BlendingPixelShaderFile(bool enableLighting);
