/*
 * Draws casters in a single walk: the constructor loads the light camera into the effect, and
 * Visit filters nodes by kind before DrawMeshes issues one draw for each non-null mesh. No
 * material is looked at, so there is no split into passes. The effect and command list are raw
 * pointers that must outlive the visitor.
 */
#include "scene/ShadowSceneVisitor.h"

#include "assets/Mesh.h"
#include "render/EffectShadowPSO.h"
#include "scene/MeshNode.h"
#include "scene/ShadowCameraNode.h"

using namespace DirectX;

namespace {
void SetCamera(EffectShadowPSO& effect, const ShadowCameraNode& camera)
{
    effect.SetViewMatrix(XMLoadFloat4x4(&camera.GetFromRoot()));
    effect.SetProjectionMatrix(XMLoadFloat4x4(&camera.GetProjection()));
}

// Serves both node kinds, as it needs only GetToRoot and GetMeshes from them. The world matrix is
// set once, since the meshes of a node share it.
template <class Node>
void DrawMeshes(const Node& node, CommandList& commandList, EffectShadowPSO& effect)
{
    effect.SetWorldMatrix(XMLoadFloat4x4(&node.GetToRoot()));
    for (const std::shared_ptr<Mesh>& mesh : node.GetMeshes()) {
        if (!mesh)
            continue;
        effect.Apply(commandList);
        effect::DrawMesh(commandList, *mesh, 1);
    }
}
} // namespace

ShadowSceneVisitor::ShadowSceneVisitor(CommandList* list, std::shared_ptr<ShadowCameraNode> camera,
                                       EffectShadowPSO* shadowEffect)
    : commandList(list)
    , shadowCamera(std::move(camera))
    , effect(shadowEffect)
{
    // The camera is read only here, so its fit has to be up to date before the visitor is built.
    SetCamera(*effect, *shadowCamera);
}

void ShadowSceneVisitor::Visit(std::shared_ptr<SceneNode> node)
{
    const auto mesh = std::dynamic_pointer_cast<MeshNode>(node);
    // A null node fails the cast and is skipped like one of another kind.
    if (mesh && !mesh->IsInstanced())
        DrawMeshes(*mesh, *commandList, *effect);
}

ShadowSceneAnimVisitor::ShadowSceneAnimVisitor(CommandList* list, std::shared_ptr<ShadowCameraNode> camera,
                                               EffectShadowAnimPSO* shadowEffect)
    : commandList(list)
    , shadowCamera(std::move(camera))
    , effect(shadowEffect)
{
    SetCamera(*effect, *shadowCamera);
}

void ShadowSceneAnimVisitor::Visit(std::shared_ptr<SceneNode> node)
{
    const auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node);
    if (!animated || animated->IsInstanced())
        return;
    const auto& bones = animated->GetBoneMatrices();
    // Has to precede DrawMeshes, which applies the effect. An empty list stands in for a missing
    // pose, so the last node's bones are not reused.
    effect->SetBoneTransforms(bones ? *bones : AnimatedMeshNode::BoneMatrixList{});
    DrawMeshes(*animated, *commandList, *effect);
}
