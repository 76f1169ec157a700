#pragma once
// Builds actors from actor description files: one component per child element of the file's
// Actor element, chosen through a table of creators keyed by the element name's ComponentId.

#include "actors/ActorTypes.h"

#include <DirectXMath.h>
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class Actor;
class ActorComponent;
class BaseEngineLogic;

class ActorFactory {
public:
    using ComponentCreator = std::function<ActorComponent*()>;

    // Registers the creators of every component type this build has.
    ActorFactory();
    virtual ~ActorFactory() = default;

    // Adds a creator under a component type name; false (and nothing changes) when a creator
    // with the same id is already registered.
    bool RegisterCreator(const std::string& name, ComponentCreator creator);
    template <class T>
    bool RegisterCreator()
    {
        return RegisterCreator(T::sk_Name, [] { return static_cast<ActorComponent*>(new T()); });
    }

    // Reads the description file, builds its components, applies the overrides element (may
    // be empty), sets the initial transform (may be null), post-initialises the components and
    // queues EvtData_New_Actor. requestedId 0 takes the next id from the counter. Empty on
    // failure; a partly built actor is taken apart again. Bad numeric XML values throw
    // (XmlValueError / XmlRangeError) after the partial actor was taken apart.
    std::shared_ptr<Actor> CreateActor(const std::string& resource, pugi::xml_node overrides,
                                       const DirectX::XMFLOAT4X4* initialTransform, ActorId requestedId);

    // A new component for the element (selected by its name), initialised from it; empty when
    // no creator matches or Init rejects it.
    virtual std::shared_ptr<ActorComponent> CreateComponent(pugi::xml_node element);

    // Renames the actor from the element's name attribute; each child element re-initialises the
    // actor's component of that type (then OnChanged) or adds a new one. Children that build no
    // component are skipped.
    void ModifyActor(const std::shared_ptr<Actor>& actor, pugi::xml_node overrides);

    // The logic handed to every component this factory builds (BaseEngineLogic::SetActorFactory
    // sets itself); components reach the actors and the state through it.
    void SetLogic(BaseEngineLogic* logic) { owningLogic = logic; }

    ActorId GetLastActorId() const { return lastActorId; }
    const std::unordered_map<ComponentId, std::string>& GetCreatorNames() const { return creatorNames; }

private:
    BaseEngineLogic* owningLogic = nullptr;
    ActorId lastActorId = 0;
    std::unordered_map<ComponentId, ComponentCreator> creators;
    std::unordered_map<ComponentId, std::string> creatorNames;
};
