#pragma once
// Pulls its actor towards a target actor (found by name) every tick while the logic runs its
// world (LogicState::Running): through a force on the actor's particle when it has one, otherwise by moving
// the transform straight at the target, one unit per millisecond.

#include "actors/ActorComponent.h"

class EnemyComponent : public ActorComponent {
public:
    static constexpr const char* sk_Name = "EnemyComponent";

    void RegisterEventTypes() override {}
    // EnemyTarget (text) and EnemyForce (float); always true.
    bool Init(pugi::xml_node element) override;
    void Update(const GameTimerDelta& timing) override;
    const std::string& GetName() const override;

    const std::string& GetTargetName() const { return targetName; }
    float GetForce() const { return force; }

private:
    std::string targetName = "NoTarget";
    float force = 100.0f;
};
