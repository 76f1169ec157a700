/*
 * Turns each instancing group's visible list into a draw plan that can be followed without going
 * back to the registry. Both public overloads run one template over their registry, and the type
 * of the group's members picks where the pose comes from. The list is copied into the plan, so the
 * cull must have filled it first.
 */
#include "render/InstancedDraws.h"

#include "assets/Material.h"
#include "assets/Mesh.h"

namespace {
std::shared_ptr<std::vector<DirectX::XMFLOAT4X4>> BonesOf(const MeshNode&)
{
    return nullptr;
}

std::shared_ptr<std::vector<DirectX::XMFLOAT4X4>> BonesOf(const AnimatedMeshNode& node)
{
    return node.GetBoneMatrices();
}

template <class Registry>
std::vector<InstanceGroupDraw> Plan(Registry& registry, bool skipTransparent)
{
    std::vector<InstanceGroupDraw> plan;
    for (const auto& [name, members] : registry.GetGroups()) {
        if (members.empty())
            continue;
        InstanceGroupDraw group;
        group.name = name;
        group.instanceView = registry.GetInstanceView(name);
        group.entries = registry.GetVisibleList(name);
        // Nothing survived the cull, or the group's records are not on the GPU yet.
        if (group.entries.empty() || !group.instanceView)
            continue;
        // Relies on the check for empty members above; the result is null for plain meshes.
        group.bones = BonesOf(*members.front());
        const auto instanceCount = static_cast<uint32_t>(group.entries.size());
        for (const std::shared_ptr<Mesh>& mesh : members.front()->GetMeshes()) {
            if (!mesh || (skipTransparent && mesh->GetMaterial() && mesh->GetMaterial()->IsTransparent()))
                continue;
            if (const std::optional<effect::MeshDraw> draw = effect::PlanMeshDraw(*mesh, instanceCount))
                group.meshes.push_back({mesh, *draw});
        }
        // A group whose meshes were all skipped is still added, so a plan can have entries but no
        // meshes.
        plan.push_back(std::move(group));
    }
    return plan;
}
} // namespace

std::vector<InstanceGroupDraw> PlanInstanceDraws(MeshManager& registry, bool skipTransparent)
{
    return Plan(registry, skipTransparent);
}

std::vector<InstanceGroupDraw> PlanInstanceDraws(SkinnedMeshManager& registry, bool skipTransparent)
{
    return Plan(registry, skipTransparent);
}
