#pragma once
// Fake GPU virtual addresses for buffers: root CBVs/SRVs and vertex/index
// buffer views name a buffer by address, so each buffer gets its own address
// range and lookups turn an address back into (buffer, offset).

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace standin::d3d12 {

class Resource;

struct BufferLocation {
    Resource* resource = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0; // of the whole buffer
};

class GpuAddressMap {
public:
    uint64_t Register(Resource* resource, VkBuffer buffer, uint64_t size)
    {
        std::unique_lock lock(mutex_);
        uint64_t address = next_;
        // 64 KiB apart, like D3D12 allocations; never reused.
        next_ += (size + 0xFFFF) & ~uint64_t(0xFFFF);
        next_ += 0x10000;
        ranges_[address] = Range{resource, buffer, size};
        return address;
    }
    void Unregister(uint64_t address)
    {
        std::unique_lock lock(mutex_);
        ranges_.erase(address);
    }
    // An address inside a buffer, or one past its end (zero-length views).
    bool Find(uint64_t address, BufferLocation& out) const
    {
        std::shared_lock lock(mutex_);
        auto it = ranges_.upper_bound(address);
        if (it == ranges_.begin())
            return false;
        --it;
        if (address - it->first > it->second.size)
            return false;
        out = BufferLocation{it->second.resource, it->second.buffer, address - it->first, it->second.size};
        return true;
    }

private:
    struct Range {
        Resource* resource;
        VkBuffer buffer;
        uint64_t size;
    };
    mutable std::shared_mutex mutex_;
    std::map<uint64_t, Range> ranges_;
    uint64_t next_ = 0x100000000ull;
};

} // namespace standin::d3d12
