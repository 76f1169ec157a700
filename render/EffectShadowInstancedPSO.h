/*
 * Declares the two effects so that the base class owns the pipeline, the pass data and the
 * recording, while each class keeps its own registry and its own Draw. The protected constructor
 * and RecordPass are the points where the skinned effect plugs in. Call the setters first and then
 * Draw once per pass, on the concrete type, since Draw is not virtual.
 */
#pragma once
// Depth-only effects of instanced meshes: EffectShadowInstancedPSO draws the MeshManager's
// groups and EffectAnimShadowInstancedPSO the SkinnedMeshManager's into the shadow map,
// transparent meshes included.

#include "render/EffectCommon.h"
#include "render/InstancedDraws.h"

#include <DirectXMath.h>

#include <memory>

class CommandList;
class Device;
class GraphicsPipelineState;
class MeshManager;
class PixelShader;
class RootSignature;
class ShadowManager;
class SkinnedMeshManager;
class VertexShader;
struct GameTimerDelta;

class EffectShadowInstancedPSO {
public:
    // The values are positions in the root signature built by the constructor, so reordering them
    // changes both the layout and the bindings.
    enum RootParameters : uint32_t {
        PerPassData = 0,
        InstanceData = 1,
        InstanceIndexData = 2,
        SkinnedDataCB = 3, // skinned effect only
    };
    enum DirtyFlags : uint32_t {
        DirtyPassData = 0x01,
        DirtyInstanceRegistry = 0x02,
        DirtyRenderTargetSize = 0x08,
        DirtyNearFar = 0x10,
        // Equals 0x01 + 0x02 + 0x08 + 0x10, so the first Draw uploads pass data even if no setter
        // was called.
        InitialDirtyFlags = 0x1B,
    };

    EffectShadowInstancedPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager);
    virtual ~EffectShadowInstancedPSO();

    void SetViewMatrix(DirectX::FXMMATRIX view);
    void SetProjectionMatrix(DirectX::FXMMATRIX projection);
    void SetRenderTargetSize(float width, float height);
    void SetNearFar(float nearZ, float farZ);
    void SetInstanceRegistry(std::shared_ptr<MeshManager> registry);

    // Binds, uploads and records the draws of every group with visible members.
    void Draw(CommandList& commandList, const GameTimerDelta& timing);

    uint32_t GetDirtyFlags() const { return dirtyFlags; }
    const std::shared_ptr<RootSignature>& GetRootSignature() const { return rootSignature; }
    const std::shared_ptr<GraphicsPipelineState>& GetPipelineState() const { return pipelineState; }
    const std::shared_ptr<PixelShader>& GetPixelShader() const { return pixelShader; }
    // Computes the block from the current state without uploading it or touching the dirty bits.
    effect::PassDataCB BuildPassData(const GameTimerDelta& timing) const;

protected:
    EffectShadowInstancedPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager,
                             const std::string& vertexShaderFile, bool skinned);
    void RecordPass(CommandList& commandList, const GameTimerDelta& timing,
                    const std::vector<InstanceGroupDraw>& groups);

    std::shared_ptr<Device> device;
    std::shared_ptr<RootSignature> rootSignature;
    std::shared_ptr<GraphicsPipelineState> pipelineState;
    std::shared_ptr<VertexShader> vertexShader;
    std::shared_ptr<PixelShader> pixelShader;
    uint32_t dirtyFlags = InitialDirtyFlags;
    std::shared_ptr<ShadowManager> shadowManager;
    // Stored as XMFLOAT4X4, which, unlike XMMATRIX, needs no 16-byte alignment of the object.
    DirectX::XMFLOAT4X4 view;
    DirectX::XMFLOAT4X4 projection;
    // Holds only the inputs set by SetRenderTargetSize and SetNearFar; the block that is uploaded
    // comes from BuildPassData.
    effect::PassDataCB sizes{};
    std::unique_ptr<effect::BoneTransforms> boneTransforms; // skinned only

private:
    // Private, so the skinned effect cannot plan from it by mistake.
    std::shared_ptr<MeshManager> meshManager;
};

class EffectAnimShadowInstancedPSO : public EffectShadowInstancedPSO {
public:
    EffectAnimShadowInstancedPSO(std::shared_ptr<Device> device, std::shared_ptr<ShadowManager> shadowManager);
    ~EffectAnimShadowInstancedPSO() override;

    void SetInstanceRegistry(std::shared_ptr<SkinnedMeshManager> registry);
    // Hides the base Draw instead of overriding it: a call through a base reference would plan
    // from the base registry.
    void Draw(CommandList& commandList, const GameTimerDelta& timing);

private:
    std::shared_ptr<SkinnedMeshManager> skinnedMeshManager;
};
