/*
 * Turns requested transitions into barriers whose before-state comes from tracking, not from the
 * caller. ResourceBarrier sorts each request into the queued list or, for a resource this list has
 * not seen, the pending list, and notes the after-state as final. At submission the global lock is
 * taken, the pending barriers are flushed and only then are the final states committed: committing
 * first would overwrite the very states the pending barriers must start from.
 */
#include "d3d12/ResourceStateTracker.h"

ResourceStateTracker::ResourceStateMap ResourceStateTracker::globalResourceState;
std::mutex ResourceStateTracker::globalMutex;

void ResourceState::SetSubresourceState(UINT subresource, D3D12_RESOURCE_STATES newState)
{
    if (subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
        state = newState;
        // A leftover entry would win over the new state in GetSubresourceState, so all of them go.
        subresourceStates.clear();
    } else {
        subresourceStates[subresource] = newState;
    }
}

D3D12_RESOURCE_STATES ResourceState::GetSubresourceState(UINT subresource) const
{
    // An individual entry wins over the whole-resource state. After ALL is set to COPY_DEST and
    // subresource 3 to RENDER_TARGET, asking for 3 gives RENDER_TARGET and asking for 0 gives
    // COPY_DEST.
    const auto it = subresourceStates.find(subresource);
    return it != subresourceStates.end() ? it->second : state;
}

namespace {

// Appends the barriers that move `barrier`'s subresources from `known` to its
// after-state; a whole-resource barrier over per-subresource states expands
// into one barrier per subresource that differs.
void AppendTransitions(const D3D12_RESOURCE_BARRIER& barrier, const ResourceState& known,
                       std::vector<D3D12_RESOURCE_BARRIER>& out)
{
    const auto& transition = barrier.Transition;
    if (transition.Subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES && !known.subresourceStates.empty()) {
        for (const auto& [subresource, state] : known.subresourceStates) {
            // Direct3D rejects a transition whose two states are equal. With entries 0 in
            // COPY_DEST and 1 in RENDER_TARGET, a whole-resource move to COPY_DEST appends one
            // barrier, for subresource 1.
            if (state == transition.StateAfter)
                continue;
            D3D12_RESOURCE_BARRIER copy = barrier;
            copy.Transition.Subresource = subresource;
            copy.Transition.StateBefore = state;
            out.push_back(copy);
        }
        return;
    }
    const D3D12_RESOURCE_STATES before = known.GetSubresourceState(transition.Subresource);
    if (before == transition.StateAfter)
        return;
    // The copy keeps the flags, resource and after-state; whatever before-state the caller filled
    // in is replaced.
    D3D12_RESOURCE_BARRIER copy = barrier;
    copy.Transition.StateBefore = before;
    out.push_back(copy);
}

} // namespace

void ResourceStateTracker::ResourceBarrier(const D3D12_RESOURCE_BARRIER& barrier)
{
    // UAV and aliasing barriers carry no states to resolve, so they join the queue as they are, in
    // call order.
    if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION) {
        resourceBarriers.push_back(barrier);
        return;
    }
    const auto& transition = barrier.Transition;
    const auto known = finalResourceState.find(transition.pResource);
    if (known != finalResourceState.end())
        AppendTransitions(barrier, known->second, resourceBarriers);
    else
        pendingResourceBarriers.push_back(barrier);
    // Must follow the lookup above: written earlier, a first use would find its own after-state,
    // look already done and produce no barrier.
    finalResourceState[transition.pResource].SetSubresourceState(transition.Subresource, transition.StateAfter);
}

void ResourceStateTracker::FlushResourceBarriers(ID3D12GraphicsCommandList* commandList)
{
    FlushResourceBarriers([commandList](UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
        commandList->ResourceBarrier(count, barriers);
    });
}

void ResourceStateTracker::FlushResourceBarriers(const BarrierRecorder& record)
{
    if (resourceBarriers.empty())
        return;
    // The pointer refers to the vector's own storage, so the recorder may use it only during the
    // call.
    record(static_cast<UINT>(resourceBarriers.size()), resourceBarriers.data());
    resourceBarriers.clear();
}

uint32_t ResourceStateTracker::FlushPendingResourceBarriers(ID3D12GraphicsCommandList* commandList)
{
    return FlushPendingResourceBarriers([commandList](UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
        commandList->ResourceBarrier(count, barriers);
    });
}

// Reads the global map without locking. The mutex is not recursive, so taking it here would
// deadlock with the caller who already holds it.
uint32_t ResourceStateTracker::FlushPendingResourceBarriers(const BarrierRecorder& record)
{
    std::vector<D3D12_RESOURCE_BARRIER> resolved;
    resolved.reserve(pendingResourceBarriers.size());
    for (const auto& pending : pendingResourceBarriers) {
        const auto global = globalResourceState.find(pending.Transition.pResource);
        // A resource the framework never registered has no known state: no barrier.
        if (global == globalResourceState.end())
            continue;
        AppendTransitions(pending, global->second, resolved);
    }
    if (!resolved.empty())
        record(static_cast<UINT>(resolved.size()), resolved.data());
    pendingResourceBarriers.clear();
    // The count covers what was recorded, not what was pending; zero means the recorder was not
    // called.
    return static_cast<uint32_t>(resolved.size());
}

void ResourceStateTracker::CommitFinalResourceStates()
{
    // Replaces each entry whole, per-subresource states included, and inserts one for a resource
    // that had none.
    for (const auto& [resource, state] : finalResourceState)
        globalResourceState[resource] = state;
    finalResourceState.clear();
}

void ResourceStateTracker::Reset()
{
    // Queued and pending barriers are dropped unrecorded; the global map is left alone.
    pendingResourceBarriers.clear();
    resourceBarriers.clear();
    finalResourceState.clear();
}

void ResourceStateTracker::Lock()
{
    globalMutex.lock();
}
void ResourceStateTracker::Unlock()
{
    globalMutex.unlock();
}
std::unique_lock<std::mutex> ResourceStateTracker::ScopedLock()
{
    return std::unique_lock(globalMutex);
}

void ResourceStateTracker::AddGlobalResourceState(ID3D12Resource* resource)
{
    if (!resource)
        return;
    std::lock_guard lock(globalMutex);
    globalResourceState[resource] = ResourceState(D3D12_RESOURCE_STATE_COMMON);
}

void ResourceStateTracker::ReleaseResource(ComPtr<ID3D12Resource>& resource)
{
    if (!resource)
        return;
    // Under the lock, so that a resource created meanwhile at the same address
    // registers only after this entry is gone.
    std::lock_guard lock(globalMutex);
    // Detach hands over the reference without releasing it, so the explicit Release can report the
    // remaining count. After that, raw serves only as a map key and must not be dereferenced.
    ID3D12Resource* raw = resource.Detach();
    if (raw->Release() == 0)
        globalResourceState.erase(raw);
}

std::optional<ResourceState> ResourceStateTracker::GetGlobalResourceState(ID3D12Resource* resource)
{
    // Must not be called while holding Lock or ScopedLock, as the mutex is not recursive. The
    // result is a copy, so it stays usable after the lock is released but may by then be out of
    // date.
    std::lock_guard lock(globalMutex);
    const auto it = globalResourceState.find(resource);
    if (it == globalResourceState.end())
        return std::nullopt;
    return it->second;
}
