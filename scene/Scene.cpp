/*
 * Ties the node graph to the managers that hold records for its lights, shadow cameras and meshes.
 * AddChild registers a subtree and then attaches it, while UnregisterNode only withdraws it from
 * the managers and leaves the graph alone.
 */
#include "scene/Scene.h"

#include "scene/LightManager.h"
#include "scene/LightNode.h"
#include "scene/MeshManager.h"
#include "scene/QualifierNode.h"
#include "scene/ShadowManager.h"

Scene::Scene()
    : root(std::make_shared<QualifierNode>("Root Node"))
    , lightManager(std::make_shared<LightManager>())
    , shadowManager(std::make_shared<ShadowManager>())
    , meshManager(std::make_shared<MeshManager>())
    , skinnedMeshManager(std::make_shared<SkinnedMeshManager>())
{}

Scene::~Scene()
{
    skinnedMeshManager.reset();
    meshManager.reset();
    shadowManager.reset();
    lightManager.reset();
    root.reset();
}

bool Scene::AddChild(std::shared_ptr<SceneNode> node)
{
    if (!node)
        return false;
    // Runs before attachment, so the first light and instance records use ToRoot as it stands at
    // this moment.
    RegisterNode(node);
    return root->AddChild(std::move(node));
}

void Scene::RegisterNode(const std::shared_ptr<SceneNode>& node)
{
    if (!node)
        return;
    // The light and mesh managers walk the subtree they are given, and the loop below visits the
    // children again; their duplicate checks absorb the overlap. A plain mesh below an instanced
    // one is therefore registered too, since AddNode ignores the flag.
    if (std::dynamic_pointer_cast<LightNode>(node))
        lightManager->AddLight(node);
    else if (std::dynamic_pointer_cast<ShadowCameraNode>(node))
        shadowManager->AddShadowCamera(node);
    else if (auto mesh = std::dynamic_pointer_cast<MeshNode>(node); mesh && mesh->IsInstanced())
        meshManager->AddNode(node);
    else if (auto skinned = std::dynamic_pointer_cast<AnimatedMeshNode>(node); skinned && skinned->IsInstanced())
        skinnedMeshManager->AddNode(node);
    for (const auto& child : node->GetChildren())
        RegisterNode(child);
}

void Scene::UnregisterNode(const std::shared_ptr<SceneNode>& node)
{
    if (!node)
        return;
    // Unlike registration, no branch asks for the Instanced flag, so a mesh whose flag was cleared
    // after it was added still leaves its manager. Removing a node that was never registered
    // leaves the records as they are.
    if (std::dynamic_pointer_cast<LightNode>(node))
        lightManager->RemoveLight(node);
    else if (std::dynamic_pointer_cast<ShadowCameraNode>(node))
        shadowManager->RemoveShadowCamera(node); // a withdrawn camera must not keep rendering the map
    else if (std::dynamic_pointer_cast<MeshNode>(node))
        meshManager->RemoveNode(node);
    else if (std::dynamic_pointer_cast<AnimatedMeshNode>(node))
        skinnedMeshManager->RemoveNode(node);
    for (const auto& child : node->GetChildren())
        UnregisterNode(child);
}
