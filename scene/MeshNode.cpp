/*
 * Adds meshes to static and skinned nodes through one shared helper and widens the node's bounds
 * to enclose them. Each AddMesh passes a callback that stores the new local box and then updates
 * the merged bounds from it.
 */
#include "scene/MeshNode.h"

#include <algorithm>

#include "assets/Mesh.h"

using namespace DirectX;

namespace {
// Shared by both mesh node kinds: append, then refresh the local and merged bounds once per mesh.
template <class Node, class Grow>
bool AddMeshTo(std::vector<std::shared_ptr<Mesh>>& meshes, std::shared_ptr<Mesh> mesh, Node& node, Grow grow)
{
    // Compares pointers, so two separate meshes with equal contents are both accepted.
    if (!mesh || std::find(meshes.begin(), meshes.end(), mesh) != meshes.end())
        return false;
    node.AddDirtyFlags(DirtyFlags_MeshChanged);
    meshes.push_back(std::move(mesh));

    BoundingBox box;
    for (size_t i = 0; i < meshes.size(); ++i) {
        // The first box is assigned, not merged, because a default BoundingBox has extents of 1
        // around the origin and would enlarge the result. For meshes A, B and C the callback
        // receives A, then A+B, then A+B+C.
        if (i == 0)
            box = meshes[i]->GetAABB();
        else
            BoundingBox::CreateMerged(box, box, meshes[i]->GetAABB());
        grow(box);
    }
    node.AddDirtyFlags(DirtyFlags_MeshChanged);
    return true;
}
} // namespace

MeshNode::MeshNode(std::string name, FXMMATRIX toParent)
    : SceneNode(std::move(name), toParent)
{}

bool MeshNode::AddMesh(std::shared_ptr<Mesh> mesh)
{
    return AddMeshTo(meshes, std::move(mesh), *this, [this](const BoundingBox& box) {
        SetLocalBounds(box);
        UpdateMergedBounds();
    });
}

AnimatedMeshNode::AnimatedMeshNode(std::string name, FXMMATRIX toParent)
    : SceneNode(std::move(name), toParent)
{}

bool AnimatedMeshNode::AddMesh(std::shared_ptr<Mesh> mesh)
{
    return AddMeshTo(meshes, std::move(mesh), *this, [this](const BoundingBox& box) {
        SetLocalBounds(box);
        UpdateMergedBounds();
    });
}
