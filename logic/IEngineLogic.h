#pragma once
// Interface of the game logic: owns the actors and views, loads worlds, runs once per tick.

#include "actors/ActorTypes.h"

#include <DirectXMath.h>
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

struct GameTimerDelta;
class Actor;
class IEngineView;
class IParticleWorld;
class ActorFactory;

// The logic's states, in the order a run goes through them.
enum class LogicState : int32_t {
    Initialising = 1, // constructed, nothing loaded yet
    MainMenu = 2,     // the main-menu world is loaded (the first tick does this)
    LoadingWorld = 3, // the world-loading chain is running
    Running = 4,      // the world runs and the particle world, if any, is stepped
};

class IEngineLogic {
public:
    // Empty when no live actor has the id.
    virtual std::weak_ptr<Actor> GetActor(ActorId id) = 0;
    // overrides: the world file's per-actor element, or an empty node for none.
    // initialTransform: nullptr for none. serverActorId: 0 lets the factory choose the id.
    // Returns an empty pointer on failure.
    virtual std::shared_ptr<Actor> CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                               const DirectX::XMFLOAT4X4* initialTransform, ActorId serverActorId) = 0;
    virtual std::shared_ptr<Actor> CreateActor(const std::string& actorResource, pugi::xml_node overrides,
                                               DirectX::XMMATRIX initialTransform, ActorId serverActorId) = 0;
    virtual void DestroyActor(ActorId id) = 0;
    // Loads a world file whose root element is World.
    virtual bool LoadGame(const std::string& path) = 0;
    virtual void OnUpdate(const GameTimerDelta& timing) = 0;
    virtual void ChangeState(LogicState newState) = 0;
    virtual void MoveActor(ActorId id, const DirectX::XMFLOAT4X4& transform) = 0;
    virtual void MoveActor(ActorId id, DirectX::XMMATRIX transform) = 0;
    // Empty unless a particle world was installed.
    virtual std::shared_ptr<IParticleWorld> GetParticleWorld() = 0;
    virtual ~IEngineLogic() = default;
    virtual void AddView(std::shared_ptr<IEngineView> view, ActorId actorId) = 0;
    virtual void RemoveView(std::shared_ptr<IEngineView> view) = 0;
    // Empty when no actor has the name.
    virtual std::weak_ptr<Actor> GetActorByName(const std::string& name) = 0;
    // Throws std::out_of_range for a component type no actor ever had; check HasComponentType first.
    virtual const std::unordered_set<ActorId>& GetActorsWithComponent(ComponentId componentId) = 0;
    virtual bool HasComponentType(ComponentId componentId) = 0;
    virtual void ModifyActor(ActorId id, pugi::xml_node overrides) = 0;
    // Loads a world file whose actors sit in a top-level Actors element; the view reads the scene settings.
    virtual bool LoadGame(const std::string& path, std::shared_ptr<IEngineView> view) = 0;
    virtual std::unique_ptr<ActorFactory> CreateActorFactory() = 0;
    // Hook for logic-specific world data, given the world element (or document); true on success.
    virtual bool LoadGameDelegate(pugi::xml_node world) = 0;
    virtual void RegisterEventTypes() = 0;
};
