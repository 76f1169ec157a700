#pragma once
// Serves ID3D12Fence::SetEventOnCompletion: one thread per device blocks on the
// pending (fence, value) nearest to completion and sets the Win32 events whose
// values were reached.
//
// It waits on one semaphore at a time, in slices of at most kWaitSlice: lavapipe
// has no native wait for "any of several timeline semaphores" and serves such a
// wait by polling them in a loop, which would keep a core busy for as long as
// anything is pending. A single-semaphore wait sleeps in the driver. The slice
// bounds how late a newly added entry on another fence (or a Forget) is noticed.

#include <vulkan/vulkan.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace standin::d3d12 {

class FenceWatcher {
public:
    static constexpr std::chrono::nanoseconds kWaitSlice = std::chrono::milliseconds(1);

    explicit FenceWatcher(VkDevice device);
    ~FenceWatcher();
    FenceWatcher(const FenceWatcher&) = delete;
    FenceWatcher& operator=(const FenceWatcher&) = delete;

    void Add(VkSemaphore semaphore, uint64_t value, void* event);
    // Drops the pending events of a semaphore and returns once the thread no
    // longer waits on it, so that it can be destroyed.
    void Forget(VkSemaphore semaphore);

private:
    struct Entry {
        VkSemaphore semaphore;
        uint64_t value;
        void* event;
    };
    void Run();
    // Takes the entries whose values were reached out of the list; returns their events
    // and, through `next`, the pending entry with the smallest distance to its value.
    std::vector<void*> TakeReachedLocked(Entry& next);

    VkDevice device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    VkSemaphore waitingOn_ = VK_NULL_HANDLE;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace standin::d3d12
