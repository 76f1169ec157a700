#pragma once
// What the logic and the particle components expect of a particle world. The logic holds at
// most one (none unless installed); particle components register with it through
// EvtData_New_Particle_Component and leave it through RemoveParticle.

struct GameTimerDelta;
struct Particle;

class IParticleWorld {
public:
    virtual ~IParticleWorld() = default;
    // First per-tick step, with the tick's times (the logic caps deltaTime at 16 ms).
    virtual void Update(const GameTimerDelta& step) = 0;
    // Second per-tick step, after Update.
    virtual void ResolveContacts() = 0;
    // Called by a particle component's destructor; the record is about to go away.
    virtual void RemoveParticle(Particle& particle) = 0;
};
