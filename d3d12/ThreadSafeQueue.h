#pragma once
// A small FIFO shared between the recording thread and a queue's worker thread.

#include <deque>
#include <mutex>

template <typename T>
class ThreadSafeQueue {
public:
    void Push(T value)
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(value));
    }

    // Moves the front element out; false when the queue is empty.
    bool TryPop(T& value)
    {
        std::lock_guard lock(mutex);
        if (queue.empty())
            return false;
        value = std::move(queue.front());
        queue.pop_front();
        return true;
    }

    bool Empty() const
    {
        std::lock_guard lock(mutex);
        return queue.empty();
    }

    size_t Size() const
    {
        std::lock_guard lock(mutex);
        return queue.size();
    }

private:
    std::deque<T> queue;
    mutable std::mutex mutex;
};
