#pragma once
// Gives an actor a point mass that the steering component integrates. It needs the logic's
// particle world: without one, Init rejects the component (and the actor being built).

#include "actors/ActorComponent.h"
#include "actors/Particle.h"

class IParticleWorld;

class ParticleComponent : public ActorComponent {
public:
    static constexpr const char* sk_Name = "ParticleComponent";

    ~ParticleComponent() override;

    void RegisterEventTypes() override {}
    bool Init(pugi::xml_node element) override;
    // Takes the position from the actor's transform and announces the particle.
    void PostInit() override;
    const std::string& GetName() const override;

    Particle& GetParticle() { return particle; }
    const Particle& GetParticle() const { return particle; }

    // One integration step of the given length (the steering component passes milliseconds).
    void Integrate(float duration);
    // true wakes the particle (motion = 2 × sleepEpsilon); false puts it to sleep and stops it.
    void SetAwake(bool awake);

private:
    Particle particle;
    std::weak_ptr<IParticleWorld> particleWorld;
};
