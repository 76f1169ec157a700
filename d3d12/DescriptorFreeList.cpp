/*
 * Keeps each free block in two linked maps, one by offset to find neighbours and one by size to
 * find the best fit. Allocation splits a block and puts the remainder back. Freed ranges wait in a
 * queue until ReleaseStale merges them with adjacent blocks, and they count as free only from then
 * on.
 */
#include "d3d12/DescriptorFreeList.h"

DescriptorFreeList::DescriptorFreeList(uint32_t numDescriptors)
    : numDescriptors(numDescriptors)
    , numFreeHandles(numDescriptors)
{
    if (numDescriptors > 0)
        AddNewBlock(0, numDescriptors);
}

void DescriptorFreeList::AddNewBlock(uint32_t offset, uint32_t size)
{
    // The two entries refer to each other, so the offset entry goes in first and receives its size
    // iterator afterwards.
    auto byOffset = freeListByOffset.emplace(offset, FreeBlockInfo{size, {}}).first;
    // A multimap inserts after equal keys, so the oldest block of a size is found first.
    byOffset->second.bySize = freeListBySize.emplace(size, byOffset);
}

void DescriptorFreeList::RemoveBlock(FreeListByOffset::iterator block)
{
    // The size entry goes first, as its iterator is stored inside the offset entry erased next.
    freeListBySize.erase(block->second.bySize);
    freeListByOffset.erase(block);
}

std::optional<uint32_t> DescriptorFreeList::Allocate(uint32_t count)
{
    if (count == 0 || count > numFreeHandles)
        return std::nullopt;
    // Enough free handles in total is no guarantee: two separate blocks of 4 cannot serve a
    // request for 6.
    auto smallestFit = freeListBySize.lower_bound(count);
    if (smallestFit == freeListBySize.end())
        return std::nullopt;

    const auto block = smallestFit->second;
    // Offset and size are copied out because RemoveBlock invalidates the iterator.
    const uint32_t offset = block->first;
    const uint32_t size = block->second.size;
    RemoveBlock(block);
    // Taking 3 from a block of 10 at offset 0 returns 0 and leaves a block of 7 at offset 3.
    if (size > count)
        AddNewBlock(offset + count, size - count);
    numFreeHandles -= count;
    return offset;
}

void DescriptorFreeList::Free(uint32_t offset, uint32_t count)
{
    if (count == 0)
        return;
    staleDescriptors.push({offset, count});
}

void DescriptorFreeList::ReleaseStale()
{
    while (!staleDescriptors.empty()) {
        const StaleDescriptorInfo stale = staleDescriptors.front();
        staleDescriptors.pop();
        FreeBlock(stale.offset, stale.size);
    }
}

void DescriptorFreeList::FreeBlock(uint32_t offset, uint32_t size)
{
    auto next = freeListByOffset.upper_bound(offset);
    numFreeHandles += size;

    if (next != freeListByOffset.begin()) {
        auto previous = std::prev(next);
        // Free blocks (0,4) and (8,4) with (4,4) released: the left merge gives (0,8), then the
        // right merge gives (0,12). Erasing the previous block leaves the next iterator valid, as
        // map erasure affects only the erased element.
        if (previous->first + previous->second.size == offset) {
            offset = previous->first;
            size += previous->second.size;
            RemoveBlock(previous);
        }
    }
    if (next != freeListByOffset.end() && offset + size == next->first) {
        size += next->second.size;
        RemoveBlock(next);
    }
    AddNewBlock(offset, size);
}

bool DescriptorFreeList::HasSpace(uint32_t count) const
{
    return freeListBySize.lower_bound(count) != freeListBySize.end();
}

std::vector<std::pair<uint32_t, uint32_t>> DescriptorFreeList::FreeBlocks() const
{
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (const auto& [offset, info] : freeListByOffset)
        blocks.emplace_back(offset, info.size);
    return blocks;
}
