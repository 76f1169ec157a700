#pragma once
// One Direct3D 12 command queue with its fence. Hands out recycled command
// lists, submits them, and runs a worker thread that waits for submitted lists
// to finish on the GPU and returns them to the pool.

#include "d3d12/ThreadSafeQueue.h"

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

    // A list ready for recording: a recycled one when available, else a new one.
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

private:
    struct InFlightEntry {
        std::shared_ptr<CommandList> commandList;
        uint64_t fenceValue = 0;
    };

    void ProcessInFlightCommandLists();

    Device& device;
    D3D12_COMMAND_LIST_TYPE type;
    ComPtr<ID3D12CommandQueue> d3d12CommandQueue;
    ComPtr<ID3D12Fence> fence;
    std::atomic<uint64_t> fenceValue{0};

    ThreadSafeQueue<InFlightEntry> inFlightCommandLists;
    ThreadSafeQueue<std::shared_ptr<CommandList>> availableCommandLists;

    // Guard the worker's sleep and the count of lists submitted but not yet
    // recycled; the worker sleeps on the condition while there is nothing to
    // retire, and Flush sleeps on it until the count reaches zero.
    std::mutex inFlightThreadMutex;
    std::condition_variable inFlightThreadCondition;
    size_t numUnretiredCommandLists = 0;
    bool processInFlightCommandLists = true;

    std::string inFlightThreadName;
    std::thread inFlightThread;
};
