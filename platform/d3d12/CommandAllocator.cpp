/*
 * Hands out the Vulkan objects a command list records with (command buffers, descriptor sets,
 * mapped upload memory, scratch buffers) and keeps them all until the allocator is destroyed. Each
 * kind sits in a vector with an index that marks how far it has been used; taking an object moves
 * along it, and a new entry is created when no existing one will do. Reset sets the indices back
 * to zero, so a later recording reuses what an earlier one created. Initialize has to succeed
 * before AcquireCommandBuffer, since command buffers come from the pool it creates.
 */
#include "platform/d3d12/CommandAllocator.h"

#include "platform/d3d12/Device.h"
#include "platform/d3d12/Runtime.h"

#include <utility>

namespace standin::d3d12 {
namespace {

// Smallest size of an upload chunk; Upload asks for a bigger one when a single request exceeds it.
constexpr uint64_t kChunkSize = 256 * 1024;
constexpr uint32_t kSetsPerPool = 256;

} // namespace

CommandAllocator::CommandAllocator(Device* device, D3D12_COMMAND_LIST_TYPE type)
    : DeviceChild("ID3D12CommandAllocator", device)
    , type_(type)
{}

// Command buffers and descriptor sets are not freed one by one, because destroying the pools they
// came from frees them.
CommandAllocator::~CommandAllocator()
{
    // The handles are copied into locals and captured by value, so the callback does not touch
    // this object and may run after the destructor has returned.
    VkDevice vk = Owner()->Vk();
    auto pool = pool_;
    auto pools = descriptorPools_;
    auto chunks = chunks_;
    auto scratch = scratch_;
    Owner()->Retire([vk, pool, pools, chunks, scratch] {
        if (pool)
            vkDestroyCommandPool(vk, pool, nullptr);
        for (VkDescriptorPool p : pools)
            vkDestroyDescriptorPool(vk, p, nullptr);
        for (const Chunk& c : chunks) {
            vkDestroyBuffer(vk, c.buffer, nullptr);
            vkFreeMemory(vk, c.memory, nullptr);
        }
        for (const ScratchBuffer& b : scratch) {
            vkDestroyBuffer(vk, b.buffer, nullptr);
            vkFreeMemory(vk, b.memory, nullptr);
        }
    });
}

bool CommandAllocator::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12CommandAllocator, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

HRESULT CommandAllocator::Initialize()
{
    // No reset flag is set on the pool, so its command buffers cannot be reset individually; Reset
    // resets them together.
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.queueFamilyIndex = Owner()->QueueFamily();
    return vkCreateCommandPool(Owner()->Vk(), &info, nullptr, &pool_) == VK_SUCCESS ? S_OK : E_OUTOFMEMORY;
}

HRESULT CommandAllocator::Reset()
{
    VkDevice vk = Owner()->Vk();
    // Vulkan allows this only when none of the pool's command buffers is still pending on the GPU,
    // so the caller has to wait for its submissions first.
    vkResetCommandPool(vk, pool_, 0);
    nextBuffer_ = 0;
    for (VkDescriptorPool p : descriptorPools_)
        vkResetDescriptorPool(vk, p, 0);
    currentPool_ = 0;
    for (Chunk& c : chunks_)
        c.used = 0;
    currentChunk_ = 0;
    scratchInUse_ = 0;
    return S_OK;
}

VkCommandBuffer CommandAllocator::AcquireCommandBuffer()
{
    // After a Reset with three buffers made earlier, the next three calls return those and the
    // fourth allocates.
    if (nextBuffer_ == buffers_.size()) {
        VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        info.commandPool = pool_;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        if (vkAllocateCommandBuffers(Owner()->Vk(), &info, &cmd) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        buffers_.push_back(cmd);
    }
    return buffers_[nextBuffer_++];
}

VkDescriptorPool CommandAllocator::NewDescriptorPool()
{
    // The pool is shared out by total, for example 256 * 12 = 3072 sampled images. Sets that need
    // more than this average can use it up before maxSets is reached.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool * 6},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * 4},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool * 12},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool * 4},
        {VK_DESCRIPTOR_TYPE_SAMPLER, kSetsPerPool * 2},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, kSetsPerPool},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, kSetsPerPool},
    };
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.maxSets = kSetsPerPool;
    info.poolSizeCount = static_cast<uint32_t>(std::size(sizes));
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(Owner()->Vk(), &info, nullptr, &pool) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    descriptorPools_.push_back(pool);
    return pool;
}

VkDescriptorSet CommandAllocator::AllocateSet(VkDescriptorSetLayout layout)
{
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    while (true) {
        // NewDescriptorPool appends, so the index that equalled the old size now names the new
        // pool.
        if (currentPool_ == descriptorPools_.size() && !NewDescriptorPool())
            return VK_NULL_HANDLE;
        info.descriptorPool = descriptorPools_[currentPool_];
        VkResult result = vkAllocateDescriptorSets(Owner()->Vk(), &info, &set);
        if (result == VK_SUCCESS)
            return set;
        if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL)
            return VK_NULL_HANDLE;
        ++currentPool_;
    }
}

bool CommandAllocator::NewChunk(uint64_t size)
{
    Device* device = Owner();
    Chunk chunk{VK_NULL_HANDLE, VK_NULL_HANDLE, nullptr, size, 0};
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage =
        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (vkCreateBuffer(device->Vk(), &info, nullptr, &chunk.buffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device->Vk(), chunk.buffer, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    // Host-coherent memory needs no flush after a CPU write, and the mapping stays open for the
    // chunk's life, so Upload can hand out plain pointers.
    alloc.memoryTypeIndex = device->FindMemoryType(
        req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0);
    if (vkAllocateMemory(device->Vk(), &alloc, nullptr, &chunk.memory) != VK_SUCCESS) {
        vkDestroyBuffer(device->Vk(), chunk.buffer, nullptr);
        return false;
    }
    vkBindBufferMemory(device->Vk(), chunk.buffer, chunk.memory, 0);
    void* data = nullptr;
    vkMapMemory(device->Vk(), chunk.memory, 0, VK_WHOLE_SIZE, 0, &data);
    chunk.data = static_cast<uint8_t*>(data);
    chunks_.push_back(chunk);
    return true;
}

UploadSlice CommandAllocator::Upload(uint64_t size, uint64_t alignment)
{
    while (true) {
        if (currentChunk_ == chunks_.size() && !NewChunk(std::max(kChunkSize, size)))
            return {};
        Chunk& c = chunks_[currentChunk_];
        // Rounds up to a multiple of alignment, which must not be zero: with used = 100 and
        // alignment = 256 the offset is 256, and a size of 64 leaves used = 320.
        uint64_t offset = (c.used + alignment - 1) / alignment * alignment;
        if (offset + size <= c.size) {
            c.used = offset + size;
            return {c.buffer, offset, c.data + offset};
        }
        // The rest of this chunk stays unused until Reset, even if a later, smaller request would
        // fit.
        ++currentChunk_;
    }
}

VkBuffer CommandAllocator::Scratch(uint64_t size)
{
    // The smallest free buffer that is large enough, else a new one.
    size_t best = scratch_.size();
    for (size_t i = scratchInUse_; i < scratch_.size(); ++i) {
        if (scratch_[i].size >= size && (best == scratch_.size() || scratch_[i].size < scratch_[best].size))
            best = i;
    }
    if (best == scratch_.size()) {
        if (!NewScratch(size))
            return VK_NULL_HANDLE;
        best = scratch_.size() - 1;
    }
    // Swapping keeps the handed-out buffers in front. With sizes {64 in use, 256, 128} and a
    // request for 100, index 2 is best and trades places with index 1.
    std::swap(scratch_[best], scratch_[scratchInUse_]);
    return scratch_[scratchInUse_++].buffer;
}

bool CommandAllocator::NewScratch(uint64_t size)
{
    Device* device = Owner();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(device->Vk(), &info, nullptr, &buffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device->Vk(), buffer, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = device->FindMemoryType(req.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device->Vk(), &alloc, nullptr, &memory) != VK_SUCCESS) {
        vkDestroyBuffer(device->Vk(), buffer, nullptr);
        return false;
    }
    vkBindBufferMemory(device->Vk(), buffer, memory, 0);
    // Stores the requested size, not the possibly larger req.size, because the buffer itself is
    // only that long.
    scratch_.push_back({buffer, memory, size});
    return true;
}

} // namespace standin::d3d12
