/*
 * Keeps a process-wide registry of living DXGI objects: construction inserts, destruction erases
 * and the report lists what is left, all under one mutex.
 */
#include "platform/dxgi/DxgiObject.h"

#include <mutex>
#include <unordered_set>

namespace standin::dxgi {
namespace {

// Never destroyed, so that objects released during static destruction can
// still unregister.
std::mutex& LiveMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::unordered_set<const LiveObject*>& LiveSet()
{
    static auto* set = new std::unordered_set<const LiveObject*>;
    return *set;
}

} // namespace

LiveObject::LiveObject(const char* kind)
    : kind_(kind)
{
    std::lock_guard lock(LiveMutex());
    LiveSet().insert(this);
}

LiveObject::~LiveObject()
{
    std::lock_guard lock(LiveMutex());
    LiveSet().erase(this);
}

size_t ReportLiveDxgiObjects(std::ostream& out)
{
    // Held for the whole listing, so an object destroyed on another thread waits in its destructor
    // and stays readable here.
    std::lock_guard lock(LiveMutex());
    for (const LiveObject* object : LiveSet())
        out << "Live DXGI " << object->Kind() << " refcount " << object->RefCountNow() << '\n';
    return LiveSet().size();
}

} // namespace standin::dxgi
