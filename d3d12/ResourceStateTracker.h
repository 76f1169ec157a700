#pragma once
// Resource-state bookkeeping for automatic transition barriers.
//
// Each command list knows the states its resources will be in when it ends.
// The first use of a resource in a list cannot know the state the resource
// will be in when the list runs, so that barrier is kept pending and resolved
// at submission against the process-wide map of committed states.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

using Microsoft::WRL::ComPtr;

struct ResourceState {
    explicit ResourceState(D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON)
        : state(state)
    {}

    // ALL_SUBRESOURCES sets the whole resource and forgets per-subresource states.
    void SetSubresourceState(UINT subresource, D3D12_RESOURCE_STATES newState);
    D3D12_RESOURCE_STATES GetSubresourceState(UINT subresource) const;

    D3D12_RESOURCE_STATES state;
    std::map<UINT, D3D12_RESOURCE_STATES> subresourceStates;
};

class ResourceStateTracker {
public:
    // Receives a batch of barriers to record (count, first barrier).
    using BarrierRecorder = std::function<void(UINT, const D3D12_RESOURCE_BARRIER*)>;

    // Queues a barrier. Transitions get their before-state from what this list
    // already knows; a first use goes to the pending list.
    void ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier);

    // Records the queued barriers in one call and clears them.
    void FlushResourceBarriers(ID3D12GraphicsCommandList* commandList);
    void FlushResourceBarriers(const BarrierRecorder& record);

    // Resolves the pending first-use barriers against the global map and
    // records those that change a state, in one call; returns how many.
    // The caller holds the global lock.
    uint32_t FlushPendingResourceBarriers(ID3D12GraphicsCommandList* commandList);
    uint32_t FlushPendingResourceBarriers(const BarrierRecorder& record);

    // Publishes this list's final states to the global map. The caller holds
    // the global lock.
    void CommitFinalResourceStates();

    void Reset();

    // Process-wide map of committed states.
    static void Lock();
    static void Unlock();
    // Holds the map's lock until the returned object goes out of scope (also when an
    // exception leaves that scope).
    [[nodiscard]] static std::unique_lock<std::mutex> ScopedLock();
    // Registers a new resource in the COMMON state (null is ignored).
    static void AddGlobalResourceState(ID3D12Resource* resource);
    // Drops a reference to a resource; when it was the last one the resource
    // is gone and its entry is forgotten, so a later resource at the same
    // address does not inherit its state.
    static void ReleaseResource(ComPtr<ID3D12Resource>& resource);
    static std::optional<ResourceState> GetGlobalResourceState(ID3D12Resource* resource);

private:
    using ResourceStateMap = std::unordered_map<ID3D12Resource*, ResourceState>;

    std::vector<D3D12_RESOURCE_BARRIER> pendingResourceBarriers;
    std::vector<D3D12_RESOURCE_BARRIER> resourceBarriers;
    ResourceStateMap finalResourceState;

    static ResourceStateMap globalResourceState;
    static std::mutex globalMutex;
};
