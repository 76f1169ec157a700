#pragma once
// Moves whole actors along keyframed paths from the world file: per animated actor three key
// lists (translation, rotation, scale), evaluated at the player's clock every logic tick and
// written into the actor's TransformComponent.

#include "actors/Keyframes.h"

#include <DirectXMath.h>
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct GameTimerDelta;
class Actor;
class IEngineLogic;

// Key lists of one actor, each in ascending time order.
struct ActorTrack {
    std::vector<TranslationKey> translations;
    std::vector<ScaleKey> scales;
    std::vector<RotationKey> rotations;
};

class ActorAnimationPlayer {
public:
    using Tracks = std::unordered_map<std::shared_ptr<Actor>, ActorTrack>;

    // Actors are looked up by name through the logic.
    explicit ActorAnimationPlayer(IEngineLogic& logic);

    // Reads one child of ActorAnimations: AnimationForActorName and its RelativeKeyframe
    // children. A child naming no actor with a transform is ignored. Bad numbers throw
    // (XmlValueError / XmlRangeError) before any key of the child is stored.
    void LoadActorTrack(pugi::xml_node element);

    // Advances the clock (unless paused) and writes every track's matrix into its actor's transform.
    void Update(const GameTimerDelta& timing);

    // S · R · T at the time in seconds; identity when any key list is empty.
    static DirectX::XMFLOAT4X4 Evaluate(const ActorTrack& track, float seconds);

    void SetPaused(bool pause) { paused = pause; }
    bool IsPaused() const { return paused; }
    // The clock in nanoseconds is the value × 1e9 rounded to nearest, ties to even.
    void SetTime(float seconds);
    float GetTime() const;
    int64_t GetTimeNanoseconds() const { return time; }
    int64_t GetLastStep() const { return lastStep; }
    float GetTotalTimeSec() const { return totalTimeSec; }
    void SetTotalTimeSec(float seconds) { totalTimeSec = seconds; }
    const Tracks& GetTracks() const { return tracks; }
    // Drops every track (a world built again loads its own); the clock runs on.
    void ClearTracks() { tracks.clear(); }
    // The key lists themselves, for editing in place (the player menu).
    Tracks& GetTracks() { return tracks; }

private:
    IEngineLogic& logic;
    Tracks tracks;
    int64_t lastStep = 0;
    int64_t time = 0;
    bool paused = false;
    float totalTimeSec = 1.0f;
};
