#pragma once

#include "events/IEventManager.h"

#include <array>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class EventManager : public IEventManager {
public:
    explicit EventManager(const std::string& name, bool setAsGlobal = false);
    ~EventManager() override;

    bool AddListener(const EventListenerDelegate& delegate, EventType type) override;
    bool RemoveListener(const EventListenerDelegate& delegate, EventType type) override;
    bool TriggerEvent(const IEventDataPtr& event) const override;
    bool QueueEvent(const IEventDataPtr& event) override;
    bool Update() override;
    bool AbortEvent(EventType type, bool allOfType = false) override;

    const std::string& GetName() const { return name; }

private:
    using ListenerList = std::vector<EventListenerDelegate>;

    // Subscribers per type in subscription order. A type's entry, once made,
    // stays even when its list empties: it still accepts queued events.
    std::unordered_map<EventType, ListenerList> listeners;
    // Double-buffered: events queued while one queue is delivered go into the other.
    std::array<std::list<IEventDataPtr>, 2> queues;
    int32_t activeQueue = 0;
    std::string name;
};
