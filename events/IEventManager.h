#pragma once

#include "events/EventListenerDelegate.h"
#include "events/IEventData.h"

#include <string>

// The event bus every part talks through. One instance, created and owned by
// the Application, is installed as the process-wide manager that Get returns.
class IEventManager {
public:
    // With setAsGlobal the new manager becomes the process-wide one. The
    // previous one is only replaced, never destroyed: its owner destroys it.
    IEventManager(const std::string& name, bool setAsGlobal);
    // Clears the process-wide pointer when it points at this manager.
    virtual ~IEventManager();

    IEventManager(const IEventManager&) = delete;
    IEventManager& operator=(const IEventManager&) = delete;

    // False when the same delegate is already subscribed to the type.
    virtual bool AddListener(const EventListenerDelegate& delegate, EventType type) = 0;
    // False when the delegate is not subscribed to the type.
    virtual bool RemoveListener(const EventListenerDelegate& delegate, EventType type) = 0;
    // Calls every handler of the event's type now; true when at least one was called.
    virtual bool TriggerEvent(const IEventDataPtr& event) const = 0;
    // Delivers the event at the next Update; refused (false) for an empty
    // reference or a type nobody has ever subscribed to.
    virtual bool QueueEvent(const IEventDataPtr& event) = 0;
    // Delivers every event queued before the call.
    virtual bool Update() = 0;
    // Removes the oldest queued event of the type, or all of them.
    virtual bool AbortEvent(EventType type, bool allOfType = false) = 0;

    // The process-wide manager, or null when none is installed. Not owning.
    static IEventManager* Get();
};
