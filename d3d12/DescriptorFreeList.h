#pragma once
// Best-fit free list of descriptor ranges inside one heap, with merging of
// neighbouring blocks and deferred (stale) release. It holds offsets only, so
// the bookkeeping of a descriptor page can be exercised without a device.
// Not thread-safe: the owning page guards it.

#include <cstdint>
#include <map>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

class DescriptorFreeList {
public:
    explicit DescriptorFreeList(uint32_t numDescriptors);

    // Offset of `count` consecutive descriptors taken from the smallest block
    // that fits (among equal sizes, the one freed first); none when no block fits.
    std::optional<uint32_t> Allocate(uint32_t count);

    // Queues a range for release; it stays unusable until ReleaseStale.
    void Free(uint32_t offset, uint32_t count);

    // Returns every queued range to the free list, in the order freed.
    void ReleaseStale();

    bool HasSpace(uint32_t count) const;
    uint32_t NumFreeHandles() const { return numFreeHandles; }
    uint32_t NumDescriptors() const { return numDescriptors; }

    // Free blocks as (offset, size), in offset order.
    std::vector<std::pair<uint32_t, uint32_t>> FreeBlocks() const;

private:
    struct FreeBlockInfo;
    using FreeListByOffset = std::map<uint32_t, FreeBlockInfo>;
    using FreeListBySize = std::multimap<uint32_t, FreeListByOffset::iterator>;
    struct FreeBlockInfo {
        uint32_t size;
        FreeListBySize::iterator bySize;
    };
    struct StaleDescriptorInfo {
        uint32_t offset;
        uint32_t size;
    };

    void AddNewBlock(uint32_t offset, uint32_t size);
    void RemoveBlock(FreeListByOffset::iterator block);
    void FreeBlock(uint32_t offset, uint32_t size);

    uint32_t numDescriptors;
    uint32_t numFreeHandles;
    FreeListByOffset freeListByOffset;
    FreeListBySize freeListBySize;
    std::queue<StaleDescriptorInfo> staleDescriptors;
};
