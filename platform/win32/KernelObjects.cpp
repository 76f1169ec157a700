// Waitable kernel objects: events (auto- and manual-reset) and semaphores.
// A HANDLE is the address of a heap object that stays registered until
// CloseHandle; every call first looks the handle up in the registry, so a bad or
// closed handle fails cleanly and a wait that is in progress keeps its object
// alive even if another thread closes the handle meanwhile.
#include <windows.h>

#include "platform/win32/Files.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

class WaitableObject {
public:
    enum class Kind { ManualResetEvent, AutoResetEvent, Semaphore };

    WaitableObject(Kind kind, LONG count, LONG maximum)
        : kind_(kind)
        , count_(count)
        , maximum_(maximum)
    {}

    Kind kind() const { return kind_; }

    // Events: signal. Semaphores: add `amount` up to the maximum.
    bool Signal(LONG amount, LONG* previous)
    {
        std::lock_guard lock(mutex_);
        if (previous)
            *previous = count_;
        if (kind_ == Kind::Semaphore) {
            if (amount <= 0 || count_ > maximum_ - amount)
                return false;
            count_ += amount;
        } else {
            count_ = 1;
        }
        // An auto-reset event releases one waiter; everything else may release many.
        if (kind_ == Kind::AutoResetEvent)
            changed_.notify_one();
        else
            changed_.notify_all();
        return true;
    }

    void Reset()
    {
        std::lock_guard lock(mutex_);
        count_ = 0;
    }

    DWORD Wait(DWORD milliseconds)
    {
        std::unique_lock lock(mutex_);
        auto signalled = [this] { return count_ > 0; };
        if (milliseconds == INFINITE) {
            changed_.wait(lock, signalled);
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
            return WAIT_TIMEOUT;
        }
        // Consume the signal: a manual-reset event stays signalled.
        if (kind_ != Kind::ManualResetEvent)
            --count_;
        return WAIT_OBJECT_0;
    }

private:
    const Kind kind_;
    std::mutex mutex_;
    std::condition_variable changed_;
    LONG count_;
    const LONG maximum_;
};

class HandleTable {
public:
    HANDLE Add(std::shared_ptr<WaitableObject> object)
    {
        HANDLE handle = object.get();
        std::lock_guard lock(mutex_);
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    std::shared_ptr<WaitableObject> Find(HANDLE handle)
    {
        std::lock_guard lock(mutex_);
        auto found = objects_.find(handle);
        return found == objects_.end() ? nullptr : found->second;
    }

    bool Remove(HANDLE handle)
    {
        std::shared_ptr<WaitableObject> removed; // destroyed outside the lock
        std::lock_guard lock(mutex_);
        auto found = objects_.find(handle);
        if (found == objects_.end())
            return false;
        removed = std::move(found->second);
        objects_.erase(found);
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HANDLE, std::shared_ptr<WaitableObject>> objects_;
};

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable; // never destroyed: handles may be closed from atexit handlers
    return *table;
}

std::shared_ptr<WaitableObject> FindOrFail(HANDLE handle)
{
    auto object = Handles().Find(handle);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

HANDLE NewObject(WaitableObject::Kind kind, LONG count, LONG maximum)
{
    return Handles().Add(std::make_shared<WaitableObject>(kind, count, maximum));
}

} // namespace

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return NewObject(manualReset ? WaitableObject::Kind::ManualResetEvent : WaitableObject::Kind::AutoResetEvent,
                     initialState ? 1 : 0, 1);
}

HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD)
{
    return CreateEventW(attributes, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0,
                        name);
}

BOOL WINAPI SetEvent(HANDLE event)
{
    auto object = FindOrFail(event);
    if (!object || object->kind() == WaitableObject::Kind::Semaphore)
        return FALSE;
    return object->Signal(1, nullptr) ? TRUE : FALSE;
}

BOOL WINAPI ResetEvent(HANDLE event)
{
    auto object = FindOrFail(event);
    if (!object || object->kind() == WaitableObject::Kind::Semaphore)
        return FALSE;
    object->Reset();
    return TRUE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewObject(WaitableObject::Kind::Semaphore, initialCount, maximumCount);
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
    auto object = FindOrFail(semaphore);
    if (!object || object->kind() != WaitableObject::Kind::Semaphore)
        return FALSE;
    if (!object->Signal(releaseCount, previousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    auto waitable = FindOrFail(object);
    return waitable ? waitable->Wait(milliseconds) : WAIT_FAILED;
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL)
{
    // No asynchronous procedure calls exist here, so an alertable wait is a plain wait.
    return WaitForSingleObject(object, milliseconds);
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    if (!Handles().Remove(object) && !win32::CloseFileHandle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
