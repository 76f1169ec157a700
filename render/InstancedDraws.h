#pragma once
// What the instanced effects draw for an instancing registry this frame: for every group
// that has members and survivors of the cull, the instance entries to upload, the group's
// instance view, the first member's meshes (whose materials and pose stand for the group)
// and the draw of each mesh.

#include "render/EffectCommon.h"
#include "scene/MeshManager.h"

#include <DirectXMath.h>

#include <memory>
#include <string>
#include <vector>

class Mesh;
class ShaderResourceView;

struct InstanceGroupDraw {
    std::string name;
    std::shared_ptr<ShaderResourceView> instanceView;
    std::vector<VisibleInstance> entries;
    // The first member's pose (skinned groups only).
    std::shared_ptr<std::vector<DirectX::XMFLOAT4X4>> bones;
    struct MeshEntry {
        std::shared_ptr<Mesh> mesh;
        effect::MeshDraw draw;
    };
    std::vector<MeshEntry> meshes;
};

// Which meshes of a group a pass draws: the shadow pass all of them, the lit pass the opaque
// ones, and the transparent ones after them.
enum class MeshSelection {
    All,
    Opaque,
    Transparent,
};

// Groups in registry order, each with the meshes of the selection (possibly none). A group
// without an instance view is not drawn.
std::vector<InstanceGroupDraw> PlanInstanceDraws(MeshManager& registry, MeshSelection selection);
std::vector<InstanceGroupDraw> PlanInstanceDraws(SkinnedMeshManager& registry, MeshSelection selection);
