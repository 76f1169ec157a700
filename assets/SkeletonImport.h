#pragma once
// The skeleton of a skinned model while it is imported: bone indices by name in depth-first
// order and their offset matrices, then the SkinnedData (parent links, offsets, clips) built
// from it. The skeleton itself is not kept.

#include "assets/SkinnedData.h"

#include <DirectXMath.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct aiScene;

class Skeleton {
public:
    struct Bone {
        uint32_t index = 0;
        DirectX::XMFLOAT4X4 offset; // mesh space to bone space, row vectors
    };

    // Adds a bone with an identity offset unless the name is known; false when the skeleton
    // already holds SkinnedData::MaxBones bones (the bone is then left out).
    bool Add(const std::string& name);
    const Bone* Find(const std::string& name) const;
    Bone* Find(const std::string& name);
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(bones.size()); }
    // Bones left out because the skeleton was full.
    uint32_t GetDroppedCount() const { return dropped; }

private:
    std::unordered_map<std::string, Bone> bones;
    uint32_t dropped = 0;
};

// The bones of the scene: every node from the first mesh bone met depth-first downwards, then
// mesh bones without a node, with the meshes' offset matrices. At most SkinnedData::MaxBones.
Skeleton BuildSkeleton(const aiScene& scene);

// Parent links, offsets and every clip of the scene over the skeleton, clips in import order;
// empty when the scene has no animations. Channels of nodes outside the skeleton are left out.
std::shared_ptr<SkinnedData> BuildSkinnedData(const aiScene& scene, const Skeleton& skeleton);
