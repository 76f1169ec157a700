/*
 * Plans and draws the blended part of a frame. PlanTransparentItems gathers items from a walk of
 * the node tree and from the two instancing registries, then sorts them into one list across all
 * kinds. DrawTransparentItems follows that list exactly, sending each item to the visitor or
 * instanced effect of its kind. The registries' visible lists must already be filled for the
 * frame, because the instanced items come from them.
 */
#include "render/TransparentPass.h"

#include "assets/Material.h"
#include "assets/Mesh.h"
#include "render/EffectInstancedPSO.h"
#include "render/EffectPSO.h"
#include "scene/CameraNode.h"
#include "scene/IVisitor.h"
#include "scene/MeshManager.h"
#include "scene/MeshNode.h"
#include "scene/Scene.h"
#include "scene/SceneVisitor.h"

#include <DirectXMath.h>

#include <algorithm>

using namespace DirectX;

namespace {
using Kind = TransparentItem::Kind;

// Null meshes and meshes without a material count as not transparent. One transparent mesh is
// enough to make the whole node an item.
template <class Node>
bool HoldsTransparentMesh(const Node& node)
{
    return std::any_of(node.GetMeshes().begin(), node.GetMeshes().end(), [](const std::shared_ptr<Mesh>& mesh) {
        return mesh && mesh->GetMaterial() && mesh->GetMaterial()->IsTransparent();
    });
}

// Distance from the camera to the centre of the node's bounds, in root space.
float DistanceFrom(XMVECTOR eye, const SceneNode& node)
{
    // The bounds are in the node's own space, so the centre goes through ToRoot to be comparable
    // with the eye.
    const XMVECTOR centre =
        XMVector3TransformCoord(XMLoadFloat3(&node.GetAABB().Center), XMLoadFloat4x4(&node.GetToRoot()));
    return XMVectorGetX(XMVector3Length(centre - eye));
}

// The non-instanced nodes holding a transparent mesh, in the order Accept reaches them.
class TransparentNodeCollector : public IVisitor {
public:
    TransparentNodeCollector(XMVECTOR eye, std::vector<TransparentItem>& items)
        : eye(eye)
        , items(items)
    {}

    void Visit(std::shared_ptr<SceneNode> node) override
    {
        // Instanced nodes are skipped because CollectInstances adds them from the registries;
        // taking them here too would blend them twice.
        if (const auto mesh = std::dynamic_pointer_cast<MeshNode>(node)) {
            if (!mesh->IsInstanced() && HoldsTransparentMesh(*mesh))
                items.push_back({Kind::Static, DistanceFrom(eye, *mesh), node, {}});
        } else if (const auto animated = std::dynamic_pointer_cast<AnimatedMeshNode>(node)) {
            if (!animated->IsInstanced() && HoldsTransparentMesh(*animated))
                items.push_back({Kind::Skinned, DistanceFrom(eye, *animated), node, {}});
        }
    }

private:
    XMVECTOR eye;
    // A reference to the caller's list, which must outlive the collector.
    std::vector<TransparentItem>& items;
};

// One item per visible member of each group with transparent meshes: sorting needs each
// member at its own distance, so each is drawn as an instance of its own.
template <class Registry>
void CollectInstances(Registry& registry, Kind kind, XMVECTOR eye, std::vector<TransparentItem>& items)
{
    for (const InstanceGroupDraw& group : PlanInstanceDraws(registry, MeshSelection::Transparent)) {
        if (group.meshes.empty())
            continue;
        const auto& members = registry.GetGroups().at(group.name);
        for (const VisibleInstance& entry : group.entries) {
            // An index beyond the group's current members is dropped, not read out of bounds.
            if (entry.index >= members.size())
                continue;
            TransparentItem item{kind, DistanceFrom(eye, *members[entry.index]), members[entry.index], group};
            // The item starts as a copy of the whole group and is cut down to one member: a group
            // with three visible members yields three items, each with one entry and an instance
            // count of 1 on every mesh.
            item.instance.entries = {entry};
            for (InstanceGroupDraw::MeshEntry& mesh : item.instance.meshes)
                mesh.draw.instanceCount = 1;
            items.push_back(std::move(item));
        }
    }
}
} // namespace

std::vector<TransparentItem> PlanTransparentItems(Scene& scene, SceneNode& group, const BasicCameraNode& camera)
{
    // With row vectors, row 3 of ToRoot is the translation, which is the camera's position in root
    // space.
    const XMVECTOR eye = XMLoadFloat4x4(&camera.GetToRoot()).r[3];
    std::vector<TransparentItem> items;
    TransparentNodeCollector collector(eye, items);
    group.Accept(collector);
    CollectInstances(scene.GetMeshManager(), Kind::InstancedStatic, eye, items);
    CollectInstances(scene.GetSkinnedMeshManager(), Kind::InstancedSkinned, eye, items);
    // Distances 3, 7, 12, 7 become 12, 7, 7, 3. The two sevens stay in collection order: walked
    // nodes, then static groups, then skinned groups.
    std::stable_sort(items.begin(), items.end(),
                     [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
    return items;
}

void DrawTransparentItems(const std::vector<TransparentItem>& items, const LitEffects& effects,
                          const std::shared_ptr<BasicCameraNode>& camera, const std::shared_ptr<Texture>& shadowMap,
                          const GameTimerDelta& timing, CommandList& commandList)
{
    if (items.empty())
        return;
    // Transparent-pass visitors draw a node's transparent meshes with the blending pipeline.
    SceneVisitor visitor(&commandList, camera, &effects.staticEffect, true, shadowMap);
    SceneVisitorAnim animVisitor(&commandList, camera, &effects.skinnedEffect, true, shadowMap);
    for (const TransparentItem& item : items) {
        // Items are not batched by kind, since grouping them would break the back-to-front order
        // between kinds.
        switch (item.kind) {
        case Kind::Static:
            // Visit is called directly instead of Accept, so the node's children are not walked;
            // those with transparent meshes have items of their own.
            visitor.Visit(item.node);
            break;
        case Kind::Skinned:
            animVisitor.Visit(item.node);
            break;
        case Kind::InstancedStatic:
            effects.instancedEffect.DrawTransparent(commandList, timing, item.instance);
            break;
        case Kind::InstancedSkinned:
            effects.instancedSkinnedEffect.DrawTransparent(commandList, timing, item.instance);
            break;
        }
    }
}
