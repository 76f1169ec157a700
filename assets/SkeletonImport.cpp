/*
 * Numbers the bones by walking the node tree, takes their offsets from the meshes, then uses the
 * same numbers to place parent links and animation keys. BuildSkeleton runs first and its result
 * is handed to BuildSkinnedData, which only reads it. Nodes, mesh bones and animation channels are
 * matched by name alone, so equal names mean the same bone.
 */
#include "assets/SkeletonImport.h"

#include <assimp/scene.h>

#include <unordered_set>

using namespace DirectX;

namespace {

// Assimp's files leave the rate out now and then; 25 ticks per second is Assimp's own fallback.
constexpr double DefaultTicksPerSecond = 25.0;

XMFLOAT4X4 Identity()
{
    XMFLOAT4X4 identity;
    XMStoreFloat4x4(&identity, XMMatrixIdentity());
    return identity;
}

// Assimp matrices apply to column vectors; the engine's to row vectors.
XMFLOAT4X4 Transposed(const aiMatrix4x4& m)
{
    // The constructor takes its values row by row, so passing each column in turn transposes the
    // matrix. The translation in a4, b4, c4 ends up in the fourth row, where row-vector maths
    // expects it.
    return XMFLOAT4X4(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4);
}

// Meshes that share a bone contribute its name once.
std::unordered_set<std::string> MeshBoneNames(const aiScene& scene)
{
    std::unordered_set<std::string> names;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b)
            names.insert(scene.mMeshes[m]->mBones[b]->mName.C_Str());
    return names;
}

// Depth-first, children in order: a node is a bone when it is a mesh bone or lies below one.
void AddNodeBones(const aiNode& node, bool insideBone, const std::unordered_set<std::string>& meshBones,
                  Skeleton& skeleton)
{
    // The node is added before its children, so a parent receives the lower index. Passing isBone
    // down gives nodes without weights an index too, as their keys still move the bones below
    // them.
    const std::string name = node.mName.C_Str();
    const bool isBone = insideBone || meshBones.count(name) > 0;
    if (isBone)
        skeleton.Add(name);
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        AddNodeBones(*node.mChildren[c], isBone, meshBones, skeleton);
}

// Writes a link only when both the node and its direct parent are in the skeleton. The hierarchy
// must already have one entry per bone, because entries are assigned by index.
void LinkParents(const aiNode& node, const Skeleton& skeleton, std::vector<int32_t>& hierarchy)
{
    const Skeleton::Bone* bone = skeleton.Find(node.mName.C_Str());
    const Skeleton::Bone* parent = node.mParent ? skeleton.Find(node.mParent->mName.C_Str()) : nullptr;
    if (bone && parent)
        hierarchy[bone->index] = static_cast<int32_t>(parent->index);
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        LinkParents(*node.mChildren[c], skeleton, hierarchy);
}

std::shared_ptr<BoneAnimation> BuildBoneAnimation(const aiNodeAnim& channel, double ticksPerSecond)
{
    auto bone = std::make_shared<BoneAnimation>();
    // At 25 ticks per second a tick lasts 0.04 s, so a key at tick 50 lands at 2 s. The product is
    // formed in double and narrowed to float last.
    const double secondsPerTick = 1.0 / ticksPerSecond;
    auto seconds = [secondsPerTick](double ticks) { return static_cast<float>(ticks * secondsPerTick); };
    for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
        const aiVectorKey& key = channel.mPositionKeys[k];
        bone->translations.push_back({seconds(key.mTime), XMFLOAT3(key.mValue.x, key.mValue.y, key.mValue.z)});
    }
    for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
        const aiVectorKey& key = channel.mScalingKeys[k];
        bone->scales.push_back({seconds(key.mTime), XMFLOAT3(key.mValue.x, key.mValue.y, key.mValue.z)});
    }
    for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
        const aiQuatKey& key = channel.mRotationKeys[k];
        // The components are passed by name because aiQuaternion stores w first while the XMFLOAT4
        // here holds it last.
        bone->rotations.push_back(
            {seconds(key.mTime), XMFLOAT4(key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w)});
    }
    return bone;
}

// One entry per skeleton bone; a channel whose node is not a bone moves nothing that is drawn
// and is left out.
AnimationClip BuildClip(const aiAnimation& animation, const Skeleton& skeleton)
{
    AnimationClip clip;
    // Bones without a channel keep the null pointer made here, which GetFinalTransforms reads as
    // an identity local transform.
    clip.boneAnimations.resize(skeleton.GetBoneCount());
    // A zero or negative rate is replaced before BuildBoneAnimation divides by it.
    const double ticksPerSecond = animation.mTicksPerSecond > 0.0 ? animation.mTicksPerSecond : DefaultTicksPerSecond;
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        const std::string name = channel.mNodeName.C_Str();
        const Skeleton::Bone* bone = skeleton.Find(name);
        if (!bone)
            continue;
        std::shared_ptr<BoneAnimation> keys = BuildBoneAnimation(channel, ticksPerSecond);
        // Both containers share one BoneAnimation, so the copy into the map has to come before the
        // move. A later channel for the same bone replaces the earlier one in both.
        clip.boneAnimationsByName[name] = keys;
        clip.boneAnimations[bone->index] = std::move(keys);
    }
    return clip;
}

} // namespace

bool Skeleton::Add(const std::string& name)
{
    // Known names are accepted before the size test, so a bone already held still succeeds when
    // the skeleton is full.
    if (bones.count(name))
        return true;
    if (bones.size() >= SkinnedData::MaxBones) {
        ++dropped;
        return false;
    }
    // The size before insertion is the next free index, so indices run from 0 without gaps, up to
    // 95 with a limit of 96.
    bones.emplace(name, Bone{static_cast<uint32_t>(bones.size()), Identity()});
    return true;
}

const Skeleton::Bone* Skeleton::Find(const std::string& name) const
{
    auto found = bones.find(name);
    return found == bones.end() ? nullptr : &found->second;
}

Skeleton::Bone* Skeleton::Find(const std::string& name)
{
    auto found = bones.find(name);
    return found == bones.end() ? nullptr : &found->second;
}

Skeleton BuildSkeleton(const aiScene& scene)
{
    Skeleton skeleton;
    const std::unordered_set<std::string> meshBones = MeshBoneNames(scene);
    if (scene.mRootNode)
        AddNodeBones(*scene.mRootNode, meshBones.count(scene.mRootNode->mName.C_Str()) > 0, meshBones, skeleton);

    // Runs after the tree walk so that bones with a node keep their depth-first numbers and those
    // without one are numbered behind them.
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b) {
            const aiBone& meshBone = *scene.mMeshes[m]->mBones[b];
            const std::string name = meshBone.mName.C_Str();
            // A true result means the name is present, whether new or known, so the Find below
            // cannot return null.
            if (!skeleton.Add(name))
                continue;
            // When several meshes carry the same bone, the offset of the last one stays.
            skeleton.Find(name)->offset = Transposed(meshBone.mOffsetMatrix);
        }
    }
    return skeleton;
}

std::shared_ptr<SkinnedData> BuildSkinnedData(const aiScene& scene, const Skeleton& skeleton)
{
    if (scene.mNumAnimations == 0)
        return nullptr;
    auto data = std::make_shared<SkinnedData>();
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& animation = *scene.mAnimations[a];
        const std::string name = animation.mName.C_Str();
        // Tested before the insertion below, which would make the name known. Two animations
        // called "Walk" give one entry in clipOrder, at the first one's place, holding the second
        // one's keys.
        if (data->animations.count(name) == 0)
            data->clipOrder.push_back(name);
        data->animations.insert_or_assign(name, BuildClip(animation, skeleton));
    }

    const uint32_t count = skeleton.GetBoneCount();
    // Sized before LinkParents writes into it. Bone 0 may keep this 0, since GetFinalTransforms
    // takes the first bone as a root whatever its entry says.
    data->boneHierarchy.assign(count, 0);
    if (scene.mRootNode)
        LinkParents(*scene.mRootNode, skeleton, data->boneHierarchy);
    data->boneOffsets.assign(count, Identity());
    // Each bone's offset at its index; names are walked through the meshes' bones, the only
    // ones that carry offsets.
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b) {
            // Bones left out of the skeleton are not found and are skipped; bones that no mesh
            // names keep the identity assigned above.
            if (const Skeleton::Bone* bone = skeleton.Find(scene.mMeshes[m]->mBones[b]->mName.C_Str()))
                data->boneOffsets[bone->index] = bone->offset;
        }
    }
    return data;
}
