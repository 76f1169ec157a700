#pragma once
// "Actor Menu": the renderer's clear colour and the scene's fog, and for one actor chosen by id
// its transform, point-mass values, camera, light, shadow camera and mesh, edited live. It is
// also the element through which window messages reach Dear ImGui's platform backend.

#include "ui/BaseUI.h"

#include <DirectXMath.h>

#include "actors/ActorTypes.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class Actor;
class LightNode;
class ShadowCameraNode;
struct WorldEdits;

class ActorMenuUI : public BaseUI {
public:
    using BaseUI::BaseUI;

    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    int32_t GetZOrder() const override { return 1; }
    // Hands the message to Dear ImGui; 1 when its backend consumed it (it never does).
    int32_t OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Reads every section's values from the actor with id `actId` (what typing an id does).
    void SelectActor(int32_t id);
    int32_t GetActorId() const { return actId; }
    bool HasTransform() const { return hasTransform; }
    bool HasParticle() const { return hasParticle; }
    const std::string& GetActorName() const { return actorName; }
    const DirectX::XMFLOAT3& GetYawPitchRoll() const { return yawPitchRoll; }
    float GetMass() const { return mass; }
    bool HasCamera() const { return hasCamera; }
    bool HasLight() const { return hasLight; }
    bool HasShadow() const { return hasShadow; }
    bool HasMesh() const { return hasMesh; }
    const std::string& GetMeshText() const { return meshText; }
    // Where the editors note what they changed, for the save (none: nothing is noted).
    void SetEdits(std::shared_ptr<WorldEdits> worldEdits) { edits = std::move(worldEdits); }

private:
    void FogSection();
    void ActorsSection();
    void Select();
    void SelectTransform(const Actor& actor);
    void SelectParticle(const Actor& actor);
    void SelectCamera(const Actor& actor);
    void SelectLight(const Actor& actor);
    void SelectShadow(const Actor& actor);
    void SelectMesh(const Actor& actor);
    static std::shared_ptr<LightNode> LightNodeOf(const Actor* actor);
    static std::shared_ptr<ShadowCameraNode> ShadowNodeOf(const Actor* actor);
    // The editors write to the live actor's components; null when the actor is gone.
    void TransformEditors(const Actor* actor);
    void ParticleEditors(const Actor* actor);
    void CameraEditors(const Actor* actor);
    void LightEditors(const Actor* actor);
    void ShadowEditors(const Actor* actor);
    // Notes an edit of the selected actor's section, or of a scene setting.
    void NoteActorEdit(std::set<ActorId> WorldEdits::*section);
    void NoteSceneEdit(bool WorldEdits::*setting);
    // After the world was built again (live reload), the selection is read from the actor that
    // now has the id.
    void FollowWorldReload();

    int32_t actId = 0;
    bool hasTransform = false;
    DirectX::XMFLOAT4X4 world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DirectX::XMFLOAT3 scale{1.0f, 1.0f, 1.0f};
    DirectX::XMFLOAT3 yawPitchRoll{0.0f, 0.0f, 0.0f}; // degrees
    DirectX::XMFLOAT4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    DirectX::XMFLOAT3 translation{0.0f, 0.0f, 0.0f};
    bool hasParticle = false;
    float damping = 1.0f;
    float radius = 1.0f;
    float mass = 1.0f;
    bool hasCamera = false;
    float fov = 1.0f; // degrees
    float nearPlane = 1.0f;
    float farPlane = 1.0f;
    bool hasLight = false;
    int32_t lightType = 0;
    float strength[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float attenuation[3] = {1.0f, 1.0f, 1.0f};
    float range = 1.0f;
    float spot = 1.0f;
    float ambient[3] = {0.01f, 0.01f, 0.01f};
    bool hasShadow = false;
    int32_t shadowMapWidth = 1;
    int32_t shadowMapHeight = 1;
    int32_t depthBias = 1;
    float depthBiasClamp = 0.1f;
    float slopeScaledDepthBias = 1.0f;
    bool hasMesh = false;
    std::string meshText;
    std::string actorName;
    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float fogColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogStart = 0.0f;
    float fogRange = 0.0f;
    std::shared_ptr<WorldEdits> edits;
    uint32_t seenWorldGeneration = 0;
};
