#pragma once
// Descriptors are plain CPU records. A descriptor heap is an array of them; a
// CPU or GPU handle is the address of a record, so handle arithmetic works and
// descriptor tables resolve directly. Views reference Vulkan objects owned by
// their resource (cached there), never the other way round.

#include "platform/d3d12/ComObject.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace standin::d3d12 {

class Resource;

struct DescriptorRecord {
    enum class Kind : uint32_t {
        Empty,         // never written, or a null handle
        SampledImage,  // SRV of a texture (view may be null: null descriptor)
        StorageImage,  // UAV of a texture
        UniformBuffer, // CBV
        StorageBuffer, // structured/raw buffer SRV or UAV
        RenderTarget,
        DepthStencil,
        Sampler,
    };
    Kind kind = Kind::Empty;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageView view = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t range = 0;
    Resource* resource = nullptr; // RTV/DSV: the image, its extent and clear aspects
    uint64_t bufferAddress = 0;   // buffer views: the GPU address of the whole buffer
    uint32_t mip = 0;
    uint32_t baseLayer = 0;
    uint32_t layerCount = 1;
    uint32_t width = 0, height = 0;
};

inline DescriptorRecord* RecordAt(size_t handle)
{
    return reinterpret_cast<DescriptorRecord*>(handle);
}

class Device;

class DescriptorHeap final : public DeviceChild<ID3D12DescriptorHeap> {
public:
    DescriptorHeap(Device* device, const D3D12_DESCRIPTOR_HEAP_DESC& desc);

    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return desc_; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override
    {
        return {reinterpret_cast<SIZE_T>(records_.get())};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override
    {
        // Only shader-visible heaps have GPU handles.
        if (!(desc_.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE))
            return {0};
        return {reinterpret_cast<UINT64>(records_.get())};
    }

protected:
    bool Implements(REFIID riid) const override;

private:
    D3D12_DESCRIPTOR_HEAP_DESC desc_;
    std::unique_ptr<DescriptorRecord[]> records_;
};

} // namespace standin::d3d12
