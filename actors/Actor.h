#pragma once
// An actor is one game object: an id, a type, a resource string, a name and a set of
// components, at most one per component type.

#include "actors/ActorComponent.h"
#include "actors/ActorTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class Actor {
public:
    using Components = std::unordered_map<ComponentId, std::shared_ptr<ActorComponent>>;
    // The components in the map's order, as a list that is replaced, never changed, when the
    // set changes: a tick holds one reference to it instead of one per component.
    using ComponentList = std::shared_ptr<const std::vector<std::shared_ptr<ActorComponent>>>;

    explicit Actor(ActorId id);
    // Queues EvtData_Destroy_Actor with the actor's id.
    virtual ~Actor();

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Adds EvtData_New_Actor to the event type registry (once per process).
    virtual void RegisterEventTypes();

    // Stores the component under its id; false (and not stored) when the actor already
    // has a component of that type.
    bool AddComponent(std::shared_ptr<ActorComponent> component);

    // Drops every component. Components hold their actor, so this breaks the cycle.
    void Destroy();

    std::weak_ptr<ActorComponent> GetComponent(ComponentId id) const;
    std::weak_ptr<ActorComponent> GetComponent(std::string_view name) const
    {
        return GetComponent(ComponentIdFromName(name));
    }
    // Typed look-up; empty when absent or of another class.
    template <class T>
    std::weak_ptr<T> GetComponent(std::string_view name) const
    {
        return std::dynamic_pointer_cast<T>(GetComponent(name).lock());
    }
    template <class T>
    std::weak_ptr<T> GetComponent() const
    {
        return GetComponent<T>(T::sk_Name);
    }
    // Typed look-up for per-tick code: no reference counting, the id hashed at compile time.
    // The pointer is valid while the actor keeps the component; null when absent or of
    // another class.
    template <class T>
    T* FindComponent() const
    {
        static constexpr ComponentId kId = ComponentIdFromName(T::sk_Name);
        auto found = components.find(kId);
        if (found == components.end())
            return nullptr;
        ActorComponent* component = found->second.get();
        // The component is nearly always of exactly that class: a type comparison is far
        // cheaper than the full cast, which remains for subclasses.
        if (typeid(*component) == typeid(T))
            return static_cast<T*>(component);
        return dynamic_cast<T*>(component);
    }

    const Components& GetComponents() const { return components; }
    const ComponentList& GetComponentList() const { return componentList; }

    ActorId GetId() const { return id; }
    const std::string& GetType() const { return type; }
    const std::string& GetResource() const { return resource; }
    const std::string& GetName() const { return name; }
    void SetName(std::string newName) { name = std::move(newName); }
    void SetType(std::string newType) { type = std::move(newType); }
    void SetResource(std::string newResource) { resource = std::move(newResource); }

private:
    void RebuildComponentList();

    std::string resource = "Unknown";
    ActorId id;
    std::string type = "Unknown";
    std::string name = "NoName";
    Components components;
    ComponentList componentList;
};
