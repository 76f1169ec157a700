/*
 * Gathers CPU descriptor handles per root parameter and copies them into shader-visible heaps when
 * a draw or dispatch commits them. ParseRootSignature divides one flat handle array into a slice
 * per table, StageDescriptors fills slices and marks them stale, and a commit copies and binds the
 * stale tables, then clears the marks. A layout has to be parsed before staging, because until
 * then each table has size zero. Heaps are filled from front to back and come back into use only
 * through Reset, which also drops the layout.
 */
#include "d3d12/DynamicDescriptorHeap.h"

#include "d3d12/CommandList.h"
#include "d3d12/ThrowIfFailed.h"
#include "d3d12/StructQueries.h"

#include <bit>
#include <new>
#include <stdexcept>

// The handle cache gets its full size here and isn't resized afterwards, so the slice pointers
// that ParseRootSignature takes into it stay valid. The device is kept as a raw pointer and must
// outlive this object.
DynamicDescriptorHeap::DynamicDescriptorHeap(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heapType,
                                             uint32_t numDescriptorsPerHeap)
    : device(device)
    , heapType(heapType)
    , numDescriptorsPerHeap(numDescriptorsPerHeap)
    , descriptorHandleIncrementSize(device->GetDescriptorHandleIncrementSize(heapType))
    , descriptorHandleCache(numDescriptorsPerHeap, D3D12_CPU_DESCRIPTOR_HANDLE{0})
{}

DynamicDescriptorHeap::~DynamicDescriptorHeap() = default;

void DynamicDescriptorHeap::ParseRootSignature(const DescriptorTableLayout& layout)
{
    if (layout.numParameters > MaxDescriptorTables)
        throw std::length_error("Root signature has more than 32 root parameters.");

    // For a heap type other than these two the mask stays 0, so each table ends up with size zero.
    uint32_t tableMask = 0;
    if (heapType == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
        tableMask = layout.descriptorTableBitMask;
    if (heapType == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)
        tableMask = layout.samplerTableBitMask;

    // Check the whole layout before touching the cache, so a refused
    // signature leaves the previous layout intact.
    uint64_t total = 0;
    // Clearing the lowest set bit each round visits the tables in ascending order: mask 0b1010
    // gives index 1, then 3. The 64-bit sum can't overflow, as it adds at most 32 values of 32
    // bits.
    for (uint32_t bits = tableMask; bits != 0; bits &= bits - 1) {
        const uint32_t index = static_cast<uint32_t>(std::countr_zero(bits));
        if (index >= layout.numParameters)
            break;
        total += layout.numDescriptorsPerTable[index];
    }
    if (total > numDescriptorsPerHeap)
        throw std::length_error("Descriptor tables of the root signature need more descriptors than the dynamic "
                                "descriptor heap can stage.");

    // Handles staged under the old layout are abandoned, so the tables of the new one must be
    // staged again before they can be committed.
    staleDescriptorTableBitMask = 0;
    descriptorTableBitMask = tableMask;
    descriptorTableCache.fill({});
    uint32_t offset = 0;
    for (uint32_t bits = tableMask; bits != 0; bits &= bits - 1) {
        const uint32_t index = static_cast<uint32_t>(std::countr_zero(bits));
        if (index >= layout.numParameters)
            break;
        const uint32_t count = layout.numDescriptorsPerTable[index];
        // Slices lie back to back in the flat cache: tables of 3 and 5 descriptors start at
        // offsets 0 and 3. The total checked above keeps the last slice inside the cache.
        descriptorTableCache[index] = {count, descriptorHandleCache.data() + offset};
        offset += count;
    }
}

void DynamicDescriptorHeap::StageDescriptors(uint32_t rootParameterIndex, uint32_t offset, uint32_t numDescriptors,
                                             D3D12_CPU_DESCRIPTOR_HANDLE baseDescriptor)
{
    // The index check also protects the shift at the end, since shifting a 32-bit value by 32 or
    // more is undefined.
    if (numDescriptors > numDescriptorsPerHeap || rootParameterIndex >= MaxDescriptorTables)
        throw std::bad_alloc();
    DescriptorTableCache& table = descriptorTableCache[rootParameterIndex];
    // The sum is widened to 64 bits because it could wrap in 32: offset 0xFFFFFFFF plus 2 would
    // become 1 and pass.
    if (static_cast<uint64_t>(offset) + numDescriptors > table.numDescriptors)
        throw std::length_error("Number of descriptors exceeds the number of descriptors in the descriptor table.");

    // Only handle values are stored; the descriptors behind them are read when a commit copies
    // them. The source descriptors must therefore stay in place until then.
    for (uint32_t i = 0; i < numDescriptors; ++i)
        table.baseDescriptor[offset + i] = {baseDescriptor.ptr +
                                            static_cast<SIZE_T>(i) * descriptorHandleIncrementSize};
    // A table is stale as a whole, so changing one descriptor makes the next commit copy all of
    // its slots to a new place.
    staleDescriptorTableBitMask |= 1u << rootParameterIndex;
}

uint32_t DynamicDescriptorHeap::ComputeStaleDescriptorCount() const
{
    uint32_t count = 0;
    for (uint32_t bits = staleDescriptorTableBitMask; bits != 0; bits &= bits - 1)
        count += descriptorTableCache[std::countr_zero(bits)].numDescriptors;
    return count;
}

ComPtr<ID3D12DescriptorHeap> DynamicDescriptorHeap::RequestDescriptorHeap()
{
    ComPtr<ID3D12DescriptorHeap> heap;
    if (!availableDescriptorHeaps.empty()) {
        heap = availableDescriptorHeaps.front();
        availableDescriptorHeaps.pop();
        return heap;
    }
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = heapType;
    desc.NumDescriptors = numDescriptorsPerHeap;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    desc.NodeMask = 0;
    ThrowIfFailed(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)));
    // A new heap joins the pool but not the available queue, so it can't be handed out a second
    // time before Reset.
    descriptorHeapPool.push(heap);
    return heap;
}

void DynamicDescriptorHeap::CommitDescriptorTables(CommandList& commandList, const TableSetter& setter)
{
    const uint32_t numDescriptorsToCommit = ComputeStaleDescriptorCount();
    if (numDescriptorsToCommit == 0)
        return;

    ID3D12GraphicsCommandList* d3d12CommandList = commandList.GetD3D12CommandList().Get();
    // A commit never splits across heaps. With 4 handles free and 6 needed, the 4 are left unused
    // and a fresh heap is taken.
    if (!currentDescriptorHeap || numFreeHandles < numDescriptorsToCommit) {
        currentDescriptorHeap = RequestDescriptorHeap();
        currentCPUDescriptorHandle = GetCpuHeapStart(currentDescriptorHeap.Get());
        currentGPUDescriptorHandle = GetGpuHeapStart(currentDescriptorHeap.Get());
        numFreeHandles = numDescriptorsPerHeap;
        // Direct3D 12 has one bound heap per type, so tables must point into the new one. Marking
        // every table stale can raise the number to copy above the count computed earlier, but
        // ParseRootSignature has limited the sum to one heap's capacity, so numFreeHandles can't
        // wrap below zero.
        commandList.SetDescriptorHeap(heapType, currentDescriptorHeap.Get());
        // The tables copied into the previous heap are no longer bound.
        staleDescriptorTableBitMask = descriptorTableBitMask;
    }

    for (uint32_t bits = staleDescriptorTableBitMask; bits != 0; bits &= bits - 1) {
        const uint32_t rootIndex = static_cast<uint32_t>(std::countr_zero(bits));
        const DescriptorTableCache& table = descriptorTableCache[rootIndex];
        const UINT numSrcDescriptors = table.numDescriptors;
        if (numSrcDescriptors > 0) {
            // Single-descriptor ranges let one table gather descriptors from unrelated places,
            // while the destination is one contiguous run, as a descriptor table requires.
            const UINT destRangeSizes[] = {numSrcDescriptors};
            const D3D12_CPU_DESCRIPTOR_HANDLE destRangeStarts[] = {currentCPUDescriptorHandle};
            // Each staged descriptor is its own one-descriptor source range.
            device->CopyDescriptors(1, destRangeStarts, destRangeSizes, numSrcDescriptors, table.baseDescriptor,
                                    nullptr, heapType);
        }
        // The setter needs the handle before it advances, when it still marks the start of this
        // table. Both cursors then move by the same distance and keep naming the same slot: 3
        // descriptors with an increment of 32 move each by 96.
        setter(d3d12CommandList, rootIndex, currentGPUDescriptorHandle);
        currentCPUDescriptorHandle.ptr += static_cast<SIZE_T>(numSrcDescriptors) * descriptorHandleIncrementSize;
        currentGPUDescriptorHandle.ptr += static_cast<UINT64>(numSrcDescriptors) * descriptorHandleIncrementSize;
        numFreeHandles -= numSrcDescriptors;
    }
    staleDescriptorTableBitMask = 0;
}

void DynamicDescriptorHeap::CommitStagedDescriptorsForDraw(CommandList& commandList)
{
    CommitDescriptorTables(commandList,
                           [](ID3D12GraphicsCommandList* list, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
                               // Direct3D 12 keeps graphics and compute root arguments apart,
                               // which is why draw and dispatch need different setters.
                               list->SetGraphicsRootDescriptorTable(index, handle);
                           });
}

void DynamicDescriptorHeap::CommitStagedDescriptorsForDispatch(CommandList& commandList)
{
    CommitDescriptorTables(commandList,
                           [](ID3D12GraphicsCommandList* list, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
                               list->SetComputeRootDescriptorTable(index, handle);
                           });
}

// Makes every heap created so far available again, to be overwritten from its start. Call it only
// once the GPU has finished the commands that use these heaps. The pool keeps its own references,
// so later recordings reuse the heaps instead of creating more.
void DynamicDescriptorHeap::Reset()
{
    availableDescriptorHeaps = descriptorHeapPool;
    // Without a current heap, the next commit that has descriptors to copy requests one and binds
    // it on the command list.
    currentDescriptorHeap.Reset();
    currentCPUDescriptorHandle.ptr = 0;
    currentGPUDescriptorHandle.ptr = 0;
    numFreeHandles = 0;
    descriptorTableBitMask = 0;
    staleDescriptorTableBitMask = 0;
    descriptorTableCache.fill({});
}
