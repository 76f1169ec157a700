/*
 * Runs a worker thread that shares one entry list with its callers under a mutex. Add queues an
 * entry and wakes the worker, which then alternates between collecting reached entries and a short
 * wait on the nearest one. The lock is dropped around both SetEvent and the Vulkan wait so that
 * callers can get in, and waitingOn_ tells Forget which handle is in use during that wait.
 */
#include "platform/d3d12/FenceWatcher.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace standin::d3d12 {

FenceWatcher::FenceWatcher(VkDevice device)
    : device_(device)
{
    thread_ = std::thread([this] { Run(); });
}

FenceWatcher::~FenceWatcher()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // predicate and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FenceWatcher::Add(VkSemaphore semaphore, uint64_t value, void* event)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({semaphore, value, event});
    }
    changed_.notify_all();
}

void FenceWatcher::Forget(VkSemaphore semaphore)
{
    std::unique_lock lock(mutex_);
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.semaphore == semaphore; }),
        entries_.end());
    // The current wait ends within one slice.
    changed_.wait(lock, [&] { return waitingOn_ != semaphore; });
}

std::vector<void*> FenceWatcher::TakeReachedLocked(Entry& next)
{
    std::vector<void*> reached;
    uint64_t nearest = std::numeric_limits<uint64_t>::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
        uint64_t now = 0;
        vkGetSemaphoreCounterValue(device_, it->semaphore, &now);
        if (now >= it->value) {
            reached.push_back(it->event);
            it = entries_.erase(it);
            continue;
        }
        // Compares distances, not values: a fence at 8 waiting for 10 is 2 away and beats one at 1
        // waiting for 4.
        if (it->value - now < nearest) {
            nearest = it->value - now;
            next = *it;
        }
        ++it;
    }
    return reached;
}

void FenceWatcher::Run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (entries_.empty()) {
            changed_.wait(lock, [&] { return stop_ || !entries_.empty(); });
            continue;
        }
        Entry next{};
        const std::vector<void*> reached = TakeReachedLocked(next);
        if (!reached.empty()) {
            lock.unlock();
            for (void* event : reached)
                SetEvent(event);
            lock.lock();
            continue;
        }

        // Published before the lock is released; otherwise Forget could return while the wait
        // below is about to use the handle.
        waitingOn_ = next.semaphore;
        lock.unlock();
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &next.semaphore;
        wait.pValues = &next.value;
        // The result is not needed, since success and timeout both lead to a new scan of the list.
        vkWaitSemaphores(device_, &wait, static_cast<uint64_t>(kWaitSlice.count()));
        lock.lock();
        waitingOn_ = VK_NULL_HANDLE;
        changed_.notify_all();
    }
}

} // namespace standin::d3d12
