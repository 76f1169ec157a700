/*
 * Keeps two maps keyed by event type, one of creators and one of names, which RegisterEventType
 * fills together and the other functions only read. The creator map decides whether a type is
 * taken.
 */
#include "events/EventTypeRegistry.h"

#include <unordered_map>

namespace {
// Function-local statics so that registration works from any static
// initialiser and the maps outlive every user.
std::unordered_map<EventType, EventCreator>& Creators()
{
    static auto* creators = new std::unordered_map<EventType, EventCreator>();
    return *creators;
}

std::unordered_map<EventType, std::string>& Names()
{
    static auto* names = new std::unordered_map<EventType, std::string>();
    return *names;
}
} // namespace

bool RegisterEventType(EventType type, EventCreator creator, const std::string& name)
{
    auto& creators = Creators();
    if (creators.find(type) != creators.end())
        return false;
    creators.emplace(type, std::move(creator));
    // Reached only for a new type, so a refused registration leaves the first name in place.
    Names()[type] = name;
    return true;
}

bool IsEventTypeRegistered(EventType type)
{
    return Creators().count(type) != 0;
}

IEventDataPtr CreateEventOfType(EventType type)
{
    auto& creators = Creators();
    auto found = creators.find(type);
    // A type can be registered with an empty creator; calling that would throw
    // std::bad_function_call, so it yields null instead.
    if (found == creators.end() || !found->second)
        return nullptr;
    return found->second();
}

std::string GetEventTypeName(EventType type)
{
    auto& names = Names();
    auto found = names.find(type);
    return found == names.end() ? std::string() : found->second;
}
