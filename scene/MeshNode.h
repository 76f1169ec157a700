#pragma once
// Nodes that carry meshes: MeshNode for static meshes, AnimatedMeshNode for skinned meshes
// with the bone matrices their effects upload. The local box is the union of the meshes' boxes.

#include "scene/SceneNode.h"

#include <vector>

class Mesh;

class MeshNode : public SceneNode {
public:
    using Meshes = std::vector<std::shared_ptr<Mesh>>;

    MeshNode(std::string name, DirectX::FXMMATRIX toParent);

    // False for null or a mesh already held; otherwise appends it and grows the bounds.
    bool AddMesh(std::shared_ptr<Mesh> mesh);
    // Meshes are not restored per node.
    int32_t OnRestore() override { return 0; }

    const Meshes& GetMeshes() const { return meshes; }
    bool IsInstanced() const { return Instanced; }
    void SetInstanced(bool instanced) { Instanced = instanced; }

protected:
    Meshes meshes;
    bool Instanced = false;
};

class AnimatedMeshNode : public SceneNode {
public:
    using Meshes = std::vector<std::shared_ptr<Mesh>>;
    using BoneMatrixList = std::vector<DirectX::XMFLOAT4X4>;

    AnimatedMeshNode(std::string name, DirectX::FXMMATRIX toParent);

    bool AddMesh(std::shared_ptr<Mesh> mesh);
    int32_t OnRestore() override { return 0; }

    const Meshes& GetMeshes() const { return meshes; }
    const std::shared_ptr<BoneMatrixList>& GetBoneMatrices() const { return BoneMatrices; }
    void SetBoneMatrices(std::shared_ptr<BoneMatrixList> matrices) { BoneMatrices = std::move(matrices); }
    bool IsInstanced() const { return Instanced; }
    void SetInstanced(bool instanced) { Instanced = instanced; }

protected:
    Meshes meshes;
    std::shared_ptr<BoneMatrixList> BoneMatrices;
    bool Instanced = false;
};
