/*
 * Draws one pass of the scene, static nodes through SceneVisitor and skinned nodes through
 * SceneVisitorAnim. Constructing a visitor writes the per-pass state into the effect, Visit adds
 * the per-node state, and DrawMeshes adds the per-mesh state before it applies and draws. The
 * effect is borrowed by raw pointer and carries values from one draw to the next, so the setters
 * must run before Apply.
 */
#include "scene/SceneVisitor.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "render/EffectPSO.h"
#include "scene/CameraNode.h"
#include "scene/MeshNode.h"

using namespace DirectX;

namespace {
bool IsTransparent(const Mesh& mesh)
{
    return mesh.GetMaterial() && mesh.GetMaterial()->IsTransparent();
}

// The camera's view and projection, and the pipeline of the visitor's pass.
void SetUpEffect(EffectPSO& effect, const BasicCameraNode& camera, bool transparentPass)
{
    // Read once per visitor, so a camera moved during the traversal does not change this pass.
    effect.SetViewMatrix(XMLoadFloat4x4(&camera.GetFromRoot()));
    effect.SetProjectionMatrix(XMLoadFloat4x4(&camera.GetProjection()));
    effect.SetTransparentPass(transparentPass);
}

// Draws each mesh of the node that belongs to this pass. A mesh without a material is opaque
// and is drawn with the material the effect already has.
template <class Node>
void DrawMeshes(const Node& node, CommandList& commandList, EffectPSO& effect, bool transparentPass,
                const std::shared_ptr<Texture>& shadowMap)
{
    for (const std::shared_ptr<Mesh>& mesh : node.GetMeshes()) {
        // A mesh without a material counts as opaque, so it is drawn when transparentPass is false
        // and skipped when it is true.
        if (!mesh || IsTransparent(*mesh) != transparentPass)
            continue;
        if (mesh->GetMaterial())
            effect.SetMaterial(mesh->GetMaterial());
        // A null shadow map leaves the effect's own setting untouched.
        if (shadowMap)
            effect.SetShadowMap(shadowMap);
        effect.Apply(commandList);
        effect::DrawMesh(commandList, *mesh, 1);
    }
}
} // namespace

SceneVisitor::SceneVisitor(CommandList* list, std::shared_ptr<BasicCameraNode> cameraNode, EffectPSO* litEffect,
                           bool transparent, std::shared_ptr<Texture> shadowTexture)
    : commandList(list)
    , camera(std::move(cameraNode))
    , effect(litEffect)
    , transparentPass(transparent)
    , shadowMap(std::move(shadowTexture))
{
    // Both pointers are dereferenced here without a check, so neither may be null.
    SetUpEffect(*effect, *camera, transparentPass);
}

void SceneVisitor::Visit(std::shared_ptr<SceneNode> node)
{
    // AnimatedMeshNode derives from SceneNode, not MeshNode, so skinned nodes fail this cast.
    const auto mesh = std::dynamic_pointer_cast<MeshNode>(node);
    if (!mesh || mesh->IsInstanced())
        return;
    effect->SetWorldMatrix(XMLoadFloat4x4(&mesh->GetToRoot()));
    DrawMeshes(*mesh, *commandList, *effect, transparentPass, shadowMap);
}

SceneVisitorAnim::SceneVisitorAnim(CommandList* list, std::shared_ptr<BasicCameraNode> cameraNode,
                                   EffectAnimPSO* litEffect, bool transparent, std::shared_ptr<Texture> shadowTexture)
    : commandList(list)
    , camera(std::move(cameraNode))
    , effect(litEffect)
    , transparentPass(transparent)
    , shadowMap(std::move(shadowTexture))
{
    SetUpEffect(*effect, *camera, transparentPass);
}

void SceneVisitorAnim::Visit(std::shared_ptr<SceneNode> node)
{
    const auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node);
    if (!animated || animated->IsInstanced())
        return;
    effect->SetWorldMatrix(XMLoadFloat4x4(&animated->GetToRoot()));
    // A node without a pose draws in the bind pose.
    const auto& bones = animated->GetBoneMatrices();
    // Called even without a pose, so the previous node's bones do not carry over.
    effect->SetBoneTransforms(bones ? *bones : AnimatedMeshNode::BoneMatrixList{});
    DrawMeshes(*animated, *commandList, *effect, transparentPass, shadowMap);
}
