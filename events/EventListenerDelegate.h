#pragma once

#include "events/IEventData.h"

#include <cstring>
#include <type_traits>

// A handler bound to its target object: (object, member function taking an
// IEventDataPtr by value). Two delegates are equal when both the object and
// the member function are the same, which is what lets RemoveListener find
// the delegate that AddListener stored.
//
//   eventManager->AddListener(EventListenerDelegate(this, &Application::OnPaint), EvtData_Paint::sk_EventType);
//   eventManager->AddListener(MakeDelegate(this, &Application::OnPaint), EvtData_Paint::sk_EventType);
class EventListenerDelegate {
public:
    EventListenerDelegate() = default;

    // The handler may be declared in a base class of the target's class; the
    // target is then bound as that base, so both spellings compare equal.
    template <class T, class Base>
    requires std::is_base_of_v<Base, T> EventListenerDelegate(T* target, void (Base::*handler)(IEventDataPtr))
        : target(static_cast<Base*>(target))
        , invoke(&Invoke<Base>)
    {
        using Handler = void (Base::*)(IEventDataPtr);
        static_assert(sizeof(Handler) <= sizeof(handlerBytes), "member function pointer too large");
        std::memcpy(handlerBytes, &handler, sizeof(Handler));
    }

    void operator()(IEventDataPtr event) const
    {
        if (invoke)
            invoke(target, handlerBytes, std::move(event));
    }

    explicit operator bool() const { return invoke != nullptr; }

    bool operator==(const EventListenerDelegate& other) const
    {
        return target == other.target && invoke == other.invoke &&
               std::memcmp(handlerBytes, other.handlerBytes, sizeof(handlerBytes)) == 0;
    }

    // The object the handler is bound to.
    const void* GetTarget() const { return target; }

private:
    using Invoker = void (*)(void* target, const unsigned char* handlerBytes, IEventDataPtr event);

    template <class T>
    static void Invoke(void* target, const unsigned char* handlerBytes, IEventDataPtr event)
    {
        using Handler = void (T::*)(IEventDataPtr);
        Handler handler;
        std::memcpy(&handler, handlerBytes, sizeof(Handler));
        (static_cast<T*>(target)->*handler)(std::move(event));
    }

    void* target = nullptr;
    Invoker invoke = nullptr; // one instantiation per target class
    // Member function pointers are compared byte-wise; unused bytes stay zero.
    alignas(void*) unsigned char handlerBytes[2 * sizeof(void*)] = {};
};

template <class T, class Base>
requires std::is_base_of_v<Base, T> EventListenerDelegate MakeDelegate(T* target, void (Base::*handler)(IEventDataPtr))
{
    return EventListenerDelegate(target, handler);
}
