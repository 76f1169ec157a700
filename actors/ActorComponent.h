#pragma once
// Base of every component: one aspect of an actor (placement, physics, steering, a mesh, ...).

#include "actors/ActorTypes.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

struct GameTimerDelta;
class Actor;
class BaseEngineLogic;

class ActorComponent {
public:
    virtual void RegisterEventTypes() = 0;
    virtual ~ActorComponent() = default;
    // Reads the component's XML element; false rejects the component. Also called again
    // with an override element on an existing component.
    virtual bool Init(pugi::xml_node element) = 0;
    // Runs once all components of the actor exist.
    virtual void PostInit() {}
    // Once per logic tick.
    virtual void Update(const GameTimerDelta& timing);
    // After an override element re-initialised the component.
    virtual void OnChanged() {}
    virtual std::shared_ptr<ActorComponent> Reserved() { return {}; }
    virtual ComponentId GetComponentId() const { return ComponentIdFromName(GetName()); }
    virtual const std::string& GetName() const = 0;

    // The owner is an owning reference; Actor::Destroy breaks the cycle.
    void SetOwner(std::shared_ptr<Actor> actor) { owner = std::move(actor); }
    const std::shared_ptr<Actor>& GetOwner() const { return owner; }

    // The game logic whose factory built the component (set before Init), or null for a
    // component built without one. The logic outlives the actors it owns.
    void SetLogic(BaseEngineLogic* logic) { owningLogic = logic; }
    BaseEngineLogic* GetLogic() const { return owningLogic; }

protected:
    std::shared_ptr<Actor> owner;
    BaseEngineLogic* owningLogic = nullptr;
};
