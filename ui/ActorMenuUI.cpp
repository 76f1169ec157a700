/*
 * Draws a Dear ImGui window that shows and edits the fog, the background color and the components
 * of one actor chosen by id. Select copies the actor's values into the menu's own fields; in later
 * frames the editors draw those fields, and a widget that reports a change writes its value to the
 * live component. Transform, camera, light, shadow, fog and background edits are also noted in
 * WorldEdits under the current world generation. The actor is looked up again by id each frame, so
 * the menu never keeps it alive. Angles are degrees in the fields and radians in the components.
 */
#include "ui/ActorMenuUI.h"

#include "actors/Actor.h"
#include "actors/CameraComponent.h"
#include "actors/LightComponent.h"
#include "actors/MeshComponent.h"
#include "actors/ParticleComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "actors/TransformComponent.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/IEngineLogic.h"
#include "render/IRenderer.h"
#include "scene/LightNode.h"
#include "scene/Scene.h"
#include "scene/ShadowCameraNode.h"
#include "ui/WorldEdits.h"

#include <imgui.h>

using namespace DirectX;

// Dear ImGui's Win32 backend leaves this declaration to the code that forwards messages.
extern LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace {
// 180 / pi, used when values are read into the fields; kRadiansPerDegree undoes it when they are
// written back.
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = XM_PI / 180.0f;
// Below this inverse mass the particle counts as immovable (shown as the largest float).
constexpr float kSmallestInverseMass = 1.1920929e-7f;
constexpr float kLargestMass = 3.4028235e38f;

// Null when there is no logic or it is of another type, since dynamic_cast passes null through.
// The pointer owns nothing, so use it within the call and don't store it.
BaseEngineLogic* CurrentLogic()
{
    return dynamic_cast<BaseEngineLogic*>(Engine::Get()->GetLogic().get());
}

// Null when there is no logic or the id has no live actor. The returned pointer keeps the actor
// alive while the caller holds it, here for one frame's editors.
std::shared_ptr<Actor> LiveActor(int32_t id)
{
    const std::shared_ptr<IEngineLogic> logic = Engine::Get()->GetLogic();
    return logic ? logic->GetActor(static_cast<ActorId>(id)).lock() : nullptr;
}

// A read-only row of numbers: shown like an input field, never edited.
void ReadOnlyFloat4(const char* label, const float* values)
{
    // InputFloat4 wants a writable array even when read-only, so it gets a copy and the caller's
    // values can stay const.
    float copy[4] = {values[0], values[1], values[2], values[3]};
    ImGui::InputFloat4(label, copy, "%.4f", ImGuiInputTextFlags_ReadOnly);
}

// world = scaling · rotation · translation, and the scene-node components copy it next tick.
void ComposeLiveWorld(TransformComponent& transform, FXMVECTOR scaling, FXMVECTOR rotationQuaternion,
                      FXMVECTOR position)
{
    // DirectXMath multiplies row vectors from the left, so the leftmost matrix acts first: scale,
    // then turn, then move. Another order would scale or turn the position too.
    const XMMATRIX world = XMMatrixScalingFromVector(scaling) * XMMatrixRotationQuaternion(rotationQuaternion) *
                           XMMatrixTranslationFromVector(position);
    // The write and the raised version belong together: the version is how a change of the matrix
    // is announced.
    XMStoreFloat4x4(&transform.GetWorldForWriting(), world);
    transform.IncrementVersion();
}
} // namespace

// Returns 1 when Dear ImGui has consumed the message and 0 when it is left for others to handle.
int32_t ActorMenuUI::OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ImGui_ImplWin32_WndProcHandler(window, message, wParam, lParam) ? 1 : 0;
}

void ActorMenuUI::OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>)
{
    if (!CanDraw())
        return;
    // Runs before any section is drawn, so a reloaded world's values are in the fields before the
    // editors show them.
    FollowWorldReload();
    if (ImGui::Begin("Actor Menu")) {
        FogSection();
        ActorsSection();
    }
    // Dear ImGui requires End after every Begin, even when Begin returns false for a collapsed
    // window.
    ImGui::End();
}

// Selects the same id again after the world has been reloaded, because the fields still hold
// values of the old world's actor.
void ActorMenuUI::FollowWorldReload()
{
    const BaseEngineLogic* logic = CurrentLogic();
    if (!logic || logic->GetWorldGeneration() == seenWorldGeneration)
        return;
    // A seen generation of 0 means that none has been recorded yet. Going from 0 to 1 only records
    // the number; going from 1 to 2 selects again, unless the id is 0.
    const bool reloaded = seenWorldGeneration != 0;
    seenWorldGeneration = logic->GetWorldGeneration();
    if (reloaded && actId != 0)
        Select();
}

// Adds the selected id to the set that the member pointer picks, such as &WorldEdits::transforms.
// A dragged slider reports a change in many frames, but the set keeps the id once. Does nothing
// without edits or logic.
void ActorMenuUI::NoteActorEdit(std::set<ActorId> WorldEdits::*section)
{
    const BaseEngineLogic* logic = CurrentLogic();
    if (!edits || !logic)
        return;
    // The current generation is passed on before the id goes in, so that the note belongs to the
    // world now loaded.
    edits->For(logic->GetWorldGeneration());
    ((*edits).*section).insert(static_cast<ActorId>(actId));
}

// The counterpart of NoteActorEdit for settings of the whole scene: it raises a flag, as no actor
// id is involved.
void ActorMenuUI::NoteSceneEdit(bool WorldEdits::*setting)
{
    const BaseEngineLogic* logic = CurrentLogic();
    if (!edits || !logic)
        return;
    edits->For(logic->GetWorldGeneration());
    (*edits).*setting = true;
}

// --- Fog and background ------------------------------------------------------------------

void ActorMenuUI::FogSection()
{
    // The header returns false while it is folded, and then nothing below it is drawn or read.
    if (!ImGui::CollapsingHeader("Fog"))
        return;
    const std::shared_ptr<IRenderer> renderer = Engine::Get()->GetRenderer();
    const std::shared_ptr<HumanView> view = FirstHumanView();
    const std::shared_ptr<Scene> scene = view ? view->GetScene() : nullptr;

    // The color is taken from the renderer each frame, so a change made elsewhere shows up.
    // Without a renderer the last color stays.
    if (renderer) {
        const std::array<float, 4> clear = renderer->GetBackgroundColor();
        std::copy(clear.begin(), clear.end(), backgroundColor);
    }
    // The widget call stands before the renderer test so that it is drawn in either case; the
    // other way round, && would skip it. The editors below keep the same order.
    if (ImGui::ColorEdit4("Background Color", backgroundColor) && renderer) {
        renderer->SetBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);
        NoteSceneEdit(&WorldEdits::background);
    }

    // Without a view or scene only the background color can be edited.
    if (!scene)
        return;
    // Re-read every frame, so the sliders follow values changed elsewhere.
    fogStart = scene->GetFogStart();
    // The results are gathered with |= because || would skip the later widgets, and they would
    // vanish for a frame, once an earlier one had changed.
    bool edited = ImGui::SliderFloat("Fog Start At", &fogStart, 0.1f, 10.0f, "%.3f");
    fogRange = scene->GetFogRange();
    edited |= ImGui::SliderFloat("Fog Range To", &fogRange, 0.5f, 30.0f, "%.3f");
    const XMFLOAT4& color = scene->GetFogColor();
    fogColor[0] = color.x;
    fogColor[1] = color.y;
    fogColor[2] = color.z;
    fogColor[3] = color.w;
    edited |= ImGui::ColorEdit4("Fog Color", fogColor);
    // One change writes all three settings. The untouched ones were read from the scene in this
    // same frame, so they go back as they were.
    if (edited) {
        scene->SetFogColor(XMFLOAT4(fogColor[0], fogColor[1], fogColor[2], fogColor[3]));
        scene->SetFogStart(fogStart);
        scene->SetFogRange(fogRange);
        NoteSceneEdit(&WorldEdits::fog);
    }
}

// --- Actor selection -----------------------------------------------------------------------

void ActorMenuUI::ActorsSection()
{
    // Dear ImGui tells widgets apart by their labels, and the sections below share one window, so
    // a new editor needs a label that none of them uses.
    if (!ImGui::CollapsingHeader("Actors"))
        return;
    ImGui::TextUnformatted(actorName.c_str());
    // The buttons step the id by 1, or by 100 with Ctrl held. Ids without an actor can be entered
    // too; Select handles them.
    if (ImGui::InputInt("ActID", &actId, 1, 100)) {
        // The editors of the new selection appear from the next frame.
        Select();
        return;
    }
    // Looked up once and handed to each editor as a plain pointer, which stays valid because this
    // shared pointer lives until the end of the function.
    const std::shared_ptr<Actor> actor = LiveActor(actId);
    // With the actor gone, the sections still show their last values but write nothing.
    if (hasTransform)
        TransformEditors(actor.get());
    if (hasParticle)
        ParticleEditors(actor.get());
    if (hasCamera)
        CameraEditors(actor.get());
    if (hasLight)
        LightEditors(actor.get());
    if (hasShadow)
        ShadowEditors(actor.get());
    if (hasMesh)
        ImGui::TextUnformatted(meshText.c_str());
}

// Selects from code, by the same path as an id typed into the menu.
void ActorMenuUI::SelectActor(int32_t id)
{
    actId = id;
    Select();
}

// Fills the fields from the actor with the current id. Each helper sets the flag that decides
// whether its section is drawn, and puts neutral values in the fields when the component is
// missing.
void ActorMenuUI::Select()
{
    const std::shared_ptr<Actor> actor = LiveActor(actId);
    if (!actor) {
        // The other sections keep what they showed.
        hasTransform = false;
        // Only the matrix is reset here; the name stays that of the last actor found.
        XMStoreFloat4x4(&world, XMMatrixIdentity());
        return;
    }
    actorName = actor->GetName();
    SelectTransform(*actor);
    SelectParticle(*actor);
    SelectCamera(*actor);
    SelectLight(*actor);
    SelectShadow(*actor);
    SelectMesh(*actor);
}

void ActorMenuUI::SelectTransform(const Actor& actor)
{
    const std::shared_ptr<TransformComponent> transform = actor.GetComponent<TransformComponent>().lock();
    hasTransform = transform != nullptr;
    if (!transform) {
        XMStoreFloat4x4(&world, XMMatrixIdentity());
        scale = XMFLOAT3(1.0f, 1.0f, 1.0f);
        yawPitchRoll = XMFLOAT3(0.0f, 0.0f, 0.0f);
        translation = XMFLOAT3(0.0f, 0.0f, 0.0f);
        rotation = XMFLOAT4(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // The matrix is copied and then split, so scale, rotation and translation all describe the
    // same moment.
    world = transform->GetWorld();
    XMVECTOR s, r, t;
    XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&world));
    XMStoreFloat3(&scale, s);
    XMStoreFloat4(&rotation, r);
    XMStoreFloat3(&translation, t);
    // The angles come from the component and not from the quaternion above. They are in the order
    // yaw, pitch, roll: an x of pi / 2 is shown as a yaw of 90.
    const XMFLOAT3 angles = transform->GetYawPitchRoll();
    yawPitchRoll = XMFLOAT3(angles.x * kDegreesPerRadian, angles.y * kDegreesPerRadian, angles.z * kDegreesPerRadian);
}

void ActorMenuUI::SelectParticle(const Actor& actor)
{
    const std::shared_ptr<ParticleComponent> particle = actor.GetComponent<ParticleComponent>().lock();
    hasParticle = particle != nullptr;
    if (!particle) {
        damping = radius = mass = 1.0f;
        return;
    }
    const Particle& values = particle->GetParticle();
    damping = values.damping;
    radius = values.radius;
    // An inverse mass of 0.5 is shown as 2. An inverse mass of 0 takes the other branch, which
    // avoids a division by zero.
    mass = values.inverseMass > kSmallestInverseMass ? 1.0f / values.inverseMass : kLargestMass;
}

void ActorMenuUI::SelectCamera(const Actor& actor)
{
    const std::shared_ptr<CameraComponent> camera = actor.GetComponent<CameraComponent>().lock();
    hasCamera = camera != nullptr;
    if (!camera) {
        fov = nearPlane = farPlane = 1.0f;
        return;
    }
    farPlane = camera->GetFar();
    nearPlane = camera->GetNear();
    // The camera keeps its field of view in radians; CameraEditors converts it back.
    fov = camera->GetFov() * kDegreesPerRadian;
}

void ActorMenuUI::SelectLight(const Actor& actor)
{
    const std::shared_ptr<LightNode> light = LightNodeOf(&actor);
    hasLight = light != nullptr;
    // Works on a copy, so that an actor with a light and one without pass through the same
    // assignments below.
    LightProps props; // type 0, strength 1
    if (light)
        props = light->GetLightProps();
    else {
        props.attenuation = XMFLOAT3(1.0f, 1.0f, 1.0f);
        props.range = props.spot = 1.0f;
    }
    // The type is only shown, as a name in LightEditors; no widget changes it.
    lightType = props.type;
    strength[0] = props.strength.x;
    strength[1] = props.strength.y;
    strength[2] = props.strength.z;
    attenuation[0] = props.attenuation.x;
    attenuation[1] = props.attenuation.y;
    attenuation[2] = props.attenuation.z;
    range = props.range;
    spot = props.spot;
    ambient[0] = props.ambient.x;
    ambient[1] = props.ambient.y;
    ambient[2] = props.ambient.z;
}

void ActorMenuUI::SelectShadow(const Actor& actor)
{
    const std::shared_ptr<ShadowCameraNode> shadow = ShadowNodeOf(&actor);
    hasShadow = shadow != nullptr;
    if (!shadow) {
        shadowMapWidth = shadowMapHeight = depthBias = 1;
        depthBiasClamp = 0.1f;
        return;
    }
    // The reference is only read here; later edits reach the node through ShadowEditors.
    const ShadowProps& props = shadow->GetShadowProps();
    shadowMapWidth = props.width;
    shadowMapHeight = props.height;
    depthBias = props.depthBias;
    depthBiasClamp = props.depthBiasClamp;
    slopeScaledDepthBias = props.slopeScaledDepthBias;
}

void ActorMenuUI::SelectMesh(const Actor& actor)
{
    const std::shared_ptr<MeshComponent> mesh = actor.GetComponent<MeshComponent>().lock();
    hasMesh = mesh != nullptr;
    // The path is copied, so the text can still be drawn once the mesh is gone.
    meshText = mesh ? mesh->GetMeshPath() : std::string();
}

// Accepts a null actor and returns null if the actor, its light component or the node is missing.
// Selection and editing both come through here, so they agree on what counts as having a light.
std::shared_ptr<LightNode> ActorMenuUI::LightNodeOf(const Actor* actor)
{
    const auto light = actor ? actor->GetComponent<LightComponent>().lock() : nullptr;
    return light ? light->GetLightNode() : nullptr;
}

// Same rules as LightNodeOf: a null at any step gives null.
std::shared_ptr<ShadowCameraNode> ActorMenuUI::ShadowNodeOf(const Actor* actor)
{
    const auto shadow = actor ? actor->GetComponent<ShadowCameraComponent>().lock() : nullptr;
    return shadow ? shadow->GetShadowCameraNode() : nullptr;
}

// --- Editors of the selected actor --------------------------------------------------------------

void ActorMenuUI::TransformEditors(const Actor* actor)
{
    // The four rows and the quaternion below show the copy made by Select, not the live transform.
    ReadOnlyFloat4("R1", world.m[0]);
    ReadOnlyFloat4("R2", world.m[1]);
    ReadOnlyFloat4("R3", world.m[2]);
    ReadOnlyFloat4("R4", world.m[3]);
    ReadOnlyFloat4("Rq", &rotation.x);

    const std::shared_ptr<TransformComponent> transform =
        actor ? actor->GetComponent<TransformComponent>().lock() : nullptr;
    // Rotation and position are taken from the live matrix, so a move made since the selection is
    // not undone; only the scale comes from the fields.
    if (ImGui::SliderFloat3("Sc", &scale.x, 0.0f, 3.0f) && transform) {
        XMVECTOR s, r, t;
        XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&transform->GetWorld()));
        ComposeLiveWorld(*transform, XMLoadFloat3(&scale), r, t);
        hasTransform = true;
        NoteActorEdit(&WorldEdits::transforms);
    }
    if (ImGui::SliderFloat3("YPR", &yawPitchRoll.x, -180.0f, 180.0f) && transform) {
        // XMQuaternionRotationRollPitchYaw takes pitch, yaw, roll, hence the order y, x, z below.
        // Fields of 90, 0, 0 give a turn of pi / 2 about the y axis.
        XMVECTOR s, r, t;
        XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&transform->GetWorld()));
        // First value yaw, second pitch, third roll.
        const XMVECTOR turned = XMQuaternionRotationRollPitchYaw(
            yawPitchRoll.y * kRadiansPerDegree, yawPitchRoll.x * kRadiansPerDegree, yawPitchRoll.z * kRadiansPerDegree);
        ComposeLiveWorld(*transform, s, turned, t);
        hasTransform = true;
        NoteActorEdit(&WorldEdits::transforms);
    }
    // With row vectors the position is the fourth row, so it can be set in place, leaving the rows
    // that hold scale and rotation untouched.
    if (ImGui::SliderFloat3("Tr", &translation.x, -8.0f, 8.0f) && transform) {
        XMFLOAT4X4& live = transform->GetWorldForWriting();
        live.m[3][0] = translation.x;
        live.m[3][1] = translation.y;
        live.m[3][2] = translation.z;
        live.m[3][3] = 1.0f;
        // This path bypasses ComposeLiveWorld, so it has to raise the version itself.
        transform->IncrementVersion();
        hasTransform = true;
        NoteActorEdit(&WorldEdits::transforms);
    }
}

void ActorMenuUI::ParticleEditors(const Actor* actor)
{
    const std::shared_ptr<ParticleComponent> component =
        actor ? actor->GetComponent<ParticleComponent>().lock() : nullptr;
    // Points into the component, which the shared pointer above keeps alive until the function
    // ends.
    Particle* particle = component ? &component->GetParticle() : nullptr;
    if (ImGui::SliderFloat("Damping", &damping, 0.0f, 1.0f, "%.3f") && particle) {
        particle->damping = damping;
        hasParticle = true;
    }
    if (ImGui::SliderFloat("Radius", &radius, 0.0f, 1.0f, "%.3f") && particle) {
        particle->radius = radius;
        hasParticle = true;
    }
    // The reverse of the conversion in SelectParticle: a mass of 4 is stored as 0.25.
    if (ImGui::SliderFloat("Mass", &mass, 0.0f, 1000.0f, "%.3f") && particle) {
        // A mass of 0 stands for an immovable particle: inverse mass 0, never infinity.
        particle->inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
        hasParticle = true;
    }
}

void ActorMenuUI::CameraEditors(const Actor* actor)
{
    const std::shared_ptr<CameraComponent> camera = actor ? actor->GetComponent<CameraComponent>().lock() : nullptr;
    if (ImGui::SliderFloat("Fov", &fov, 30.0f, 120.0f, "%.3f") && camera) {
        // 90 degrees on the slider reach the camera as about 1.5708.
        camera->SetFov(fov * kRadiansPerDegree);
        hasCamera = true;
        NoteActorEdit(&WorldEdits::cameras);
    }
    if (ImGui::SliderFloat("Near", &nearPlane, 0.1f, 1.0f, "%.3f") && camera) {
        camera->SetNear(nearPlane);
        hasCamera = true;
        NoteActorEdit(&WorldEdits::cameras);
    }
    if (ImGui::SliderFloat("Far", &farPlane, 10.0f, 1000.0f, "%.3f") && camera) {
        camera->SetFar(farPlane);
        hasCamera = true;
        NoteActorEdit(&WorldEdits::cameras);
    }
}

void ActorMenuUI::LightEditors(const Actor* actor)
{
    static const char* const kLightTypeNames[] = {"Directional Light", "Point Light", "Spot Light"};
    // The names are indexed by the type's value, so their order must match the LightType
    // constants. A type outside the range gets no name line and no read past the array.
    if (lightType >= LightType_Directional && lightType <= LightType_Spot)
        ImGui::TextUnformatted(kLightTypeNames[lightType]);

    // The light's properties are written into its node directly.
    const std::shared_ptr<LightNode> light = LightNodeOf(actor);
    // Points into the node, so an assignment through it takes effect without a setter; light must
    // stay in scope while it is used.
    LightProps* props = light ? &light->GetLightProps() : nullptr;
    // The widget edits four numbers, but the light's strength has three, so the fourth stays in
    // the menu.
    if (ImGui::ColorEdit4("Strength", strength) && props) {
        props->strength = XMFLOAT3(strength[0], strength[1], strength[2]);
        hasLight = true;
        NoteActorEdit(&WorldEdits::lights);
    }
    // Three sliders feed one vector. They share one flag, so a change to any of them writes the
    // vector and notes the edit once.
    bool attenuationEdited = ImGui::SliderFloat("Constant Attenuation", &attenuation[0], 0.1f, 1.0f, "%.3f");
    attenuationEdited |= ImGui::SliderFloat("Linear Attenuation", &attenuation[1], 0.1f, 1.0f, "%.3f");
    attenuationEdited |= ImGui::SliderFloat("Quadratic Attenuation", &attenuation[2], 0.1f, 1.0f, "%.3f");
    if (attenuationEdited && props) {
        props->attenuation = XMFLOAT3(attenuation[0], attenuation[1], attenuation[2]);
        hasLight = true;
        NoteActorEdit(&WorldEdits::lights);
    }
    if (ImGui::SliderFloat("Range", &range, 0.1f, 10.0f, "%.3f") && props) {
        props->range = range;
        hasLight = true;
        NoteActorEdit(&WorldEdits::lights);
    }
    if (ImGui::SliderFloat("Spot", &spot, 0.1f, 10.0f, "%.3f") && props) {
        props->spot = spot;
        hasLight = true;
        NoteActorEdit(&WorldEdits::lights);
    }
    // ColorEdit3 matches the three floats of ambient; ColorEdit4 would reach past the three that
    // are filled from the light.
    if (ImGui::ColorEdit3("Ambient", ambient) && props) {
        props->ambient = XMFLOAT3(ambient[0], ambient[1], ambient[2]);
        hasLight = true;
        NoteActorEdit(&WorldEdits::lights);
    }
}

void ActorMenuUI::ShadowEditors(const Actor* actor)
{
    const std::shared_ptr<ShadowCameraNode> shadow = ShadowNodeOf(actor);
    // Null when the actor, its component or the node is gone; the sliders then still move the
    // fields, but nothing is written.
    ShadowProps* props = shadow ? &shadow->GetShadowProps() : nullptr;
    // The scene pass sizes its shadow copy from the shadow map it copies, so a new size here
    // never makes the two disagree.
    if (ImGui::SliderInt("Shadow map width", &shadowMapWidth, 1, 4096, "%d") && props) {
        props->width = shadowMapWidth;
        hasShadow = true;
        NoteActorEdit(&WorldEdits::shadows);
    }
    if (ImGui::SliderInt("Shadow map height", &shadowMapHeight, 1, 4096, "%d") && props) {
        props->height = shadowMapHeight;
        hasShadow = true;
        NoteActorEdit(&WorldEdits::shadows);
    }
    // The depth bias is a whole number, hence SliderInt; its clamp and slope factor below are
    // floats.
    if (ImGui::SliderInt("Depth bias", &depthBias, 10000, 1000000, "%d") && props) {
        props->depthBias = depthBias;
        hasShadow = true;
        NoteActorEdit(&WorldEdits::shadows);
    }
    if (ImGui::SliderFloat("Depth bias clamp", &depthBiasClamp, 0.01f, 1.0f, "%.3f") && props) {
        props->depthBiasClamp = depthBiasClamp;
        hasShadow = true;
        NoteActorEdit(&WorldEdits::shadows);
    }
    if (ImGui::SliderFloat("Slope scaled depth bias", &slopeScaledDepthBias, 0.1f, 2.0f, "%.3f") && props) {
        props->slopeScaledDepthBias = slopeScaledDepthBias;
        hasShadow = true;
        NoteActorEdit(&WorldEdits::shadows);
    }
}
