/*
 * Reads the steady clock as nanoseconds and stamps default-constructed events with that reading.
 */
#include "events/IEventData.h"

#include <chrono>

int64_t EventClockNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

BaseEventData::BaseEventData()
    : timeStamp(EventClockNow())
{}
