/*
 * Evaluates a clip at a given time into one matrix per bone, and reports how long clips last. Each
 * bone's keys give a transform relative to its parent, which is chained up to the root and
 * combined with the bone's offset. The hierarchy, the offsets and a clip's bone list are all read
 * by the same bone index.
 */
#include "assets/SkinnedData.h"

#include <algorithm>

using namespace DirectX;

XMFLOAT4X4 BoneAnimation::Interpolate(float seconds) const
{
    return EvaluateKeyframes(translations, scales, rotations, seconds);
}

float BoneAnimation::GetEndTime() const
{
    // Only the last key of each list is read, so keys must be in time order. Lists ending at 1.5
    // and 2.0 with the third empty give 2.0.
    float end = 0.0f;
    if (!translations.empty())
        end = std::max(end, translations.back().time);
    if (!scales.empty())
        end = std::max(end, scales.back().time);
    if (!rotations.empty())
        end = std::max(end, rotations.back().time);
    return end;
}

float AnimationClip::GetClipEndTime() const
{
    float end = 0.0f;
    for (const auto& bone : boneAnimations)
        if (bone)
            end = std::max(end, bone->GetEndTime());
    return end;
}

float SkinnedData::GetClipEndTime(const std::string& clipName) const
{
    auto clip = animations.find(clipName);
    return clip == animations.end() ? 0.0f : clip->second.GetClipEndTime();
}

const std::string& SkinnedData::GetFirstClipName() const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    return clipOrder.empty() ? none : clipOrder.front();
}

void SkinnedData::GetFinalTransforms(const std::string& clipName, float seconds, std::vector<XMFLOAT4X4>& out) const
{
    auto found = animations.find(clipName);
    if (found == animations.end())
        return;
    const AnimationClip& clip = found->second;
    // The shortest list sets the count, which keeps every index below in range; a clip's own list
    // may be shorter and is tested per bone.
    const size_t count = std::min({boneOffsets.size(), boneHierarchy.size(), out.size()});

    // Bones are numbered depth-first, so a parent's index is below its child's and its
    // to-root transform is ready when the child needs it; a parent index that breaks this
    // (a hand-made or damaged skeleton) is treated as the root.
    std::vector<XMMATRIX> toRoot(count);
    for (size_t i = 0; i < count; ++i) {
        const BoneAnimation* bone = i < clip.boneAnimations.size() ? clip.boneAnimations[i].get() : nullptr;
        XMFLOAT4X4 local;
        if (bone)
            local = bone->Interpolate(seconds);
        else
            XMStoreFloat4x4(&local, XMMatrixIdentity());
        const XMMATRIX toParent = XMLoadFloat4x4(&local);
        const int32_t parent = boneHierarchy[i];
        // For bone 3 a parent of 1 is used, while 3, 5 or -1 makes it a root.
        const bool hasParent = i > 0 && parent >= 0 && static_cast<size_t>(parent) < i;
        // With row vectors the bone's own transform stands on the left and applies first.
        toRoot[i] = hasParent ? XMMatrixMultiply(toParent, toRoot[static_cast<size_t>(parent)]) : toParent;
    }
    for (size_t i = 0; i < count; ++i) {
        const XMMATRIX offset = XMLoadFloat4x4(&boneOffsets[i]);
        // The offset applies first, taking a vertex into bone space before toRoot moves it. Only
        // the output is transposed, as toRoot was needed untransposed for the children.
        XMStoreFloat4x4(&out[i], XMMatrixTranspose(XMMatrixMultiply(offset, toRoot[i])));
    }
}
