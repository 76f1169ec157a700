/*
 * Turns a registry's groups and visible lists into a draw plan, recording nothing itself. One
 * template serves both registries, and the BonesOf overloads supply the only difference, the pose.
 * The visible lists must already hold this frame's cull result.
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

bool Selects(MeshSelection selection, const Mesh& mesh)
{
    if (selection == MeshSelection::All)
        return true;
    // A mesh without a material counts as opaque: transparent is false, which equals the
    // comparison for Opaque and differs from it for Transparent.
    const bool transparent = mesh.GetMaterial() && mesh.GetMaterial()->IsTransparent();
    return transparent == (selection == MeshSelection::Transparent);
}

template <class Registry>
std::vector<InstanceGroupDraw> Plan(Registry& registry, MeshSelection selection)
{
    std::vector<InstanceGroupDraw> plan;
    for (const auto& [name, members] : registry.GetGroups()) {
        if (members.empty())
            continue;
        InstanceGroupDraw group;
        group.name = name;
        group.instanceView = registry.GetInstanceView(name);
        // Copied, so the plan keeps its entries when the next cull rewrites the list.
        group.entries = registry.GetVisibleList(name);
        // Nothing survived the cull, or the group's records are not on the GPU yet.
        if (group.entries.empty() || !group.instanceView)
            continue;
        group.bones = BonesOf(*members.front());
        const auto instanceCount = static_cast<uint32_t>(group.entries.size());
        for (const std::shared_ptr<Mesh>& mesh : members.front()->GetMeshes()) {
            if (!mesh || !Selects(selection, *mesh))
                continue;
            // A mesh for which no draw can be planned is left out; the group's other meshes still
            // draw.
            if (const std::optional<effect::MeshDraw> draw = effect::PlanMeshDraw(*mesh, instanceCount))
                group.meshes.push_back({mesh, *draw});
        }
        plan.push_back(std::move(group));
    }
    return plan;
}
} // namespace

std::vector<InstanceGroupDraw> PlanInstanceDraws(MeshManager& registry, MeshSelection selection)
{
    return Plan(registry, selection);
}

std::vector<InstanceGroupDraw> PlanInstanceDraws(SkinnedMeshManager& registry, MeshSelection selection)
{
    return Plan(registry, selection);
}
