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
{}

namespace {

template <class Key>
void SortByTime(std::vector<Key>& keys)
{
    // The sort is stable, so keys with equal times keep their insertion order: the seeded key at
    // time 0 stays ahead of a loaded key at time 0.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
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
    // The three channels are independent. A keyframe with only a Translation adds nothing to the
    // other lists, so their lengths may differ.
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

    // A further element for the same actor finds the existing entry here and adds to it without
    // seeding again.
    auto [entry, isNew] = tracks.try_emplace(actor);
    ActorTrack& track = entry->second;
    if (isNew) {
        // The actor's placement now is the key at time 0 of each list.
        XMVECTOR scale, rotation, translation;
        const XMMATRIX world = XMLoadFloat4x4(&transform->GetWorld());
        // Decomposition fails for a matrix that cannot be split, such as one with a zero scale.
        // Then only the position is kept, read from the fourth row.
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
    // Appending can break the time order until the sorts below: keys at 0 and 5 joined by 2 and 1
    // read 0, 5, 2, 1 and end as 0, 1, 2, 5.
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
    return EvaluateKeyframes(track.translations, track.scales, track.rotations, seconds);
}

void ActorAnimationPlayer::Update(const GameTimerDelta& timing)
{
    // Pausing stops only the clock. The tracks are still written below, so a paused actor is held
    // at its pose and a SetTime made during the pause shows at the next Update.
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
    // The product is taken in single precision, as the slider's value is (0.1 s gives
    // 100 000 000 ns, not the 100 000 001 of a double product); nearbyint rounds to nearest
    // with ties to even in the default rounding mode. A typed value beyond the clock's range
    // (or not a number) pins the clock to its end instead of overflowing the conversion.
    const float nanoseconds = std::nearbyint(seconds * 1e9f);
    constexpr float kLimit = 9.2233715e18f; // the largest float below 2^63
    if (std::isnan(nanoseconds))
        time = 0;
    else
        time = static_cast<int64_t>(std::clamp(nanoseconds, -kLimit, kLimit));
    lastStep = time;
}

float ActorAnimationPlayer::GetTime() const
{
    return static_cast<float>(static_cast<double>(time) / 1e9);
}
