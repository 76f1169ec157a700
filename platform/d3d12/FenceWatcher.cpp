#include "platform/d3d12/FenceWatcher.h"

#include <windows.h>

#include <algorithm>

namespace standin::d3d12 {

FenceWatcher::FenceWatcher(VkDevice device)
    : device_(device)
{
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    vkCreateSemaphore(device_, &info, nullptr, &wake_);
    thread_ = std::thread([this] { Run(); });
}

FenceWatcher::~FenceWatcher()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        WakeLocked();
    }
    changed_.notify_all();
    thread_.join();
    vkDestroySemaphore(device_, wake_, nullptr);
}

void FenceWatcher::WakeLocked()
{
    VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    signal.semaphore = wake_;
    signal.value = ++wakeValue_;
    vkSignalSemaphore(device_, &signal);
}

void FenceWatcher::Add(VkSemaphore semaphore, uint64_t value, void* event)
{
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({semaphore, value, event});
        if (waiting_)
            WakeLocked();
    }
    changed_.notify_all();
}

void FenceWatcher::Forget(VkSemaphore semaphore)
{
    std::unique_lock lock(mutex_);
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.semaphore == semaphore; }),
        entries_.end());
    auto usesIt = [&] {
        return waiting_ && std::find(waitingOn_.begin(), waitingOn_.end(), semaphore) != waitingOn_.end();
    };
    if (usesIt()) {
        WakeLocked();
        changed_.wait(lock, [&] { return !usesIt(); });
    }
}

void FenceWatcher::Run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (entries_.empty()) {
            changed_.wait(lock, [&] { return stop_ || !entries_.empty(); });
            continue;
        }
        std::vector<VkSemaphore> semaphores;
        std::vector<uint64_t> values;
        for (const Entry& e : entries_) {
            semaphores.push_back(e.semaphore);
            values.push_back(e.value);
        }
        semaphores.push_back(wake_);
        values.push_back(wakeValue_ + 1);
        waitingOn_ = semaphores;
        waiting_ = true;
        lock.unlock();

        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.flags = VK_SEMAPHORE_WAIT_ANY_BIT;
        wait.semaphoreCount = static_cast<uint32_t>(semaphores.size());
        wait.pSemaphores = semaphores.data();
        wait.pValues = values.data();
        vkWaitSemaphores(device_, &wait, UINT64_MAX);

        lock.lock();
        waiting_ = false;
        waitingOn_.clear();
        std::vector<void*> reached;
        for (auto it = entries_.begin(); it != entries_.end();) {
            uint64_t now = 0;
            vkGetSemaphoreCounterValue(device_, it->semaphore, &now);
            if (now >= it->value) {
                reached.push_back(it->event);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        changed_.notify_all();
        lock.unlock();
        for (void* event : reached)
            SetEvent(event);
        lock.lock();
    }
}

} // namespace standin::d3d12
