#pragma once
// ID3D12CommandAllocator: owns everything a command list records into until
// Reset — the Vulkan command pool, descriptor pools for the per-draw
// descriptor sets, the upload ring for root constants and staging buffers.

#include "platform/d3d12/ComObject.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace standin::d3d12 {

struct UploadSlice {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint8_t* data = nullptr;
};

class CommandAllocator final : public DeviceChild<ID3D12CommandAllocator> {
public:
    CommandAllocator(Device* device, D3D12_COMMAND_LIST_TYPE type);
    ~CommandAllocator() override;
    HRESULT Initialize();

    HRESULT STDMETHODCALLTYPE Reset() override;

    D3D12_COMMAND_LIST_TYPE Type() const { return type_; }
    VkCommandBuffer AcquireCommandBuffer();
    VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout);
    // CPU-written memory the GPU reads during this allocator's lifetime.
    UploadSlice Upload(uint64_t size, uint64_t alignment);
    // A device buffer for copies that go through memory (depth to colour). Scratch
    // buffers outlive Reset and are handed out again, so a copy made every frame does
    // not allocate (and fault in) its memory every frame.
    VkBuffer Scratch(uint64_t size);

protected:
    bool Implements(REFIID riid) const override;

private:
    struct Chunk {
        VkBuffer buffer;
        VkDeviceMemory memory;
        uint8_t* data;
        uint64_t size;
        uint64_t used;
    };
    struct ScratchBuffer {
        VkBuffer buffer;
        VkDeviceMemory memory;
        uint64_t size;
    };
    VkDescriptorPool NewDescriptorPool();
    bool NewChunk(uint64_t size);
    bool NewScratch(uint64_t size);

    D3D12_COMMAND_LIST_TYPE type_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> buffers_;
    size_t nextBuffer_ = 0;
    std::vector<VkDescriptorPool> descriptorPools_;
    size_t currentPool_ = 0;
    std::vector<Chunk> chunks_;
    size_t currentChunk_ = 0;
    std::vector<ScratchBuffer> scratch_;
    size_t scratchInUse_ = 0; // scratch_[0, scratchInUse_) serve copies recorded since Reset
};

} // namespace standin::d3d12
