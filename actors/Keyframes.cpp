/*
 * Samples three independent key lists at one time and composes the results into a single matrix.
 * EvaluateKeyframes turns away empty lists first, because FindKeys reads the last key unchecked;
 * Lerp3 and Slerp then let FindKeys choose the two keys and the fraction to blend.
 */
#include "actors/Keyframes.h"

#include <algorithm>

using namespace DirectX;

namespace {

// Value of one key list at time s: clamped at both ends, otherwise the pair around s and the
// fraction between them (0.5 when the pair is closer than 0.1 ms).
template <class Key>
void FindKeys(const std::vector<Key>& keys, float s, const Key*& from, const Key*& to, float& fraction)
{
    fraction = 0.0f;
    if (keys.size() == 1 || s >= keys.back().time) {
        from = to = &keys.back();
        return;
    }
    // Times at or past the last key have returned above, so next is never the end. With keys at 0,
    // 1 and 3, s = 1.5 gives the pair 1 and 3 with fraction 0.25; s = 1 gives the pair 0 and 1
    // with fraction 1, which is the key itself.
    auto next = std::lower_bound(keys.begin(), keys.end(), s, [](const Key& key, float t) { return key.time < t; });
    if (next == keys.begin()) {
        from = to = &*next;
        return;
    }
    to = &*next;
    from = &*(next - 1);
    const float span = to->time - from->time;
    fraction = span > 0.0001f ? (s - from->time) / span : 0.5f;
}

template <class Key>
XMVECTOR Lerp3(const std::vector<Key>& keys, float s)
{
    const Key* a;
    const Key* b;
    float f;
    FindKeys(keys, s, a, b, f);
    return XMVectorLerp(XMLoadFloat3(&a->value), XMLoadFloat3(&b->value), f);
}

XMVECTOR Slerp(const std::vector<RotationKey>& keys, float s)
{
    const RotationKey* a;
    const RotationKey* b;
    float f;
    FindKeys(keys, s, a, b, f);
    return XMQuaternionSlerp(XMLoadFloat4(&a->value), XMLoadFloat4(&b->value), f);
}

} // namespace

XMFLOAT4X4 EvaluateKeyframes(const std::vector<TranslationKey>& translations, const std::vector<ScaleKey>& scales,
                             const std::vector<RotationKey>& rotations, float seconds)
{
    XMFLOAT4X4 result;
    if (translations.empty() || scales.empty() || rotations.empty()) {
        XMStoreFloat4x4(&result, XMMatrixIdentity());
        return result;
    }
    const XMVECTOR translation = Lerp3(translations, seconds);
    const XMVECTOR scale = Lerp3(scales, seconds);
    const XMVECTOR rotation = Slerp(rotations, seconds);
    // The zero vector is the rotation origin: the turn is about the local origin and adds no
    // offset to the translation.
    XMStoreFloat4x4(&result, XMMatrixAffineTransformation(scale, XMVectorZero(), rotation, translation));
    return result;
}
