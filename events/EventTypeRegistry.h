#pragma once

#include "events/IEventData.h"

#include <functional>
#include <string>

// The process-wide registry of event types: type id → a way of making an event
// of that class with its default payload, and type id → the class name. Each
// raiser fills it from its RegisterEventTypes operation; the first
// registration of a type wins. It lives until process exit.
using EventCreator = std::function<IEventDataPtr()>;

// Stores the creator and the name unless the type already has a creator.
// Returns true when this call stored them.
bool RegisterEventType(EventType type, EventCreator creator, const std::string& name);

// Registers an event class with its own id, name and default payload.
template <class EventClass>
bool RegisterEventType()
{
    return RegisterEventType(
        EventClass::sk_EventType, [] { return IEventDataPtr(std::make_shared<EventClass>()); },
        EventClass::sk_EventName);
}

bool IsEventTypeRegistered(EventType type);
// A new event with the default payload of the type; empty when unregistered.
IEventDataPtr CreateEventOfType(EventType type);
// The registered class name; empty when unregistered.
std::string GetEventTypeName(EventType type);
