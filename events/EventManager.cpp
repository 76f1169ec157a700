#include "events/EventManager.h"

#include <algorithm>

EventManager::EventManager(const std::string& name, bool setAsGlobal)
    : IEventManager(name, setAsGlobal)
    , name(name)
{}

// Events still queued are released without delivery.
EventManager::~EventManager() = default;

bool EventManager::AddListener(const EventListenerDelegate& delegate, EventType type)
{
    ListenerList& list = listeners[type];
    if (std::find(list.begin(), list.end(), delegate) != list.end())
        return false;
    list.push_back(delegate);
    return true;
}

bool EventManager::RemoveListener(const EventListenerDelegate& delegate, EventType type)
{
    auto found = listeners.find(type);
    if (found == listeners.end())
        return false;
    ListenerList& list = found->second;
    auto it = std::find(list.begin(), list.end(), delegate);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

bool EventManager::TriggerEvent(const IEventDataPtr& event) const
{
    if (!event)
        return false;
    const EventType type = event->GetEventType();
    auto found = listeners.find(type);
    if (found == listeners.end() || found->second.empty())
        return false;

    // Handlers may subscribe and unsubscribe (themselves included) while we
    // call them, so walk a copy of the list. A delegate removed by an earlier
    // handler of this dispatch is skipped: its object may be gone by now.
    // Delegates added during the dispatch are first called by the next one.
    const ListenerList snapshot = found->second;
    bool called = false;
    for (const EventListenerDelegate& delegate : snapshot) {
        // Look the entry up again: a handler subscribing to a new type may
        // have rehashed the map. Entries are never erased, so it is there.
        const ListenerList& live = listeners.find(type)->second;
        if (std::find(live.begin(), live.end(), delegate) == live.end())
            continue;
        delegate(event); // each handler gets its own copy of the reference
        called = true;
    }
    return called;
}

bool EventManager::QueueEvent(const IEventDataPtr& event)
{
    if (!event)
        return false;
    // A type nobody ever subscribed to cannot be queued; an entry whose list
    // is empty by now still accepts (and Update then delivers to nobody).
    if (listeners.find(event->GetEventType()) == listeners.end())
        return false;
    queues[activeQueue].push_back(event);
    return true;
}

bool EventManager::AbortEvent(EventType type, bool allOfType)
{
    if (listeners.find(type) == listeners.end())
        return false;
    bool removed = false;
    std::list<IEventDataPtr>& queue = queues[activeQueue];
    for (auto it = queue.begin(); it != queue.end();) {
        if ((*it)->GetEventType() == type) {
            it = queue.erase(it);
            removed = true;
            if (!allOfType)
                break;
        } else {
            ++it;
        }
    }
    return removed;
}

bool EventManager::Update()
{
    const int32_t toProcess = activeQueue;
    activeQueue = (activeQueue + 1) % 2;
    queues[activeQueue].clear();

    // Events queued by handlers now go into the other queue and wait for the
    // next Update; everything queued before this call is delivered, in order.
    std::list<IEventDataPtr>& queue = queues[toProcess];
    while (!queue.empty()) {
        IEventDataPtr event = std::move(queue.front());
        queue.pop_front();
        TriggerEvent(event);
    }
    return true;
}
