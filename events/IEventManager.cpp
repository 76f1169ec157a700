#include "events/IEventManager.h"

namespace {
// The process-wide manager. The Application owns it; this is only a lookup.
IEventManager* g_globalEventManager = nullptr;
} // namespace

IEventManager::IEventManager(const std::string& /*name*/, bool setAsGlobal)
{
    // The manager being replaced belongs to someone else (normally the
    // Application), so it is left alive and only stops being the global one.
    if (setAsGlobal)
        g_globalEventManager = this;
}

IEventManager::~IEventManager()
{
    if (g_globalEventManager == this)
        g_globalEventManager = nullptr;
}

IEventManager* IEventManager::Get()
{
    return g_globalEventManager;
}
