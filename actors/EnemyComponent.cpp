/*
 * Steers an actor towards a target looked up by name on every running tick. Update turns the two
 * positions into a unit direction, then takes one of two ways: with a particle it overwrites the
 * force and integrates, leaving the transform alone here; without one it moves the transform
 * itself. A missing logic, owner, target or transform ends the tick with nothing changed.
 */
#include "actors/EnemyComponent.h"

#include "actors/Actor.h"
#include "actors/ParticleComponent.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "events/GameTimerDelta.h"
#include "logic/BaseEngineLogic.h"

using namespace DirectX;

const std::string& EnemyComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool EnemyComponent::Init(pugi::xml_node element)
{
    // Absent elements keep the current values, "NoTarget" and 100 at first; an EnemyTarget that is
    // present but empty does replace the name.
    if (pugi::xml_node target = element.child("EnemyTarget"))
        targetName = target.text().get();
    force = ReadXmlFloat(element.child("EnemyForce"), force);
    return true;
}

void EnemyComponent::Update(const GameTimerDelta& timing)
{
    BaseEngineLogic* logic = owningLogic;
    if (!logic || logic->GetState() != LogicState::Running || !owner)
        return;
    // Nothing below calls out of this component, so plain pointers stay valid to the end.
    const Actor* target = logic->FindActorByName(targetName).get();
    if (!target)
        return;
    TransformComponent* ownTransform = owner->FindComponent<TransformComponent>();
    const TransformComponent* targetTransform = target->FindComponent<TransformComponent>();
    if (!ownTransform || !targetTransform)
        return;
    ParticleComponent* particle = owner->FindComponent<ParticleComponent>();

    const XMFLOAT3 ownPosition = ownTransform->GetPosition();
    const XMFLOAT3 targetPosition = targetTransform->GetPosition();
    // Normalising a zero vector gives the zero vector.
    const XMVECTOR direction =
        XMVector3Normalize(XMVectorSubtract(XMLoadFloat3(&targetPosition), XMLoadFloat3(&ownPosition)));
    // Nanoseconds to milliseconds: 16,000,000 becomes 16, which is also the distance moved below
    // without a particle.
    const float milliseconds = static_cast<float>(timing.deltaTime) / 1e6f;

    if (particle) {
        // The force is set anew each tick; it does not pile up over ticks.
        XMStoreFloat3(&particle->GetParticle().forceAccum, XMVectorScale(direction, force));
        particle->Integrate(milliseconds);
        return;
    }

    XMFLOAT3 step;
    XMStoreFloat3(&step, XMVectorScale(direction, milliseconds));
    XMFLOAT4X4& world = ownTransform->GetWorldForWriting();
    world.m[3][0] += step.x;
    world.m[3][1] += step.y;
    world.m[3][2] += step.z;
    world.m[3][3] = 1.0f;
    // Scene node components compare this version with the one they last copied, so without the
    // increment they would miss the move.
    ownTransform->IncrementVersion();
}
