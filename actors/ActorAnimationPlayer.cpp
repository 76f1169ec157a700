#include "actors/ActorAnimationPlayer.h"

#include "actors/Actor.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "events/GameTimerDelta.h"
#include "logic/IEngineLogic.h"

#include <algorithm>
#include <cmath>

using namespace DirectX;

ActorAnimationPlayer::ActorAnimationPlayer(IEngineLogic& logic)
    : logic(logic)
{
}

namespace {

template <class Key>
void SortByTime(std::vector<Key>& keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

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

XMVECTOR Lerp3(const std::vector<TranslationKey>& keys, float s)
{
    const TranslationKey* a;
    const TranslationKey* b;
    float f;
    FindKeys(keys, s, a, b, f);
    return XMVectorLerp(XMLoadFloat3(&a->value), XMLoadFloat3(&b->value), f);
}

XMVECTOR Lerp3(const std::vector<ScaleKey>& keys, float s)
{
    const ScaleKey* a;
    const ScaleKey* b;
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

void ActorAnimationPlayer::LoadActorTrack(pugi::xml_node element)
{
    const pugi::xml_node nameElement = element.child("AnimationForActorName");
    if (!nameElement)
        return;
    std::shared_ptr<Actor> actor = logic.GetActorByName(nameElement.text().get()).lock();
    if (!actor)
        return;
    std::shared_ptr<TransformComponent> transform = actor->GetComponent<TransformComponent>().lock();
    if (!transform)
        return;

    // Read every keyframe first, so that a bad value leaves the track as it was.
    ActorTrack added;
    for (pugi::xml_node keyframe = element.child("RelativeKeyframe"); keyframe;
         keyframe = keyframe.next_sibling("RelativeKeyframe")) {
        const float t = ReadXmlFloat(keyframe.child("TimePosSec"), 0.0f);
        if (pugi::xml_node translation = keyframe.child("Translation")) {
            TranslationKey key{t, {}};
            ReadXmlVector(translation, key.value);
            added.translations.push_back(key);
        }
        if (pugi::xml_node yawPitchRoll = keyframe.child("YawPitchRoll")) {
            XMFLOAT3 angles(0.0f, 0.0f, 0.0f);
            ReadXmlAngles(yawPitchRoll, angles);
            added.rotations.push_back(RotationKey{t, QuaternionFromYawPitchRoll(angles)});
        }
        if (pugi::xml_node scale = keyframe.child("Scale")) {
            ScaleKey key{t, {}};
            ReadXmlVector(scale, key.value);
            added.scales.push_back(key);
        }
    }

    auto [entry, isNew] = tracks.try_emplace(actor);
    ActorTrack& track = entry->second;
    if (isNew) {
        // The actor's placement now is the key at time 0 of each list.
        XMVECTOR scale, rotation, translation;
        const XMMATRIX world = XMLoadFloat4x4(&transform->GetWorld());
        if (!XMMatrixDecompose(&scale, &rotation, &translation, world)) {
            scale = XMVectorSet(1.0f, 1.0f, 1.0f, 0.0f);
            rotation = XMQuaternionIdentity();
            translation = world.r[3];
        }
        TranslationKey t0{0.0f, {}};
        ScaleKey s0{0.0f, {}};
        RotationKey r0{0.0f, {}};
        XMStoreFloat3(&t0.value, translation);
        XMStoreFloat3(&s0.value, scale);
        XMStoreFloat4(&r0.value, rotation);
        track.translations.push_back(t0);
        track.scales.push_back(s0);
        track.rotations.push_back(r0);
    }
    track.translations.insert(track.translations.end(), added.translations.begin(), added.translations.end());
    track.scales.insert(track.scales.end(), added.scales.begin(), added.scales.end());
    track.rotations.insert(track.rotations.end(), added.rotations.begin(), added.rotations.end());
    // Evaluation searches by time; keys written out of order are put in order here.
    SortByTime(track.translations);
    SortByTime(track.scales);
    SortByTime(track.rotations);
}

XMFLOAT4X4 ActorAnimationPlayer::Evaluate(const ActorTrack& track, float seconds)
{
    XMFLOAT4X4 result;
    if (track.translations.empty() || track.scales.empty() || track.rotations.empty()) {
        XMStoreFloat4x4(&result, XMMatrixIdentity());
        return result;
    }
    const XMVECTOR translation = Lerp3(track.translations, seconds);
    const XMVECTOR scale = Lerp3(track.scales, seconds);
    const XMVECTOR rotation = Slerp(track.rotations, seconds);
    XMStoreFloat4x4(&result, XMMatrixAffineTransformation(scale, XMVectorZero(), rotation, translation));
    return result;
}

void ActorAnimationPlayer::Update(const GameTimerDelta& timing)
{
    if (!paused) {
        time += timing.deltaTime;
        lastStep = timing.deltaTime;
    }
    const float seconds = static_cast<float>(static_cast<double>(time) / 1e9);
    for (const auto& [actor, track] : tracks) {
        const XMFLOAT4X4 world = Evaluate(track, seconds);
        if (auto transform = actor->GetComponent<TransformComponent>().lock())
            transform->SetWorld(world);
    }
}

void ActorAnimationPlayer::SetTime(float seconds)
{
    // nearbyint rounds to nearest with ties to even in the default rounding mode.
    time = static_cast<int64_t>(std::nearbyint(static_cast<double>(seconds) * 1e9));
    lastStep = time;
}

float ActorAnimationPlayer::GetTime() const
{
    return static_cast<float>(static_cast<double>(time) / 1e9);
}
