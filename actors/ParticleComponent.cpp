/*
 * Reads a point mass from XML, places it at its actor's transform and advances it in steps until
 * it falls asleep. Init must find a particle world first; the weak reference it keeps lets the
 * destructor take the particle out again. PostInit hands out the particle's address in an event,
 * so that pointer is valid only while this component lives. Integrate and SetAwake share isAwake
 * and motion, which together decide whether a step does anything.
 */
#include "actors/ParticleComponent.h"

#include "actors/Actor.h"
#include "actors/IParticleWorld.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "events/Events.h"
#include "events/IEventManager.h"
#include "logic/BaseEngineLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float CurrentMass(const Particle& particle)
{
    // Gives an immovable particle a mass whose inverse, about 2.9e-39, is still below the limit,
    // so reading it back as the default keeps it immovable.
    if (particle.inverseMass <= Particle::kImmovableInverseMass)
        return std::numeric_limits<float>::max();
    return 1.0f / particle.inverseMass;
}

// A mass that is not a positive finite number makes the particle immovable.
float InverseMassOf(float mass)
{
    // The negated comparison also catches NaN, for which mass > 0 is false.
    if (!(mass > 0.0f) || !std::isfinite(mass))
        return 0.0f;
    return 1.0f / mass;
}

} // namespace

ParticleComponent::~ParticleComponent()
{
    // The lock fails when the world was destroyed first; then there is nothing to leave.
    if (auto world = particleWorld.lock())
        world->RemoveParticle(particle);
}

const std::string& ParticleComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool ParticleComponent::Init(pugi::xml_node element)
{
    BaseEngineLogic* logic = owningLogic;
    std::shared_ptr<IParticleWorld> world = logic ? logic->GetParticleWorld() : nullptr;
    if (!world)
        return false;
    particleWorld = world;

    ReadXmlVector(element.child("Velocity"), particle.velocity);
    const pugi::xml_node accelerationElement = element.child("Acceleration");
    // For example, a text of 2 gives inverseMass 0.5, and an empty text keeps the present mass.
    ReadXmlVector(accelerationElement, particle.acceleration);
    // The Acceleration element's text is the mass.
    particle.inverseMass = InverseMassOf(ReadXmlFloat(accelerationElement, CurrentMass(particle)));
    particle.damping = ReadXmlFloat(element.child("Damping"), particle.damping);
    particle.radius = ReadXmlFloat(element.child("Radius"), particle.radius);
    // Must follow the velocity read, because a false value also clears the velocity.
    SetAwake(ReadXmlBool(element.child("IsSleep"), particle.isAwake));

    particle.canSleep = ReadXmlBool(element.child("CanSleep"), particle.canSleep);
    // Integrate skips sleeping particles, so one that may not sleep must not start asleep.
    if (!particle.canSleep && !particle.isAwake) {
        particle.isAwake = true;
        particle.motion = 2.0f * particle.sleepEpsilon;
    }
    return true;
}

void ParticleComponent::PostInit()
{
    // Without an owner or a transform the position stays as it was.
    if (owner) {
        if (auto transform = owner->GetComponent<TransformComponent>().lock())
            particle.position = transform->GetPosition();
    }
    if (IEventManager* events = IEventManager::Get())
        events->TriggerEvent(std::make_shared<EvtData_New_Particle_Component>(owner ? owner->GetId() : 0, &particle));
}

void ParticleComponent::SetAwake(bool awake)
{
    if (awake) {
        particle.isAwake = true;
        // Starts above the threshold so that the particle gets time to move: at rest with steps of
        // 1, motion goes 1.6, 0.8, 0.4 and it sleeps on the second step.
        particle.motion = 2.0f * particle.sleepEpsilon;
    } else {
        particle.isAwake = false;
        particle.velocity = DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f);
    }
}

void ParticleComponent::Integrate(float duration)
{
    Particle& p = particle;
    // Forces added to a sleeping particle stay in forceAccum until a step runs in full.
    if (!p.isAwake)
        return;
    // Counted before the mass test, so time also passes for immovable particles.
    p.elapsed = std::min(p.timeLimit, p.elapsed + duration);
    if (p.inverseMass <= Particle::kImmovableInverseMass)
        return;

    // Uses the velocity from before this step; the new one takes effect in the next step.
    p.position.x += p.velocity.x * duration;
    p.position.y += p.velocity.y * duration;
    p.position.z += p.velocity.z * duration;

    const DirectX::XMFLOAT3 resulting(p.acceleration.x + p.forceAccum.x * p.inverseMass,
                                      p.acceleration.y + p.forceAccum.y * p.inverseMass,
                                      p.acceleration.z + p.forceAccum.z * p.inverseMass);
    // The power makes damping independent of step length: at 0.9, two steps of 1 keep 0.81, as
    // does one step of 2.
    const float drag = std::pow(p.damping, duration);
    p.velocity.x = (p.velocity.x + resulting.x * duration) * drag;
    p.velocity.y = (p.velocity.y + resulting.y * duration) * drag;
    p.velocity.z = (p.velocity.z + resulting.z * duration) * drag;
    p.forceAccum = DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f);

    if (!p.canSleep)
        return;
    // Weight of the old average, halved per unit of time: with duration 1, motion 1.6 and squared
    // speed 4 give 0.8 + 2 = 2.8.
    const float bias = std::pow(0.5f, duration);
    const float speedSquared = p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z;
    p.motion = bias * p.motion + (1.0f - bias) * speedSquared;
    if (p.motion < p.sleepEpsilon) {
        p.velocity = DirectX::XMFLOAT3(0.0f, 0.0f, 0.0f);
        p.isAwake = false;
    } else if (p.motion > 10.0f * p.sleepEpsilon) {
        // The cap limits how long a fast particle stays awake after stopping: from 8, steps of 1
        // give 4, 2, 1, 0.5, below 0.8.
        p.motion = 10.0f * p.sleepEpsilon;
    }
}
