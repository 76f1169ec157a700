#pragma once
// Serves ID3D12Fence::SetEventOnCompletion: one thread per device blocks in
// vkWaitSemaphores on every pending (fence, value) plus a wake-up semaphore,
// and sets the Win32 events whose values were reached. Nothing spins.

#include <vulkan/vulkan.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace standin::d3d12 {

class FenceWatcher {
public:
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
    void WakeLocked();

    VkDevice device_;
    VkSemaphore wake_ = VK_NULL_HANDLE;
    uint64_t wakeValue_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    std::vector<VkSemaphore> waitingOn_;
    bool waiting_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace standin::d3d12
