#include "ui/ActorMenuUI.h"

#include "actors/Actor.h"
#include "actors/ParticleComponent.h"
#include "actors/TransformComponent.h"
#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/IEngineLogic.h"
#include "render/IRenderer.h"
#include "scene/Scene.h"

#include <imgui.h>

using namespace DirectX;

// Dear ImGui's Win32 backend leaves this declaration to the code that forwards messages.
extern LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace
{
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = XM_PI / 180.0f;
// Below this inverse mass the particle counts as immovable (shown as the largest float).
constexpr float kSmallestInverseMass = 1.1920929e-7f;
constexpr float kLargestMass = 3.4028235e38f;

std::shared_ptr<Actor> LiveActor(int32_t id)
{
    const std::shared_ptr<IEngineLogic> logic = Engine::Get()->GetLogic();
    return logic ? logic->GetActor(static_cast<ActorId>(id)).lock() : nullptr;
}

// A read-only row of numbers: shown like an input field, never edited.
void ReadOnlyFloat4(const char* label, const float* values)
{
    float copy[4] = {values[0], values[1], values[2], values[3]};
    ImGui::InputFloat4(label, copy, "%.4f", ImGuiInputTextFlags_ReadOnly);
}

// world = scaling · rotation · translation, and the scene-node components copy it next tick.
void ComposeLiveWorld(TransformComponent& transform, FXMVECTOR scaling, FXMVECTOR rotationQuaternion,
                      FXMVECTOR position)
{
    const XMMATRIX world = XMMatrixScalingFromVector(scaling) * XMMatrixRotationQuaternion(rotationQuaternion) *
                           XMMatrixTranslationFromVector(position);
    XMStoreFloat4x4(&transform.GetWorldForWriting(), world);
    transform.IncrementVersion();
}
} // namespace

int32_t ActorMenuUI::OnMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ImGui_ImplWin32_WndProcHandler(window, message, wParam, lParam) ? 1 : 0;
}

void ActorMenuUI::OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>)
{
    if (!CanDraw())
        return;
    if (ImGui::Begin("Actor Menu"))
    {
        FogSection();
        ActorsSection();
    }
    ImGui::End();
}

// --- Fog and background ------------------------------------------------------------------

void ActorMenuUI::FogSection()
{
    if (!ImGui::CollapsingHeader("Fog"))
        return;
    const std::shared_ptr<IRenderer> renderer = Engine::Get()->GetRenderer();
    const std::shared_ptr<HumanView> view = FirstHumanView();
    const std::shared_ptr<Scene> scene = view ? view->GetScene() : nullptr;

    if (renderer)
    {
        const std::array<float, 4> clear = renderer->GetBackgroundColor();
        std::copy(clear.begin(), clear.end(), backgroundColor);
    }
    if (ImGui::ColorEdit4("Background Color", backgroundColor) && renderer)
        renderer->SetBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);

    if (!scene)
        return;
    // Re-read every frame, so the sliders follow values changed elsewhere.
    fogStart = scene->GetFogStart();
    bool edited = ImGui::SliderFloat("Fog Start At", &fogStart, 0.1f, 10.0f, "%.3f");
    fogRange = scene->GetFogRange();
    edited |= ImGui::SliderFloat("Fog Range To", &fogRange, 0.5f, 30.0f, "%.3f");
    const XMFLOAT4& color = scene->GetFogColor();
    fogColor[0] = color.x;
    fogColor[1] = color.y;
    fogColor[2] = color.z;
    fogColor[3] = color.w;
    edited |= ImGui::ColorEdit4("Fog Color", fogColor);
    if (edited)
    {
        scene->SetFogColor(XMFLOAT4(fogColor[0], fogColor[1], fogColor[2], fogColor[3]));
        scene->SetFogStart(fogStart);
        scene->SetFogRange(fogRange);
    }
}

// --- Actor selection -----------------------------------------------------------------------

void ActorMenuUI::ActorsSection()
{
    if (!ImGui::CollapsingHeader("Actors"))
        return;
    ImGui::TextUnformatted(actorName.c_str());
    if (ImGui::InputInt("ActID", &actId, 1, 100))
    {
        // The editors of the new selection appear from the next frame.
        Select();
        return;
    }
    const std::shared_ptr<Actor> actor = LiveActor(actId);
    // With the actor gone, the sections still show their last values but write nothing.
    if (hasTransform)
        TransformEditors(actor.get());
    if (hasParticle)
        ParticleEditors(actor.get());
}

void ActorMenuUI::SelectActor(int32_t id)
{
    actId = id;
    Select();
}

void ActorMenuUI::Select()
{
    const std::shared_ptr<Actor> actor = LiveActor(actId);
    if (!actor)
    {
        // The other sections keep what they showed.
        hasTransform = false;
        XMStoreFloat4x4(&world, XMMatrixIdentity());
        return;
    }
    actorName = actor->GetName();
    SelectTransform(*actor);
    SelectParticle(*actor);
}

void ActorMenuUI::SelectTransform(const Actor& actor)
{
    const std::shared_ptr<TransformComponent> transform = actor.GetComponent<TransformComponent>().lock();
    hasTransform = transform != nullptr;
    if (!transform)
    {
        XMStoreFloat4x4(&world, XMMatrixIdentity());
        scale = XMFLOAT3(1.0f, 1.0f, 1.0f);
        yawPitchRoll = XMFLOAT3(0.0f, 0.0f, 0.0f);
        translation = XMFLOAT3(0.0f, 0.0f, 0.0f);
        rotation = XMFLOAT4(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    world = transform->GetWorld();
    XMVECTOR s, r, t;
    XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&world));
    XMStoreFloat3(&scale, s);
    XMStoreFloat4(&rotation, r);
    XMStoreFloat3(&translation, t);
    const XMFLOAT3 angles = transform->GetYawPitchRoll();
    yawPitchRoll = XMFLOAT3(angles.x * kDegreesPerRadian, angles.y * kDegreesPerRadian, angles.z * kDegreesPerRadian);
}

void ActorMenuUI::SelectParticle(const Actor& actor)
{
    const std::shared_ptr<ParticleComponent> particle = actor.GetComponent<ParticleComponent>().lock();
    hasParticle = particle != nullptr;
    if (!particle)
    {
        damping = radius = mass = 1.0f;
        return;
    }
    const Particle& values = particle->GetParticle();
    damping = values.damping;
    radius = values.radius;
    mass = values.inverseMass > kSmallestInverseMass ? 1.0f / values.inverseMass : kLargestMass;
}

// --- Editors of the selected actor --------------------------------------------------------------

void ActorMenuUI::TransformEditors(const Actor* actor)
{
    ReadOnlyFloat4("R1", world.m[0]);
    ReadOnlyFloat4("R2", world.m[1]);
    ReadOnlyFloat4("R3", world.m[2]);
    ReadOnlyFloat4("R4", world.m[3]);
    ReadOnlyFloat4("Rq", &rotation.x);

    const std::shared_ptr<TransformComponent> transform =
        actor ? actor->GetComponent<TransformComponent>().lock() : nullptr;
    if (ImGui::SliderFloat3("Sc", &scale.x, 0.0f, 3.0f) && transform)
    {
        XMVECTOR s, r, t;
        XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&transform->GetWorld()));
        ComposeLiveWorld(*transform, XMLoadFloat3(&scale), r, t);
        hasTransform = true;
    }
    if (ImGui::SliderFloat3("YPR", &yawPitchRoll.x, -180.0f, 180.0f) && transform)
    {
        XMVECTOR s, r, t;
        XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&transform->GetWorld()));
        // First value yaw, second pitch, third roll.
        const XMVECTOR turned =
            XMQuaternionRotationRollPitchYaw(yawPitchRoll.y * kRadiansPerDegree, yawPitchRoll.x * kRadiansPerDegree,
                                             yawPitchRoll.z * kRadiansPerDegree);
        ComposeLiveWorld(*transform, s, turned, t);
        hasTransform = true;
    }
    if (ImGui::SliderFloat3("Tr", &translation.x, -8.0f, 8.0f) && transform)
    {
        XMFLOAT4X4& live = transform->GetWorldForWriting();
        live.m[3][0] = translation.x;
        live.m[3][1] = translation.y;
        live.m[3][2] = translation.z;
        live.m[3][3] = 1.0f;
        transform->IncrementVersion();
        hasTransform = true;
    }
}

void ActorMenuUI::ParticleEditors(const Actor* actor)
{
    const std::shared_ptr<ParticleComponent> component =
        actor ? actor->GetComponent<ParticleComponent>().lock() : nullptr;
    Particle* particle = component ? &component->GetParticle() : nullptr;
    if (ImGui::SliderFloat("Damping", &damping, 0.0f, 1.0f, "%.3f") && particle)
    {
        particle->damping = damping;
        hasParticle = true;
    }
    if (ImGui::SliderFloat("Radius", &radius, 0.0f, 1.0f, "%.3f") && particle)
    {
        particle->radius = radius;
        hasParticle = true;
    }
    if (ImGui::SliderFloat("Mass", &mass, 0.0f, 1000.0f, "%.3f") && particle)
    {
        // A mass of 0 stands for an immovable particle: inverse mass 0, never infinity.
        particle->inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
        hasParticle = true;
    }
}
