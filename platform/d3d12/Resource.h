#pragma once
// ID3D12Resource (buffers and 1-D/2-D/3-D textures) and ID3D12Heap.
//
// Buffers get a GPU virtual address. Textures share their VkImage through
// ImageStorage: placed resources created at the same heap offset with the same
// shape alias one mutable-format image, so an sRGB texture and its UNORM twin
// see the same texels.

#include "platform/d3d12/Device.h"
#include "platform/d3d12/Formats.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace standin::d3d12 {

class Heap final : public DeviceChild<ID3D12Heap> {
public:
    Heap(Device* device, const D3D12_HEAP_DESC& desc);
    ~Heap() override;
    HRESULT Initialize();

    D3D12_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return desc_; }
    VkDeviceMemory Memory() const { return memory_; }
    uint32_t MemoryType() const { return memoryType_; }
    uint8_t* Mapped() const { return mapped_; }

    struct SharedImage;
    // The image already placed at offset, if any (placed resources alias).
    std::shared_ptr<SharedImage> FindImage(uint64_t offset);
    void RememberImage(uint64_t offset, const std::shared_ptr<SharedImage>& image);

protected:
    bool Implements(REFIID riid) const override;

private:
    D3D12_HEAP_DESC desc_;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    uint32_t memoryType_ = 0;
    uint8_t* mapped_ = nullptr;
    std::mutex imagesMutex_;
    std::map<uint64_t, std::weak_ptr<SharedImage>> images_;
};

// A VkImage with its memory, shared by aliasing resources.
struct Heap::SharedImage {
    Device* device = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory ownMemory = VK_NULL_HANDLE; // committed resources only
    VkImageCreateInfo info{};
    std::vector<VkFormat> formats; // view formats the image allows
    ~SharedImage();
};

struct ViewKey {
    VkImageViewType type;
    VkFormat format;
    VkImageUsageFlags usage;
    uint32_t baseMip, mipCount, baseLayer, layerCount;
    VkImageAspectFlags aspects;
    bool operator==(const ViewKey&) const = default;
};

class Resource final : public DeviceChild<ID3D12Resource> {
public:
    Resource(Device* device, const D3D12_RESOURCE_DESC& desc, const D3D12_HEAP_PROPERTIES& heapProperties,
             D3D12_HEAP_FLAGS heapFlags);
    ~Resource() override;

    // Creates the Vulkan object: committed when heap is null, placed otherwise.
    HRESULT Initialize(Heap* heap, uint64_t heapOffset);

    HRESULT STDMETHODCALLTYPE Map(UINT subresource, const D3D12_RANGE* readRange, void** data) override;
    void STDMETHODCALLTYPE Unmap(UINT subresource, const D3D12_RANGE* writtenRange) override;
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return desc_; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return address_; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT) override;
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*) override;
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) override;

    const D3D12_RESOURCE_DESC& Desc() const { return desc_; }
    bool IsBuffer() const { return desc_.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER; }
    VkBuffer Buffer() const { return buffer_; }
    uint64_t Size() const { return desc_.Width; }
    VkImage Image() const { return image_ ? image_->image : VK_NULL_HANDLE; }
    const FormatInfo& Format() const { return *format_; }
    uint32_t MipLevels() const { return desc_.MipLevels; }
    uint32_t ArrayLayers() const
    {
        return desc_.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1u : desc_.DepthOrArraySize;
    }
    VkExtent3D MipExtent(uint32_t mip) const;
    VkImageUsageFlags ImageUsage() const { return image_ ? image_->info.usage : 0; }
    VkSampleCountFlagBits Samples() const { return image_ ? image_->info.samples : VK_SAMPLE_COUNT_1_BIT; }
    bool AllowsViewFormat(VkFormat format) const;

    // Views are cached on the resource and live as long as it does.
    VkImageView GetView(const ViewKey& key);

    static uint32_t FullMipChain(const D3D12_RESOURCE_DESC& desc);
    // The format the image is created with. A single-mip R32_FLOAT texture that
    // is neither render target nor UAV (a copy of a shadow map) is backed by a
    // D32_FLOAT image: only depth formats can be sampled with comparison here,
    // and depth-to-depth copies need no detour through memory.
    static DXGI_FORMAT StorageFormat(const D3D12_RESOURCE_DESC& desc);
    // The Vulkan image description a texture desc maps to; false with a reason
    // when the format or flags are not supported.
    static bool DescribeImage(Device* device, const D3D12_RESOURCE_DESC& desc, VkImageCreateInfo& info,
                              std::vector<VkFormat>& formats, std::string& reason);

protected:
    bool Implements(REFIID riid) const override;

private:
    HRESULT InitializeBuffer(Heap* heap, uint64_t heapOffset);
    HRESULT InitializeImage(Heap* heap, uint64_t heapOffset);

    D3D12_RESOURCE_DESC desc_;
    D3D12_HEAP_PROPERTIES heapProperties_;
    D3D12_HEAP_FLAGS heapFlags_;
    const FormatInfo* format_;
    Heap* heap_ = nullptr; // referenced while placed in it

    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory bufferMemory_ = VK_NULL_HANDLE; // committed buffers only
    uint8_t* mapped_ = nullptr;
    uint64_t address_ = 0;

    std::shared_ptr<Heap::SharedImage> image_;
    struct ViewKeyHash {
        size_t operator()(const ViewKey& k) const;
    };
    std::mutex viewsMutex_;
    std::unordered_map<ViewKey, VkImageView, ViewKeyHash> views_;
};

// Whether the heap type's memory is visible to the CPU.
bool IsHostVisible(const D3D12_HEAP_PROPERTIES& properties);

} // namespace standin::d3d12
