#include "ui/AnimMenuUI.h"

#include "actors/Actor.h"
#include "actors/ActorAnimationPlayer.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "ui/WorldEdits.h"

#include <imgui.h>
#include <mmsystem.h>

#include <DirectXMath.h>

#include <cmath>
#include <string>

using namespace DirectX;

const std::wstring AnimMenuUI::kPlayMusicCommand = L"play data/sound/349_604_2.8.0.3.mp3";
// The media control seek stops the music and rewinds it to the beginning.
const std::wstring AnimMenuUI::kRewindMusicCommand = L"seek data/sound/349_604_2.8.0.3.mp3 to start";

namespace {
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;

void SendMusicCommand(const std::wstring& command)
{
    // Failures (no file, no audio device) are ignored: the player still follows the buttons.
    mciSendStringW(command.c_str(), nullptr, 0, HWND{});
}

// One "<label> Time Point" slider per key. Every key of a list shares the label, so each key's
// widgets live under their own ID (the key's index) and never answer for another key.
bool KeyTimeSlider(const char* label, float& time, float totalTimeSec)
{
    return ImGui::SliderFloat(label, &time, 0.0f, totalTimeSec, "%.4f");
}

// Each list's editors answer whether they changed a key.
bool TranslationKeys(std::vector<TranslationKey>& keys, float totalTimeSec)
{
    bool edited = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        edited |= KeyTimeSlider("T Time Point", keys[i].time, totalTimeSec);
        const std::string label = "Trc " + std::to_string(i);
        edited |= ImGui::SliderFloat3(label.c_str(), &keys[i].value.x, -2.0f, 2.0f, "%.3f");
        ImGui::PopID();
    }
    return edited;
}

// The quaternion as angles in degrees about X, Y and Z.
XMFLOAT3 AnglesOf(const XMFLOAT4& q)
{
    const float x = std::atan2(2.0f * (q.x * q.w + q.y * q.z), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
    const float y = std::asin(2.0f * (q.w * q.y - q.x * q.z));
    const float z = std::atan2(2.0f * (q.x * q.y + q.z * q.w), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
    return {x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian};
}

bool RotationKeys(std::vector<RotationKey>& keys, float totalTimeSec)
{
    bool edited = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        edited |= KeyTimeSlider("R Time Point", keys[i].time, totalTimeSec);
        XMFLOAT3 angles = AnglesOf(keys[i].value);
        const std::string label = "YPRc " + std::to_string(i);
        if (ImGui::SliderFloat3(label.c_str(), &angles.x, -180.0f, 180.0f, "%.3f")) {
            edited = true;
            // First value pitch, second yaw, third roll.
            XMStoreFloat4(&keys[i].value,
                          XMQuaternionRotationRollPitchYaw(angles.x * kRadiansPerDegree, angles.y * kRadiansPerDegree,
                                                           angles.z * kRadiansPerDegree));
        }
        ImGui::PopID();
    }
    return edited;
}

bool ScaleKeys(std::vector<ScaleKey>& keys, float totalTimeSec)
{
    bool edited = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        edited |= KeyTimeSlider("S Time Point", keys[i].time, totalTimeSec);
        const std::string label = "Scc " + std::to_string(i);
        edited |= ImGui::SliderFloat3(label.c_str(), &keys[i].value.x, 0.0001f, 2.0f, "%.3f");
        ImGui::PopID();
    }
    return edited;
}

// True when a key of the track was edited.
bool TrackChannels(const Actor& actor, ActorTrack& track, float totalTimeSec)
{
    const std::string header = "Actor " + std::to_string(actor.GetId()) + " " + actor.GetName() + " channel";
    if (!ImGui::CollapsingHeader(header.c_str()))
        return false;
    bool edited = false;
    // Tracks of different actors may share names: their entries are kept apart by the actor.
    ImGui::PushID(&track);
    if (ImGui::TreeNode("Translation channels")) {
        edited |= TranslationKeys(track.translations, totalTimeSec);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Rotation channels")) {
        edited |= RotationKeys(track.rotations, totalTimeSec);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Scale channels")) {
        edited |= ScaleKeys(track.scales, totalTimeSec);
        ImGui::TreePop();
    }
    ImGui::PopID();
    return edited;
}
} // namespace

void AnimMenuUI::OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>)
{
    if (!CanDraw())
        return;
    const auto logic = std::dynamic_pointer_cast<BaseEngineLogic>(Engine::Get()->GetLogic());
    const std::shared_ptr<ActorAnimationPlayer> player = logic ? logic->GetAnimationPlayer() : nullptr;

    if (ImGui::Begin("Player Menu") && player) {
        float seconds = player->GetTime();
        if (ImGui::SliderFloat("Time", &seconds, 0.0f, player->GetTotalTimeSec(), "%.4f"))
            player->SetTime(seconds);
        if (ImGui::Button("Play")) {
            player->SetPaused(false);
            SendMusicCommand(kPlayMusicCommand);
        }
        ImGui::SameLine();
        if (ImGui::Button("Stop")) {
            // The clock keeps its time: Play resumes the animation where it stopped.
            player->SetPaused(true);
            SendMusicCommand(kRewindMusicCommand);
        }
        for (auto& [actor, track] : player->GetTracks()) {
            if (actor && TrackChannels(*actor, track, player->GetTotalTimeSec()) && edits) {
                edits->For(logic->GetWorldGeneration());
                edits->tracks.insert(actor->GetId());
            }
        }
    }
    ImGui::End();
}
