/*
 * Backs D3D12 heaps and resources with Vulkan memory, buffers and images. A resource is either
 * bound at an offset of a heap, on which it then holds a reference, or given memory of its own. An
 * image sits in a shared record that the heap remembers weakly by offset, so a matching texture
 * placed at the same spot can use the same VkImage. CPU-visible memory is mapped once at creation,
 * and Map just hands out that pointer. Destructors pass Vulkan handles to the device's Retire,
 * queueing views before their image and resources before the heap they lie in.
 */
#include "platform/d3d12/Resource.h"

#include "platform/d3d12/Runtime.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace standin::d3d12 {

// Upload and readback heaps qualify by type. A custom heap qualifies only if it names a CPU page
// property that gives access, and a default heap never does.
bool IsHostVisible(const D3D12_HEAP_PROPERTIES& p)
{
    if (p.Type == D3D12_HEAP_TYPE_UPLOAD || p.Type == D3D12_HEAP_TYPE_READBACK)
        return true;
    return p.Type == D3D12_HEAP_TYPE_CUSTOM && p.CPUPageProperty != D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE &&
           p.CPUPageProperty != D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
}

namespace {

// Only a preference, passed to FindMemoryType beside the required flags. Readback asks for cached
// memory because CPU reads from uncached memory are slow, and heaps without CPU access ask for
// device-local memory.
VkMemoryPropertyFlags PreferredMemory(const D3D12_HEAP_PROPERTIES& p)
{
    if (p.Type == D3D12_HEAP_TYPE_READBACK)
        return VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    if (IsHostVisible(p))
        return 0;
    return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
}
VkMemoryPropertyFlags RequiredMemory(const D3D12_HEAP_PROPERTIES& p)
{
    // Coherence is required and not just preferred, because Map and Unmap do no flushing or
    // invalidating.
    return IsHostVisible(p) ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT : 0;
}

// A D3D12 buffer does not declare whether it will hold vertices, indices, constants or indirect
// arguments, while Vulkan wants its uses at creation. So all of these are requested for each
// buffer.
constexpr VkBufferUsageFlags kBufferUsage =
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
    VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
    VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;

} // namespace

// --- Heap ------------------------------------------------------------------------

Heap::Heap(Device* device, const D3D12_HEAP_DESC& desc)
    : DeviceChild("ID3D12Heap", device)
    , desc_(desc)
{}

Heap::~Heap()
{
    // Copied to locals because the retired function may run after the heap object is gone. Freeing
    // the memory also ends its mapping, so no unmap is needed.
    VkDevice vk = Owner()->Vk();
    VkDeviceMemory memory = memory_;
    if (memory)
        Owner()->Retire([vk, memory] { vkFreeMemory(vk, memory, nullptr); });
}

bool Heap::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12Heap, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

HRESULT Heap::Initialize()
{
    if (desc_.SizeInBytes == 0) {
        ReportError("CreateHeap: SizeInBytes is 0");
        return E_INVALIDARG;
    }
    // No resource exists yet to narrow the choice, so all memory types are allowed. This is why
    // placed resources have to check later that the chosen type suits them.
    memoryType_ = Owner()->FindMemoryType(~0u, RequiredMemory(desc_.Properties), PreferredMemory(desc_.Properties));
    if (memoryType_ == UINT32_MAX)
        return E_OUTOFMEMORY;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = desc_.SizeInBytes;
    info.memoryTypeIndex = memoryType_;
    if (vkAllocateMemory(Owner()->Vk(), &info, nullptr, &memory_) != VK_SUCCESS)
        return E_OUTOFMEMORY;
    // Mapped once for the life of the heap. Vulkan does not allow mapping the same memory twice,
    // so placed buffers derive their CPU address from this pointer.
    if (IsHostVisible(desc_.Properties)) {
        void* data = nullptr;
        vkMapMemory(Owner()->Vk(), memory_, 0, VK_WHOLE_SIZE, 0, &data);
        mapped_ = static_cast<uint8_t*>(data);
    }
    return S_OK;
}

std::shared_ptr<Heap::SharedImage> Heap::FindImage(uint64_t offset)
{
    std::lock_guard lock(imagesMutex_);
    auto it = images_.find(offset);
    // Null has two meanings here: nothing was remembered at this offset, or the image that was has
    // since been destroyed.
    return it == images_.end() ? nullptr : it->second.lock();
}

void Heap::RememberImage(uint64_t offset, const std::shared_ptr<SharedImage>& image)
{
    std::lock_guard lock(imagesMutex_);
    // Replaces any earlier entry for the offset. The heap keeps only a weak reference, so
    // remembering an image does not keep it alive.
    images_[offset] = image;
}

Heap::SharedImage::~SharedImage()
{
    // Runs when the last resource sharing the image lets go. The values are copied because the
    // retired function may outlive this record.
    VkDevice vk = device->Vk();
    VkImage img = image;
    VkDeviceMemory memory = ownMemory;
    // The layout entry goes before the handle is retired, since Vulkan may give a later image the
    // same handle value.
    device->ForgetImageLayout(img);
    device->Retire([vk, img, memory] {
        vkDestroyImage(vk, img, nullptr);
        // Set only for an image with its own allocation; the memory of a placed image belongs to
        // the heap.
        if (memory)
            vkFreeMemory(vk, memory, nullptr);
    });
}

// --- Resource --------------------------------------------------------------------

Resource::Resource(Device* device, const D3D12_RESOURCE_DESC& desc, const D3D12_HEAP_PROPERTIES& heapProperties,
                   D3D12_HEAP_FLAGS heapFlags)
    : DeviceChild("ID3D12Resource", device)
    , desc_(desc)
    , heapProperties_(heapProperties)
    , heapFlags_(heapFlags)
    , format_(&GetFormatInfo(StorageFormat(desc)))
{
    // In D3D12 a mip count of 0 asks for the full chain. Storing the real number lets later
    // readers of the description use it directly.
    if (desc_.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER && desc_.MipLevels == 0)
        desc_.MipLevels = static_cast<UINT16>(FullMipChain(desc_));
    if (desc_.SampleDesc.Count == 0)
        desc_.SampleDesc.Count = 1;
}

Resource::~Resource()
{
    Device* device = Owner();
    VkDevice vk = device->Vk();
    {
        // The views are queued before the image is let go, because a view must not outlive the
        // image it was made from.
        std::lock_guard lock(viewsMutex_);
        std::vector<VkImageView> views;
        for (auto& [key, view] : views_)
            views.push_back(view);
        if (!views.empty())
            device->Retire([vk, views] {
                for (VkImageView v : views)
                    vkDestroyImageView(vk, v, nullptr);
            });
    }
    // Drops just this resource's share; the image lives on while an aliasing texture still holds
    // it.
    image_.reset();
    // Done before the buffer is retired, so that an address lookup can no longer lead to a buffer
    // about to be destroyed.
    if (address_)
        device->Addresses().Unregister(address_);
    if (buffer_) {
        VkBuffer buffer = buffer_;
        VkDeviceMemory memory = bufferMemory_;
        device->Retire([vk, buffer, memory] {
            vkDestroyBuffer(vk, buffer, nullptr);
            if (memory)
                vkFreeMemory(vk, memory, nullptr);
        });
    }
    // Last, because this may be the heap's final reference, and its memory must be queued for
    // freeing after the buffer or image bound to it.
    if (heap_)
        heap_->Release();
}

bool Resource::Implements(REFIID riid) const
{
    return IidIsOneOf<ID3D12Resource, ID3D12Pageable, ID3D12DeviceChild, ID3D12Object>(riid);
}

// Halves the largest dimension until it reaches 1, counting levels: 256 by 64 goes from 256 down
// to 1 in 8 steps and gives 9. Depth counts only for 3D textures, because array layers do not
// shrink from mip to mip.
uint32_t Resource::FullMipChain(const D3D12_RESOURCE_DESC& desc)
{
    uint64_t largest = desc.Width;
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE1D)
        largest = std::max<uint64_t>(largest, desc.Height);
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D)
        largest = std::max<uint64_t>(largest, desc.DepthOrArraySize);
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

VkExtent3D Resource::MipExtent(uint32_t mip) const
{
    VkExtent3D e{static_cast<uint32_t>(desc_.Width), desc_.Height,
                 desc_.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? desc_.DepthOrArraySize : 1u};
    // Each side stops at 1 on its own: mip 7 of a 256 by 64 texture is 2 by 1, as 64 shifted by 7
    // would be 0. The mip must be below 32 for the shift to be defined.
    return {std::max(1u, e.width >> mip), std::max(1u, e.height >> mip), std::max(1u, e.depth >> mip)};
}

// Checks the list of formats the image was created with, as Vulkan forbids views in others. A
// buffer has no image and allows none.
bool Resource::AllowsViewFormat(VkFormat format) const
{
    if (!image_)
        return false;
    return std::find(image_->formats.begin(), image_->formats.end(), format) != image_->formats.end();
}

HRESULT Resource::Initialize(Heap* heap, uint64_t heapOffset)
{
    if (heap) {
        heap_ = heap;
        // Taken before anything is created, so the destructor's Release is balanced even if
        // initialization fails.
        heap_->AddRef();
    }
    return IsBuffer() ? InitializeBuffer(heap, heapOffset) : InitializeImage(heap, heapOffset);
}

HRESULT Resource::InitializeBuffer(Heap* heap, uint64_t heapOffset)
{
    Device* device = Owner();
    if (desc_.Width == 0) {
        ReportError("CreateResource: a buffer of 0 bytes");
        return E_INVALIDARG;
    }
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = desc_.Width;
    info.usage = kBufferUsage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device->Vk(), &info, nullptr, &buffer_) != VK_SUCCESS)
        return E_OUTOFMEMORY;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device->Vk(), buffer_, &req);
    if (heap) {
        // Three conditions: the heap's memory type is among those the buffer accepts (type 2 needs
        // bit value 4), the offset is a multiple of the alignment, and the end lies within the
        // heap. An exact fit passes. On failure the destructor destroys the unbound buffer.
        if (!(req.memoryTypeBits & (1u << heap->MemoryType())) || heapOffset % req.alignment ||
            heapOffset + req.size > heap->GetDesc().SizeInBytes) {
            ReportError("CreatePlacedResource: the buffer does not fit the heap at offset " +
                        std::to_string(heapOffset));
            return E_INVALIDARG;
        }
        vkBindBufferMemory(device->Vk(), buffer_, heap->Memory(), heapOffset);
        // The heap is already mapped as a whole, so the buffer's CPU address is the heap's plus
        // the offset.
        if (heap->Mapped())
            mapped_ = heap->Mapped() + heapOffset;
    } else {
        // Here the buffer's own requirements limit the memory types, so no later check is needed.
        uint32_t type = device->FindMemoryType(req.memoryTypeBits, RequiredMemory(heapProperties_),
                                               PreferredMemory(heapProperties_));
        if (type == UINT32_MAX)
            return E_OUTOFMEMORY;
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = type;
        if (vkAllocateMemory(device->Vk(), &alloc, nullptr, &bufferMemory_) != VK_SUCCESS)
            return E_OUTOFMEMORY;
        vkBindBufferMemory(device->Vk(), buffer_, bufferMemory_, 0);
        if (IsHostVisible(heapProperties_)) {
            void* data = nullptr;
            vkMapMemory(device->Vk(), bufferMemory_, 0, VK_WHOLE_SIZE, 0, &data);
            mapped_ = static_cast<uint8_t*>(data);
        }
    }
    // Registered last, so only a buffer with memory bound to it gets an address. The destructor
    // uses a nonzero address_ as the sign that it must unregister.
    address_ = device->Addresses().Register(this, buffer_, desc_.Width);
    return S_OK;
}

DXGI_FORMAT Resource::StorageFormat(const D3D12_RESOURCE_DESC& desc)
{
    // A plain 2D R32_FLOAT texture with one mip, one layer and one sample is stored as D32_FLOAT,
    // which also holds one 32-bit float per texel. Render targets and unordered access textures
    // keep the colour format, because a depth format cannot serve as a colour attachment.
    if (desc.Format == DXGI_FORMAT_R32_FLOAT && desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D &&
        desc.MipLevels == 1 && desc.DepthOrArraySize == 1 && desc.SampleDesc.Count <= 1 &&
        !(desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)))
        return DXGI_FORMAT_D32_FLOAT;
    return desc.Format;
}

bool Resource::DescribeImage(Device* device, const D3D12_RESOURCE_DESC& desc, VkImageCreateInfo& info,
                             std::vector<VkFormat>& formats, std::string& reason)
{
    // Creates nothing: it fills info and formats and asks the device whether such an image is
    // possible. The caller may use the results only when it returns true.
    const FormatInfo& fmt = GetFormatInfo(StorageFormat(desc));
    if (fmt.vkFormat == VK_FORMAT_UNDEFINED) {
        reason = std::string("format ") + FormatName(desc.Format) + " is not supported";
        return false;
    }
    info = VkImageCreateInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    switch (desc.Dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        info.imageType = VK_IMAGE_TYPE_1D;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
        info.imageType = VK_IMAGE_TYPE_2D;
        break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        info.imageType = VK_IMAGE_TYPE_3D;
        break;
    default:
        reason = "unknown resource dimension";
        return false;
    }
    const bool is3D = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    info.format = fmt.vkFormat;
    info.extent = {static_cast<uint32_t>(desc.Width),
                   desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D ? 1u : desc.Height,
                   is3D ? desc.DepthOrArraySize : 1u};
    info.mipLevels = desc.MipLevels ? desc.MipLevels : FullMipChain(desc);
    // DepthOrArraySize means depth for a 3D texture and layer count for the others, so it goes
    // either to the extent or here, with the other value being 1.
    info.arrayLayers = is3D ? 1u : std::max<uint32_t>(1, desc.DepthOrArraySize);
    info.samples = static_cast<VkSampleCountFlagBits>(std::max(1u, desc.SampleDesc.Count));
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (info.extent.width == 0 || info.extent.height == 0 || info.extent.depth == 0) {
        reason = "zero extent";
        return false;
    }

    // The image's own format comes first, then its sibling if there is one. This list decides
    // which formats views may have.
    formats = {fmt.vkFormat};
    if (fmt.sibling != DXGI_FORMAT_UNKNOWN)
        formats.push_back(GetFormatInfo(fmt.sibling).vkFormat);

    // Combines the features of all listed formats, so sampling is enabled if either the image
    // format or its sibling supports it.
    VkFormatFeatureFlags features = 0;
    for (VkFormat f : formats)
        features |= device->FormatFeatures(f);
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET)
        info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (formats.size() > 1) {
        // Vulkan needs this flag before a view may use a format other than the image's own.
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        // Lets the image carry a usage that its own format lacks, provided a view in the other
        // format supports it.
        if (info.usage & (VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
            info.flags |= VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    }
    // D3D12 does not mark cube maps at creation, so each texture that could be viewed as one gets
    // the flag. A 512 by 512 array of 6 layers qualifies; a 512 by 256 one does not.
    if (info.imageType == VK_IMAGE_TYPE_2D && info.arrayLayers >= 6 && info.extent.width == info.extent.height &&
        info.samples == VK_SAMPLE_COUNT_1_BIT)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;

    VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    list.viewFormatCount = static_cast<uint32_t>(formats.size());
    list.pViewFormats = formats.data();
    VkPhysicalDeviceImageFormatInfo2 query{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2};
    // The query has to describe the same image that InitializeImage will create, and that one also
    // chains the list only when there are several formats.
    query.pNext = formats.size() > 1 ? &list : nullptr;
    query.format = info.format;
    query.type = info.imageType;
    query.tiling = info.tiling;
    query.usage = info.usage;
    query.flags = info.flags;
    VkImageFormatProperties2 props{VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2};
    // A successful query is not enough: the limits it returns must also cover the requested mips,
    // layers and samples.
    if (vkGetPhysicalDeviceImageFormatProperties2(device->Physical(), &query, &props) != VK_SUCCESS ||
        info.mipLevels > props.imageFormatProperties.maxMipLevels ||
        info.arrayLayers > props.imageFormatProperties.maxArrayLayers ||
        !(props.imageFormatProperties.sampleCounts & info.samples)) {
        std::ostringstream text;
        text << "format " << FormatName(desc.Format) << " does not support this texture (flags 0x" << std::hex
             << desc.Flags << std::dec << ", " << info.mipLevels << " mips, " << info.arrayLayers << " layers, "
             << info.samples << " samples)";
        reason = text.str();
        return false;
    }
    return true;
}

HRESULT Resource::InitializeImage(Heap* heap, uint64_t heapOffset)
{
    Device* device = Owner();
    VkImageCreateInfo info;
    std::vector<VkFormat> formats;
    std::string reason;
    if (!DescribeImage(device, desc_, info, formats, reason)) {
        ReportError("CreateResource: " + reason);
        return E_INVALIDARG;
    }
    if (heap) {
        // A texture placed where an identical one already lives aliases it.
        if (auto existing = heap->FindImage(heapOffset)) {
            // The shape must be equal, but usage need only be a subset: a texture wanting just
            // sampling may share an image that also allows colour output, not the reverse. The new
            // format must also be one the existing image allows for views.
            const VkImageCreateInfo& e = existing->info;
            bool same =
                e.imageType == info.imageType && e.extent.width == info.extent.width &&
                e.extent.height == info.extent.height && e.extent.depth == info.extent.depth &&
                e.mipLevels == info.mipLevels && e.arrayLayers == info.arrayLayers && e.samples == info.samples &&
                (info.usage & ~e.usage) == 0 &&
                std::find(existing->formats.begin(), existing->formats.end(), info.format) != existing->formats.end();
            if (same) {
                // Returns before the layout is initialized, because the image already exists and
                // may be in use.
                image_ = existing;
                return S_OK;
            }
        }
    }

    auto shared = std::make_shared<Heap::SharedImage>();
    shared->device = device;
    // The list lives in the shared record because AllowsViewFormat needs it for as long as the
    // image exists.
    shared->formats = formats;
    VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    list.viewFormatCount = static_cast<uint32_t>(shared->formats.size());
    list.pViewFormats = shared->formats.data();
    if (formats.size() > 1)
        info.pNext = &list;
    if (vkCreateImage(device->Vk(), &info, nullptr, &shared->image) != VK_SUCCESS)
        return E_OUTOFMEMORY;
    // The chained list is a local, so the pointer is cleared before info is stored in the record,
    // which outlives this call.
    info.pNext = nullptr;
    shared->info = info;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device->Vk(), shared->image, &req);
    if (heap) {
        if (!(req.memoryTypeBits & (1u << heap->MemoryType())) || heapOffset % req.alignment ||
            heapOffset + req.size > heap->GetDesc().SizeInBytes) {
            ReportError("CreatePlacedResource: the texture does not fit the heap at offset " +
                        std::to_string(heapOffset));
            image_ = shared; // destroyed with the resource
            return E_INVALIDARG;
        }
        vkBindImageMemory(device->Vk(), shared->image, heap->Memory(), heapOffset);
        // Remembered only once it is bound, so FindImage cannot return an image without memory.
        heap->RememberImage(heapOffset, shared);
    } else {
        // No property is required, even for a CPU-visible heap type, because images use optimal
        // tiling and are never mapped here.
        uint32_t type = device->FindMemoryType(req.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Tells the driver that this allocation serves this one image, which therefore has to be
        // bound at offset 0.
        VkMemoryDedicatedAllocateInfo dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
        dedicated.image = shared->image;
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, &dedicated};
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = type;
        if (type == UINT32_MAX || vkAllocateMemory(device->Vk(), &alloc, nullptr, &shared->ownMemory) != VK_SUCCESS) {
            image_ = shared;
            return E_OUTOFMEMORY;
        }
        vkBindImageMemory(device->Vk(), shared->image, shared->ownMemory, 0);
    }
    image_ = shared;
    device->InitializeImageLayout(shared->image, AspectsOf(*format_));
    return S_OK;
}

// Multiplying between fields makes their position count, so base mip 1 with base layer 0 hashes
// differently from the reverse. Equal keys must give equal hashes, so only key fields may take
// part.
size_t Resource::ViewKeyHash::operator()(const ViewKey& k) const
{
    size_t h = static_cast<size_t>(k.type) * 31 + static_cast<size_t>(k.format);
    h = h * 131 + k.usage;
    h = h * 131 + k.baseMip;
    h = h * 131 + k.mipCount;
    h = h * 131 + k.baseLayer;
    h = h * 131 + k.layerCount;
    return h * 131 + k.aspects;
}

VkImageView Resource::GetView(const ViewKey& key)
{
    // Held through creation, so two threads asking for the same key cannot both create a view. The
    // result stays owned by the resource, and callers must not destroy it.
    std::lock_guard lock(viewsMutex_);
    auto it = views_.find(key);
    if (it != views_.end())
        return it->second;
    // Without this a view inherits all usages of the image, including ones that its own format may
    // not support.
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    usage.usage = key.usage;
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO, &usage};
    info.image = image_->image;
    info.viewType = key.type;
    info.format = key.format;
    // Makes shaders read alpha as 1 for formats flagged this way. Storage and colour attachment
    // views are left out because Vulkan requires an identity swizzle for them.
    if (format_->alphaIsOne && !(key.usage & (VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)))
        info.components.a = VK_COMPONENT_SWIZZLE_ONE;
    info.subresourceRange = {key.aspects, key.baseMip, key.mipCount, key.baseLayer, key.layerCount};
    VkImageView view = VK_NULL_HANDLE;
    // A failure is not stored in the cache, so the next request with this key tries again.
    if (vkCreateImageView(Owner()->Vk(), &info, nullptr, &view) != VK_SUCCESS) {
        ReportError("creating an image view failed");
        return VK_NULL_HANDLE;
    }
    views_.emplace(key, view);
    return view;
}

// The range goes unused because the memory is coherent. Only the buffer path sets mapped_, so
// mapping a texture fails whatever its heap, as does any subresource but 0. A null data pointer is
// accepted and merely checks that mapping is possible.
HRESULT Resource::Map(UINT subresource, const D3D12_RANGE*, void** data)
{
    if (!mapped_ || subresource != 0) {
        ReportError("Map: the resource is not in a CPU-visible heap");
        return E_INVALIDARG;
    }
    if (data)
        *data = mapped_;
    return S_OK;
}

void Resource::Unmap(UINT, const D3D12_RANGE*) {} // memory stays mapped and coherent

HRESULT Resource::WriteToSubresource(UINT, const D3D12_BOX*, const void*, UINT, UINT)
{
    return E_NOTIMPL;
}
HRESULT Resource::ReadFromSubresource(void*, UINT, UINT, UINT, const D3D12_BOX*)
{
    return E_NOTIMPL;
}

// Either output may be null. The values are those given at construction, not the Vulkan memory
// type actually chosen.
HRESULT Resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags)
{
    if (properties)
        *properties = heapProperties_;
    if (flags)
        *flags = heapFlags_;
    return S_OK;
}

} // namespace standin::d3d12
