/*
 * Records GPU work while collecting the barriers, descriptors and object references that the work
 * depends on. Binding calls queue transitions in the state tracker and stage descriptors in one
 * dynamic heap per type; draws and dispatches flush both before recording their command. Objects
 * used along the way are held in trackedObjects, because Direct3D does not keep them alive for the
 * GPU. A list goes from recording to Close, then execution, then Reset, which may run only when
 * the GPU is done. Raw pointers to the bound state let repeated binds be skipped and must be
 * cleared whenever the underlying list starts over.
 */
#include "d3d12/CommandList.h"

#include "d3d12/Device.h"
#include "d3d12/ThrowIfFailed.h"
#include "d3d12/StructQueries.h"

#include <d3dx12.h>

#include <cstring>
#include <stdexcept>

// Direct3D creates a command list already open for recording, so a new object can be used without
// calling Reset first. The device is held by reference and must outlive the list.
CommandList::CommandList(Device& device, D3D12_COMMAND_LIST_TYPE type)
    : device(device)
    , type(type)
{
    ID3D12Device* d3d12Device = device.GetD3D12Device().Get();
    ThrowIfFailed(d3d12Device->CreateCommandAllocator(type, IID_PPV_ARGS(&commandAllocator)));
    ThrowIfFailed(
        d3d12Device->CreateCommandList(0, type, commandAllocator.Get(), nullptr, IID_PPV_ARGS(&d3d12CommandList)));

    uploadBuffer = std::make_unique<UploadBuffer>(d3d12Device);
    resourceStateTracker = std::make_unique<ResourceStateTracker>();
    // The array index is the heap type itself, which lets later code look up a heap by its type.
    for (int i = 0; i < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES; ++i)
        dynamicDescriptorHeaps[i] =
            std::make_unique<DynamicDescriptorHeap>(d3d12Device, static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(i));
}

// Tracked resources must pass through the state tracker here as well, so a list destroyed without
// a Reset still releases them the same way.
CommandList::~CommandList()
{
    ReleaseTrackedObjects();
}

// --- Lifecycle ---------------------------------------------------------------------------

void CommandList::Close()
{
    // Barriers still queued have to be recorded now, since a closed list accepts no more commands.
    FlushResourceBarriers();
    d3d12CommandList->Close();
}

// This list cannot know the state a resource will be in when the list starts executing, so those
// first transitions go into a separate list that must run before this one. The pending list must
// still be open for recording.
bool CommandList::Close(CommandList& pendingCommandList)
{
    FlushResourceBarriers();
    d3d12CommandList->Close();
    // Pending barriers are resolved before the final states are committed, because they need the
    // global states left by earlier work, not the ones this list leaves behind.
    const uint32_t numPendingBarriers =
        resourceStateTracker->FlushPendingResourceBarriers(pendingCommandList.GetD3D12CommandList().Get());
    resourceStateTracker->CommitFinalResourceStates();
    // False tells the caller that nothing was added, so the pending list need not be executed for
    // this one.
    return numPendingBarriers > 0;
}

void CommandList::Reset()
{
    // The allocator owns the memory of the recorded commands, so it is reset first and the list
    // then reopens on it. Direct3D requires the list to be closed and the GPU to have finished
    // with it.
    ThrowIfFailed(commandAllocator->Reset());
    ThrowIfFailed(d3d12CommandList->Reset(commandAllocator.Get(), nullptr));
    resourceStateTracker->Reset();
    uploadBuffer->Reset();
    // From here on, resources used by the previous recording may be destroyed, because this can
    // drop their last reference.
    ReleaseTrackedObjects();
    for (int i = 0; i < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES; ++i) {
        dynamicDescriptorHeaps[i]->Reset();
        descriptorHeaps[i] = nullptr;
    }
    // A reset list has nothing bound. Keeping the old pointers would make the next bind of the
    // same object return early and leave the list without it.
    rootSignature = nullptr;
    pipelineState = nullptr;
    computeCommandList.reset();
}

// --- Barriers and copies -----------------------------------------------------------------

void CommandList::TransitionBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES stateAfter, UINT subresource,
                                    bool flushBarriers)
{
    // A null resource adds no barrier, but a requested flush still submits those queued earlier.
    if (resource) {
        // The before-state is a placeholder; the tracker knows the real one.
        const auto barrier =
            CD3DX12_RESOURCE_BARRIER::Transition(resource, D3D12_RESOURCE_STATE_COMMON, stateAfter, subresource);
        resourceStateTracker->ResourceBarrier(barrier);
    }
    if (flushBarriers)
        FlushResourceBarriers();
}

void CommandList::UAVBarrier(ID3D12Resource* resource, bool flushBarriers)
{
    // No state changes here; the barrier makes later unordered accesses wait for earlier ones. It
    // takes effect at the next flush, like the other barriers.
    resourceStateTracker->ResourceBarrier(CD3DX12_RESOURCE_BARRIER::UAV(resource));
    if (flushBarriers)
        FlushResourceBarriers();
}

void CommandList::AliasingBarrier(ID3D12Resource* beforeResource, ID3D12Resource* afterResource, bool flushBarriers)
{
    resourceStateTracker->ResourceBarrier(CD3DX12_RESOURCE_BARRIER::Aliasing(beforeResource, afterResource));
    if (flushBarriers)
        FlushResourceBarriers();
}

void CommandList::FlushResourceBarriers()
{
    // Queued barriers reach the Direct3D list only here. Code that records a command depending on
    // a transition must call this first, as the copies, draws and dispatches do.
    resourceStateTracker->FlushResourceBarriers(d3d12CommandList.Get());
}

void CommandList::CopyResource(const ComPtr<ID3D12Resource>& destination, const ComPtr<ID3D12Resource>& source)
{
    // Both transitions are queued before one flush, so they go out together and ahead of the copy.
    TransitionBarrier(destination.Get(), D3D12_RESOURCE_STATE_COPY_DEST);
    TransitionBarrier(source.Get(), D3D12_RESOURCE_STATE_COPY_SOURCE);
    FlushResourceBarriers();
    d3d12CommandList->CopyResource(destination.Get(), source.Get());
    TrackResource(destination);
    TrackResource(source);
}

void CommandList::ResolveSubresource(const ComPtr<ID3D12Resource>& destination, const ComPtr<ID3D12Resource>& source,
                                     UINT destinationSubresource, UINT sourceSubresource)
{
    // Only the two subresources involved change state, so other mips or slices of the same texture
    // keep theirs.
    TransitionBarrier(destination.Get(), D3D12_RESOURCE_STATE_RESOLVE_DEST, destinationSubresource);
    TransitionBarrier(source.Get(), D3D12_RESOURCE_STATE_RESOLVE_SOURCE, sourceSubresource);
    FlushResourceBarriers();
    // The resolve uses the destination's format.
    d3d12CommandList->ResolveSubresource(destination.Get(), destinationSubresource, source.Get(), sourceSubresource,
                                         GetResourceDesc(destination.Get()).Format);
    TrackResource(destination);
    TrackResource(source);
}

ComPtr<ID3D12Resource> CommandList::CopyBuffer(size_t sizeInBytes, const void* bufferData)
{
    // Direct3D cannot create a buffer of zero width, so the call is refused before anything is
    // created or recorded.
    if (sizeInBytes == 0)
        throw std::invalid_argument("Cannot upload an empty buffer.");
    ID3D12Device* d3d12Device = device.GetD3D12Device().Get();

    ComPtr<ID3D12Resource> d3d12Resource;
    const CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(sizeInBytes);
    ThrowIfFailed(d3d12Device->CreateCommittedResource(
        &defaultHeap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&d3d12Resource)));
    // The tracker needs a known starting state to resolve the first transition, and it must agree
    // with the COMMON state used at creation just above.
    ResourceStateTracker::AddGlobalResourceState(d3d12Resource.Get());

    // Without data the buffer is created and tracked, but no copy or transition is recorded.
    if (bufferData) {
        ComPtr<ID3D12Resource> uploadResource;
        const CD3DX12_HEAP_PROPERTIES uploadHeap(D3D12_HEAP_TYPE_UPLOAD);
        // Direct3D requires upload-heap resources to start and stay in GENERIC_READ, so this one
        // is neither registered with the tracker nor transitioned.
        ThrowIfFailed(d3d12Device->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                           D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                           IID_PPV_ARGS(&uploadResource)));
        D3D12_SUBRESOURCE_DATA subresourceData{};
        subresourceData.pData = bufferData;
        // A buffer is a single row, so row and slice pitch both equal the full size.
        subresourceData.RowPitch = static_cast<LONG_PTR>(sizeInBytes);
        subresourceData.SlicePitch = subresourceData.RowPitch;

        TransitionBarrier(d3d12Resource.Get(), D3D12_RESOURCE_STATE_COPY_DEST);
        // UpdateSubresources records its copy straight onto the Direct3D list, bypassing the
        // tracker, so the COPY_DEST transition has to be there already. It reads bufferData during
        // the call, and the caller may free that memory on return.
        FlushResourceBarriers();
        UpdateSubresources(d3d12CommandList.Get(), d3d12Resource.Get(), uploadResource.Get(), 0, 0, 1,
                           &subresourceData);
        // The GPU reads the upload buffer only when the list executes, long after this local
        // pointer is gone. Tracking keeps it until the reset.
        TrackResource(uploadResource);
    }
    TrackResource(d3d12Resource);
    return d3d12Resource;
}

// --- Dynamic data ------------------------------------------------------------------------

void CommandList::SetGraphicsDynamicConstantBuffer(uint32_t rootParameterIndex, size_t sizeInBytes,
                                                   const void* bufferData)
{
    // Direct3D requires constant buffer addresses to be multiples of 256, which this alignment
    // constant stands for. The data is copied at once, so the caller's memory need not outlive the
    // call.
    const auto allocation = uploadBuffer->Allocate(sizeInBytes, D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT);
    // Skipping the copy at size zero avoids handing memcpy a null pointer; the allocation's
    // address is bound regardless.
    if (sizeInBytes > 0)
        std::memcpy(allocation.cpu, bufferData, sizeInBytes);
    d3d12CommandList->SetGraphicsRootConstantBufferView(rootParameterIndex, allocation.gpu);
}

void CommandList::SetGraphicsDynamicStructuredBuffer(uint32_t rootParameterIndex, size_t numElements,
                                                     size_t elementSize, const void* bufferData)
{
    // Ten elements of 192 bytes take 1920 bytes. The root view bound below carries only an
    // address, so the shader must learn the element count some other way.
    const size_t bufferSize = numElements * elementSize;
    const auto allocation = uploadBuffer->Allocate(bufferSize, elementSize);
    if (bufferSize > 0)
        std::memcpy(allocation.cpu, bufferData, bufferSize);
    d3d12CommandList->SetGraphicsRootShaderResourceView(rootParameterIndex, allocation.gpu);
}

void CommandList::SetGraphics32BitConstants(uint32_t rootParameterIndex, uint32_t numConstants, const void* constants)
{
    // The count is in 32-bit values, not bytes: a 4x4 float matrix is 16. The trailing zero starts
    // writing at the parameter's first constant.
    d3d12CommandList->SetGraphicsRoot32BitConstants(rootParameterIndex, numConstants, constants, 0);
}

void CommandList::SetCompute32BitConstants(uint32_t rootParameterIndex, uint32_t numConstants, const void* constants)
{
    d3d12CommandList->SetComputeRoot32BitConstants(rootParameterIndex, numConstants, constants, 0);
}

// --- Input assembly, rasteriser, output --------------------------------------------------

void CommandList::SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY primitiveTopology)
{
    d3d12CommandList->IASetPrimitiveTopology(primitiveTopology);
}

void CommandList::SetViewport(const D3D12_VIEWPORT& viewport)
{
    SetViewports({viewport});
}

void CommandList::SetViewports(const std::vector<D3D12_VIEWPORT>& viewports)
{
    // Each call replaces the whole set, so viewports given earlier and missing from this vector
    // are no longer in effect.
    d3d12CommandList->RSSetViewports(static_cast<UINT>(viewports.size()), viewports.data());
}

void CommandList::SetScissorRect(const D3D12_RECT& scissorRect)
{
    SetScissorRects({scissorRect});
}

void CommandList::SetScissorRects(const std::vector<D3D12_RECT>& scissorRects)
{
    // Direct3D 12 has no switch to turn scissoring off, so at least one rectangle must be set
    // before a draw shows anything.
    d3d12CommandList->RSSetScissorRects(static_cast<UINT>(scissorRects.size()), scissorRects.data());
}

// --- Pipeline and bindings ---------------------------------------------------------------

void CommandList::SetPipelineState(const ComPtr<ID3D12PipelineState>& d3d12PipelineState)
{
    // Comparing addresses is enough because the bound object is tracked: it cannot be freed and
    // its address reused while the pointer is cached.
    if (d3d12PipelineState.Get() == pipelineState)
        return;
    pipelineState = d3d12PipelineState.Get();
    d3d12CommandList->SetPipelineState(pipelineState);
    TrackResource(ComPtr<ID3D12Object>(d3d12PipelineState));
}

// Shared by the graphics and compute setters, which differ only in the flag. Root parameters have
// to be set after this call, because a newly bound signature invalidates the earlier arguments.
void CommandList::BindRootSignature(const ComPtr<ID3D12RootSignature>& d3d12RootSignature,
                                    const DescriptorTableLayout& layout, bool compute)
{
    if (d3d12RootSignature.Get() == rootSignature)
        return;
    // Lay out the staging first: a refused layout leaves the binding unchanged.
    for (auto& heap : dynamicDescriptorHeaps)
        heap->ParseRootSignature(layout);
    rootSignature = d3d12RootSignature.Get();
    if (compute)
        d3d12CommandList->SetComputeRootSignature(rootSignature);
    else
        d3d12CommandList->SetGraphicsRootSignature(rootSignature);
    // Stored as a plain object, not as a resource, since a root signature has no state for the
    // tracker to follow.
    TrackResource(ComPtr<ID3D12Object>(d3d12RootSignature));
}

void CommandList::SetGraphicsRootSignature(const ComPtr<ID3D12RootSignature>& d3d12RootSignature,
                                           const DescriptorTableLayout& layout)
{
    BindRootSignature(d3d12RootSignature, layout, false);
}

void CommandList::SetComputeRootSignature(const ComPtr<ID3D12RootSignature>& d3d12RootSignature,
                                          const DescriptorTableLayout& layout)
{
    BindRootSignature(d3d12RootSignature, layout, true);
}

void CommandList::SetShaderResourceView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                        const ComPtr<ID3D12Resource>& resource, D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                                        D3D12_RESOURCE_STATES stateAfter, UINT firstSubresource, UINT numSubresources)
{
    // A null resource skips the transition and tracking, but its descriptor is still staged, so a
    // null view can fill the table entry.
    if (resource) {
        if (numSubresources == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
            TransitionBarrier(resource.Get(), stateAfter);
        } else {
            // With firstSubresource 2 and numSubresources 3, subresources 2, 3 and 4 are
            // transitioned one by one.
            for (UINT i = 0; i < numSubresources; ++i)
                TransitionBarrier(resource.Get(), stateAfter, firstSubresource + i);
        }
        TrackResource(resource);
    }
    StageDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, rootParameterIndex, descriptorOffset, 1, descriptor);
}

void CommandList::SetUnorderedAccessView(uint32_t rootParameterIndex, uint32_t descriptorOffset,
                                         const ComPtr<ID3D12Resource>& resource, D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                                         D3D12_RESOURCE_STATES stateAfter, UINT subresource)
{
    if (resource) {
        // A single call covers one subresource, or the whole resource when ALL_SUBRESOURCES is
        // passed; there is no range as with shader resource views.
        TransitionBarrier(resource.Get(), stateAfter, subresource);
        TrackResource(resource);
    }
    StageDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, rootParameterIndex, descriptorOffset, 1, descriptor);
}

void CommandList::StageDescriptors(D3D12_DESCRIPTOR_HEAP_TYPE heapType, uint32_t rootParameterIndex, uint32_t offset,
                                   uint32_t numDescriptors, D3D12_CPU_DESCRIPTOR_HANDLE baseDescriptor)
{
    // Staging records no GPU command. The descriptors are committed by the next draw or dispatch.
    dynamicDescriptorHeaps[heapType]->StageDescriptors(rootParameterIndex, offset, numDescriptors, baseDescriptor);
}

// The heap is kept as a raw pointer and is not tracked here, so its owner must keep it alive until
// the GPU has finished with this list.
void CommandList::SetDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE heapType, ID3D12DescriptorHeap* heap)
{
    if (descriptorHeaps[heapType] == heap)
        return;
    descriptorHeaps[heapType] = heap;
    BindDescriptorHeaps();
}

void CommandList::BindDescriptorHeaps()
{
    // Direct3D replaces all bound heaps on each call, so every current heap is passed again;
    // giving only the changed one would unbind the other. Null entries are squeezed out: if only
    // the sampler heap is set, it lands at index 0 and the count is 1.
    UINT numDescriptorHeaps = 0;
    ID3D12DescriptorHeap* heaps[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {};
    for (ID3D12DescriptorHeap* heap : descriptorHeaps)
        if (heap)
            heaps[numDescriptorHeaps++] = heap;
    d3d12CommandList->SetDescriptorHeaps(numDescriptorHeaps, heaps);
}

// --- Work ----------------------------------------------------------------------------------

void CommandList::Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance)
{
    // Transitions and descriptors must both be on the list before the draw, which uses the state
    // and bindings in effect at that point. The heaps receive this list so that they can record on
    // it.
    FlushResourceBarriers();
    for (auto& heap : dynamicDescriptorHeaps)
        heap->CommitStagedDescriptorsForDraw(*this);
    d3d12CommandList->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
}

void CommandList::DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t startInstance)
{
    // The same preparation as in Draw. An index buffer must be bound as well, and baseVertex is
    // added to each index before the vertex is fetched.
    FlushResourceBarriers();
    for (auto& heap : dynamicDescriptorHeaps)
        heap->CommitStagedDescriptorsForDraw(*this);
    d3d12CommandList->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

void CommandList::Dispatch(uint32_t numGroupsX, uint32_t numGroupsY, uint32_t numGroupsZ)
{
    // Follows the order used for draws but commits the staged descriptors to the compute root
    // arguments, which Direct3D keeps apart from the graphics ones.
    FlushResourceBarriers();
    for (auto& heap : dynamicDescriptorHeaps)
        heap->CommitStagedDescriptorsForDispatch(*this);
    d3d12CommandList->Dispatch(numGroupsX, numGroupsY, numGroupsZ);
}

// --- Lifetime --------------------------------------------------------------------------------

void CommandList::TrackResource(const ComPtr<ID3D12Object>& object)
{
    // Null is ignored. Duplicates are not filtered, so binding an object twice stores two entries
    // and holds two references until the release.
    if (object)
        trackedObjects.push_back({object, nullptr});
}

void CommandList::TrackResource(const ComPtr<ID3D12Resource>& resource)
{
    // Filling the resource field instead of the object field is what lets ReleaseTrackedObjects
    // hand this entry to the state tracker.
    if (resource)
        trackedObjects.push_back({nullptr, resource});
}

// Runs from Reset and the destructor. Calling it while the GPU may still execute the list would
// let objects be destroyed while in use.
void CommandList::ReleaseTrackedObjects()
{
    // Resources go through the state tracker so that the last reference also
    // removes the resource from the global state map.
    for (auto& tracked : trackedObjects)
        ResourceStateTracker::ReleaseResource(tracked.resource);
    // This drops the remaining references, including those to pipeline states and root signatures,
    // so the cached raw pointers must not be relied on afterwards; Reset clears them.
    trackedObjects.clear();
}
