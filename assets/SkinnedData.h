#pragma once
// The skeleton and animation clips of a skinned model: parent links and offset matrices per
// bone, and per clip one key list set per bone. GetFinalTransforms turns a clip at a time
// into the bone matrices the skinned effects upload.

#include "actors/Keyframes.h" // the key layouts and their evaluation, shared with actor tracks

#include <DirectXMath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The key lists of one bone in one clip.
class BoneAnimation {
public:
    std::vector<TranslationKey> translations;
    std::vector<ScaleKey> scales;
    std::vector<RotationKey> rotations;

    // The bone's local transform at `seconds`, evaluated as actor tracks are.
    DirectX::XMFLOAT4X4 Interpolate(float seconds) const;
    // The time of the last key of any list; 0 without keys.
    float GetEndTime() const;
};

struct AnimationClip {
    std::unordered_map<std::string, std::shared_ptr<BoneAnimation>> boneAnimationsByName;
    // By bone index; an empty entry means the bone has no keys in this clip.
    std::vector<std::shared_ptr<BoneAnimation>> boneAnimations;

    float GetClipEndTime() const;
};

class SkinnedData {
public:
    // The most bone matrices a skinned draw uploads.
    static constexpr uint32_t MaxBones = 96;

    uint32_t GetBoneCount() const { return static_cast<uint32_t>(boneOffsets.size()); }
    // 0 for an unknown clip.
    float GetClipEndTime(const std::string& clipName) const;
    // Writes transpose(offset × toRoot) of the first bones of the clip at `seconds` into `out`;
    // `out` keeps its length and only its first min(bone count, out.size()) entries change.
    // Nothing is written for an unknown clip.
    void GetFinalTransforms(const std::string& clipName, float seconds, std::vector<DirectX::XMFLOAT4X4>& out) const;
    // The clip played by the animation component: the first in import order; "" without clips.
    const std::string& GetFirstClipName() const;

    std::vector<int32_t> boneHierarchy;
    std::vector<DirectX::XMFLOAT4X4> boneOffsets;
    std::unordered_map<std::string, AnimationClip> animations;
    std::vector<std::string> clipOrder; // clip names in import order
};
