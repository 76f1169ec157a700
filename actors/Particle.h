#pragma once
// A point mass with damped explicit integration and a sleep state.

#include <DirectXMath.h>

struct Particle {
    float inverseMass = 1.0f; // 0 (or anything at or below kImmovableInverseMass) is immovable
    float damping = 0.9f;     // velocity kept per unit of integration time
    float radius = 1.0f;      // for a particle world's collisions; integration ignores it
    float timeLimit = 0.0f;   // upper bound of elapsed
    float elapsed = 0.0f;     // integration time so far, clamped to timeLimit
    DirectX::XMFLOAT3 position{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 velocity{0.0f, 0.0f, 0.0f};
    DirectX::XMFLOAT3 forceAccum{0.0f, 0.0f, 0.0f};   // forces added since the last step
    DirectX::XMFLOAT3 acceleration{0.0f, 0.0f, 0.0f}; // constant acceleration (gravity and the like)
    bool isAwake = true;
    bool canSleep = true;
    float sleepEpsilon = 0.8f; // motion below which the particle falls asleep
    float motion = 1.6f;       // running average of squared speed, starts at 2 × sleepEpsilon

    static constexpr float kImmovableInverseMass = 1.1920929e-7f;
};
