#pragma once
// One Direct3D 12 command queue with its fence. Hands out recycled command
// lists, submits them, and runs a worker thread that waits for submitted lists
// to finish on the GPU and returns them to the pool. The pool is bounded: once
// enough lists are in flight, asking for one waits for the oldest to come back.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

class CommandList;
class Device;

class CommandQueue {
public:
    CommandQueue(Device& device, D3D12_COMMAND_LIST_TYPE type);
    // Waits for every submitted list to be retired before the queue goes.
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Lists submitted but not yet recycled beyond which GetCommandList waits for
    // the oldest instead of creating another: three frames of a few submissions
    // each (every submission also takes a list for its first-use barriers).
    static constexpr size_t MaxInFlightCommandLists = 16;

    // A list ready for recording: a recycled one when available, else a new one
    // (see MaxInFlightCommandLists). Callers must not hold the global state lock:
    // the worker's recycling releases resources under it.
    std::shared_ptr<CommandList> GetCommandList();

    // Submits and returns the fence value that marks completion of the submission.
    uint64_t ExecuteCommandList(const std::shared_ptr<CommandList>& commandList);
    uint64_t ExecuteCommandLists(const std::vector<std::shared_ptr<CommandList>>& commandLists);

    uint64_t Signal();
    bool IsFenceComplete(uint64_t fenceValue) const;
    // Blocks until the GPU has reached `fenceValue`.
    void WaitForFenceValue(uint64_t fenceValue) const;
    // Blocks until every submitted list has been retired and recycled.
    void Flush();

    ComPtr<ID3D12CommandQueue> GetD3D12CommandQueue() const { return d3d12CommandQueue; }
    ComPtr<ID3D12Fence> GetD3D12Fence() const { return fence; }
    D3D12_COMMAND_LIST_TYPE GetCommandListType() const { return type; }
    uint64_t GetFenceValue() const { return fenceValue; }
    // The worker thread's debug name, e.g. "ProccessInFlightCommandLists (Direct)".
    const std::string& GetInFlightThreadName() const { return inFlightThreadName; }
    // Lists this queue has created so far: the size its pool has reached.
    size_t GetCreatedCommandListCount() const;

private:
    struct InFlightEntry {
        std::shared_ptr<CommandList> commandList;
        uint64_t fenceValue = 0;
    };

    bool MustWaitForRecycling() const;
    void ProcessInFlightCommandLists();

    Device& device;
    D3D12_COMMAND_LIST_TYPE type;
    ComPtr<ID3D12CommandQueue> d3d12CommandQueue;
    ComPtr<ID3D12Fence> fence;
    std::atomic<uint64_t> fenceValue{0};

    // The pool, guarded by poolMutex. A submitted list stays at the front of
    // inFlightCommandLists until the worker has reset it and moved it to
    // availableCommandLists, so the front is always the oldest unrecycled list.
    // poolChanged wakes the worker when lists are submitted or it must stop,
    // and GetCommandList and Flush when a list has been recycled.
    mutable std::mutex poolMutex;
    std::condition_variable poolChanged;
    std::deque<InFlightEntry> inFlightCommandLists;
    std::deque<std::shared_ptr<CommandList>> availableCommandLists;
    size_t numCreatedCommandLists = 0;
    bool processInFlightCommandLists = true;

    std::string inFlightThreadName;
    std::thread inFlightThread;
};
