#pragma once
// The scene: the root of the node graph and the four managers that the nodes are registered
// with when they are attached (lights, shadow cameras, instanced static and skinned meshes),
// plus the fog settings the lit effects read.

#include <DirectXMath.h>

#include <memory>

class SceneNode;
class QualifierNode;
class LightManager;
class ShadowManager;
class MeshManager;
class SkinnedMeshManager;

class Scene {
public:
    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Releases the managers in reverse order of creation, then the root.
    virtual ~Scene();

    // Registers the node's subtree with the managers and attaches it under the root's group
    // node for its Group id. False for null.
    bool AddChild(std::shared_ptr<SceneNode> node);
    void RegisterNode(const std::shared_ptr<SceneNode>& node);
    // Lights, shadow cameras and meshes leave their managers.
    void UnregisterNode(const std::shared_ptr<SceneNode>& node);

    const std::shared_ptr<QualifierNode>& GetRoot() const { return root; }
    LightManager& GetLightManager() const { return *lightManager; }
    ShadowManager& GetShadowManager() const { return *shadowManager; }
    MeshManager& GetMeshManager() const { return *meshManager; }
    SkinnedMeshManager& GetSkinnedMeshManager() const { return *skinnedMeshManager; }
    // The managers as shared pointers, for the effects that keep them.
    const std::shared_ptr<LightManager>& GetLightManagerPtr() const { return lightManager; }
    const std::shared_ptr<ShadowManager>& GetShadowManagerPtr() const { return shadowManager; }
    const std::shared_ptr<MeshManager>& GetMeshManagerPtr() const { return meshManager; }
    const std::shared_ptr<SkinnedMeshManager>& GetSkinnedMeshManagerPtr() const { return skinnedMeshManager; }

    const DirectX::XMFLOAT4& GetFogColor() const { return FogColor; }
    void SetFogColor(const DirectX::XMFLOAT4& color) { FogColor = color; }
    float GetFogStart() const { return FogStart; }
    void SetFogStart(float start) { FogStart = start; }
    float GetFogRange() const { return FogRange; }
    void SetFogRange(float range) { FogRange = range; }

protected:
    std::shared_ptr<QualifierNode> root;
    std::shared_ptr<LightManager> lightManager;
    std::shared_ptr<ShadowManager> shadowManager;
    std::shared_ptr<MeshManager> meshManager;
    std::shared_ptr<SkinnedMeshManager> skinnedMeshManager;
    DirectX::XMFLOAT4 FogColor{1.0f, 1.0f, 1.0f, 1.0f};
    float FogStart = 1.0f;
    float FogRange = 100.0f;
};
