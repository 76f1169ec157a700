/*
 * Keeps components in a map by id, with a flat list of the same components beside it for
 * iteration. Whatever changes the map also rebuilds the list, so the two agree once a call
 * returns.
 */
#include "actors/Actor.h"

#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "events/IEventManager.h"

Actor::Actor(ActorId id)
    : id(id)
{
    components.max_load_factor(1.0f);
    RebuildComponentList();
    // During construction this virtual call reaches Actor's own version, even when a derived class
    // overrides it.
    RegisterEventTypes();
}

Actor::~Actor()
{
    if (IEventManager* events = IEventManager::Get())
        events->QueueEvent(std::make_shared<EvtData_Destroy_Actor>(id));
}

void Actor::RegisterEventTypes()
{
    static const bool registered = [] {
        RegisterEventType<EvtData_New_Actor>();
        return true;
    }();
    (void)registered;
}

bool Actor::AddComponent(std::shared_ptr<ActorComponent> component)
{
    if (!component)
        return false;
    const ComponentId componentId = component->GetComponentId();
    if (!components.emplace(componentId, std::move(component)).second)
        return false;
    RebuildComponentList();
    return true;
}

void Actor::Destroy()
{
    // Move the map out first: component destructors may look at the actor.
    Components dropped;
    dropped.swap(components);
    // The old list shares ownership of the components, so it has to be replaced before the clear
    // below can release them.
    RebuildComponentList();
    dropped.clear();
}

void Actor::RebuildComponentList()
{
    auto list = std::make_shared<std::vector<std::shared_ptr<ActorComponent>>>();
    list->reserve(components.size());
    for (const auto& [componentId, component] : components)
        list->push_back(component);
    componentList = std::move(list);
}

std::weak_ptr<ActorComponent> Actor::GetComponent(ComponentId componentId) const
{
    auto found = components.find(componentId);
    if (found == components.end())
        return {};
    return found->second;
}
