#pragma once
// Keyframe lists and their evaluation, shared by the actor animation player (whole actors moved
// along world-file paths) and skinned bone animation (bones moved by model clips): both
// interpolate translation and scale linearly and rotation spherically, composed into S · R · T.

#include <DirectXMath.h>

#include <vector>

struct TranslationKey {
    float time; // seconds
    DirectX::XMFLOAT3 value;
};
struct ScaleKey {
    float time;
    DirectX::XMFLOAT3 value;
};
struct RotationKey {
    float time;
    DirectX::XMFLOAT4 value; // unit quaternion (x, y, z, w)
};
static_assert(sizeof(TranslationKey) == 16 && sizeof(ScaleKey) == 16 && sizeof(RotationKey) == 20);

// S · R · T at the time in seconds, each list in ascending time order; identity when any list
// is empty. Each list is clamped at both ends; between two keys closer than 0.1 ms the value is
// taken halfway.
DirectX::XMFLOAT4X4 EvaluateKeyframes(const std::vector<TranslationKey>& translations,
                                      const std::vector<ScaleKey>& scales, const std::vector<RotationKey>& rotations,
                                      float seconds);
