#include "scene/MeshNode.h"

#include <algorithm>

#if __has_include("assets/Mesh.h")
#include "assets/Mesh.h"
#define ENGINE_HAS_MESH 1
#endif

using namespace DirectX;

namespace
{
// The mesh's local box, through whichever accessor the mesh class offers.
template <class MeshType>
BoundingBox BoundsOf(const std::shared_ptr<MeshType>& mesh)
{
#ifdef ENGINE_HAS_MESH
    if constexpr (requires { mesh->GetAABB(); })
        return mesh->GetAABB();
    else if constexpr (requires { mesh->aabb; })
        return mesh->aabb;
    else
        static_assert(sizeof(MeshType) == 0, "a mesh must offer its local box as aabb or GetAABB()");
#else
    // Without the mesh class no mesh can exist; this only keeps the node kinds buildable.
    (void)mesh;
    return BoundingBox(XMFLOAT3(0.0f, 0.0f, 0.0f), XMFLOAT3(1.0f, 1.0f, 1.0f));
#endif
}

// Shared by both mesh node kinds: append, then refresh the local and merged bounds once per mesh.
template <class Node, class Grow>
bool AddMeshTo(std::vector<std::shared_ptr<Mesh>>& meshes, std::shared_ptr<Mesh> mesh, Node& node, Grow grow)
{
    if (!mesh || std::find(meshes.begin(), meshes.end(), mesh) != meshes.end())
        return false;
    node.AddDirtyFlags(DirtyFlags_MeshChanged);
    meshes.push_back(std::move(mesh));

    BoundingBox box;
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        if (i == 0)
            box = BoundsOf(meshes[i]);
        else
            BoundingBox::CreateMerged(box, box, BoundsOf(meshes[i]));
        grow(box);
    }
    node.AddDirtyFlags(DirtyFlags_MeshChanged);
    return true;
}
} // namespace

MeshNode::MeshNode(std::string name, FXMMATRIX toParent)
    : SceneNode(std::move(name), toParent)
{
}

bool MeshNode::AddMesh(std::shared_ptr<Mesh> mesh)
{
    return AddMeshTo(meshes, std::move(mesh), *this, [this](const BoundingBox& box) {
        SetLocalBounds(box);
        UpdateMergedBounds();
    });
}

AnimatedMeshNode::AnimatedMeshNode(std::string name, FXMMATRIX toParent)
    : SceneNode(std::move(name), toParent)
{
}

bool AnimatedMeshNode::AddMesh(std::shared_ptr<Mesh> mesh)
{
    return AddMeshTo(meshes, std::move(mesh), *this, [this](const BoundingBox& box) {
        SetLocalBounds(box);
        UpdateMergedBounds();
    });
}
