#pragma once
// DXGI formats as Vulkan sees them: the Vulkan format, block size and bytes
// per block (for footprints and copies), aspects and the sRGB/UNORM sibling.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>
#include <vulkan/vulkan.h>

#include <cstdint>

namespace standin::d3d12 {

struct FormatInfo {
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    uint32_t bytesPerBlock = 0; // bytes per texel, or per 4x4 block for BC formats
    uint32_t blockSize = 1;     // 1, or 4 for BC formats
    bool depth = false;
    bool stencil = false;
    bool integer = false;                      // clears take integer values
    bool alphaIsOne = false;                   // B8G8R8X8: no Vulkan format, alpha reads as one
    DXGI_FORMAT sibling = DXGI_FORMAT_UNKNOWN; // sRGB <-> UNORM twin sharing the bits
};

// Information about a DXGI format; vkFormat is VK_FORMAT_UNDEFINED when the
// runtime does not support it.
const FormatInfo& GetFormatInfo(DXGI_FORMAT format);
const char* FormatName(DXGI_FORMAT format);

inline VkImageAspectFlags AspectsOf(const FormatInfo& info)
{
    if (info.depth || info.stencil)
        return (info.depth ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : 0u) |
               (info.stencil ? VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT) : 0u);
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

} // namespace standin::d3d12
