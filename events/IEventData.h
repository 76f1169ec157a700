#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// Identifies an event class; each class returns its own fixed value.
using EventType = uint32_t;

class IEventData;
// Events are always handled through shared references: a queued event stays
// alive in the queue, and a handler may keep a reference of its own.
using IEventDataPtr = std::shared_ptr<IEventData>;

class IEventData {
public:
    virtual ~IEventData() = default;
    virtual EventType GetEventType() const = 0;
    // Steady-clock nanoseconds taken when the object was constructed.
    virtual int64_t GetTimeStamp() const = 0;
    virtual void Serialize(std::ostream& out) const = 0;
    virtual void Deserialize(std::istream& in) = 0;
    // A new object of the same class with the same payload and a fresh time stamp.
    virtual IEventDataPtr Copy() const = 0;
    // The class name, for example "EvtData_Update_Tick"; lives for the whole process.
    virtual const std::string& GetName() const = 0;
};

// Steady-clock time in nanoseconds: the clock that stamps every event.
int64_t EventClockNow();

// Keeps the time stamp; the text form is empty unless a class writes one.
class BaseEventData : public IEventData {
public:
    BaseEventData();
    int64_t GetTimeStamp() const override { return timeStamp; }
    void Serialize(std::ostream&) const override {}
    void Deserialize(std::istream&) override {}

protected:
    int64_t timeStamp;
};

// Supplies the type id, the name and Copy for an event class that declares
//   static constexpr EventType sk_EventType = ...;
//   static constexpr const char* sk_EventName = "...";
template <class Derived>
class EventDataOf : public BaseEventData {
public:
    EventType GetEventType() const override { return Derived::sk_EventType; }

    const std::string& GetName() const override
    {
        static const std::string name{Derived::sk_EventName};
        return name;
    }

    IEventDataPtr Copy() const override
    {
        auto copy = std::make_shared<Derived>(static_cast<const Derived&>(*this));
        copy->timeStamp = EventClockNow();
        return copy;
    }
};
