/*
 * Implements the D3D12 device on top of one Vulkan logical device with a single
 * graphics-and-compute queue. D3D12CreateDevice picks the physical device, Device::Create builds
 * the Vulkan side, and the creation methods then build an object, initialise it where needed and
 * pass it out through Hand. Work reaches the GPU through Submit, which signals a timeline
 * semaphore with a rising number; Retire tags destruction callbacks with that number, and a later
 * Submit runs them once the GPU has reached it. Images waiting for their first layout go out with
 * the next Submit too. The query methods translate Vulkan's answers into D3D12 terms.
 */
#include "platform/d3d12/Device.h"

#include "platform/d3d12/CommandAllocator.h"
#include "platform/d3d12/CommandList.h"
#include "platform/d3d12/CommandQueue.h"
#include "platform/d3d12/DescriptorHeap.h"
#include "platform/d3d12/Fence.h"
#include "platform/d3d12/InfoQueue.h"
#include "platform/d3d12/PipelineState.h"
#include "platform/d3d12/Resource.h"
#include "platform/d3d12/RootSignature.h"
#include "platform/d3d12/Runtime.h"
#include "platform/d3d12/VulkanBridge.h"
#include "platform/d3d12/VulkanEnums.h"

#include <d3d12sdklayers.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

namespace standin::d3d12 {
namespace {

// Hands a new object out through riid, dropping the creation reference.
template <class T>
HRESULT Hand(T* object, REFIID riid, void** out)
{
    // Without an out pointer the object has already been built and initialised, so the caller
    // learns that its arguments work. The object is then dropped, and S_FALSE reports success
    // without a result.
    if (!out) {
        object->Release();
        return S_FALSE;
    }
    // QueryInterface adds the caller's reference, and the Release below takes away the one from
    // creation, leaving the caller as sole owner. When riid is not supported, that same Release
    // drops the last reference and destroys the new object.
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

bool HasExtension(const std::vector<VkExtensionProperties>& list, const char* name)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& p) { return std::strcmp(p.extensionName, name) == 0; });
}

// The first queue family that both draws and dispatches; UINT32_MAX when there is none.
uint32_t FindGraphicsComputeFamily(VkPhysicalDevice physical)
{
    // The usual Vulkan two-call pattern: a null array asks for the count, the second call fills
    // that many entries.
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    // Both bits have to be present, hence the comparison with the whole mask: a compute-only
    // family leaves a nonzero masked value and is still passed over. Using one family for
    // everything means images need no ownership transfers between queues.
    constexpr VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    for (uint32_t i = 0; i < count; ++i)
        if ((families[i].queueFlags & needed) == needed)
            return i;
    return UINT32_MAX;
}

// Robustness 2 (null descriptors) is required; the swap chain extension is taken when present.
bool SelectExtensions(VkPhysicalDevice physical, std::vector<const char*>& extensions)
{
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, available.data());
    // A false result ends device creation with VK_ERROR_EXTENSION_NOT_PRESENT.
    if (!HasExtension(available, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME))
        return false;
    // The names are string literals from the Vulkan headers, so these pointers are still valid
    // when vkCreateDevice reads them after this function has returned.
    extensions.push_back(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    if (HasExtension(available, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    return true;
}

// The feature structures the runtime reads and enables, chained for vkGetPhysicalDeviceFeatures2
// and vkCreateDevice. The chain points into itself, so it is never copied.
struct FeatureChain {
    // The pNext order is core, v12, v13, robustness, so core is the head to hand to Vulkan. The
    // members are declared from tail to head, each initialiser pointing at the member above it.
    // Fields without an initialiser value are zero, so a fresh chain asks for no features.
    VkPhysicalDeviceRobustness2FeaturesEXT robustness{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES, &robustness};
    VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &v13};
    VkPhysicalDeviceFeatures2 core{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &v12};

    FeatureChain() = default;
    FeatureChain(const FeatureChain&) = delete;
    FeatureChain& operator=(const FeatureChain&) = delete;
};

// The CPU rasteriser filters anisotropically by walking every texel of the footprint ellipse,
// whose size follows the texture-coordinate derivatives without a bound. Where a quad's
// coordinates run far out (a surface seen edge-on, the helper pixels beside a thin triangle),
// one draw walks millions of texels per pixel and keeps the queue busy for minutes. There
// anisotropic filters sample trilinearly instead.
bool IsCpuRasteriser(VkPhysicalDevice physical)
{
    // Vulkan fills this structure through the pNext link of the properties below. It is core since
    // Vulkan 1.2, and the version check in Initialize has passed by the time this runs.
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &driver};
    vkGetPhysicalDeviceProperties2(physical, &properties);
    return driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
}

// What D3D12 feature level 12 guarantees and the runtime uses: the required features, and the
// optional ones where the device has them.
void ChooseFeatures(const FeatureChain& supported, bool anisotropicFiltering, FeatureChain& want)
{
    // This feature, dynamic rendering, synchronization2 and timeline semaphores are set without a
    // look at supported, because CreateVulkanDevice has already refused a device that lacks one of
    // them.
    want.robustness.nullDescriptor = VK_TRUE;
    want.v13.dynamicRendering = VK_TRUE;
    want.v13.synchronization2 = VK_TRUE;
    // A vertex stage may write outputs the pixel stage does not read, as shaders shared by
    // several effects do.
    want.v13.maintenance4 = supported.v13.maintenance4;
    want.v12.timelineSemaphore = VK_TRUE;
    want.v12.samplerMirrorClampToEdge = supported.v12.samplerMirrorClampToEdge;
    const VkPhysicalDeviceFeatures& has = supported.core.features;
    VkPhysicalDeviceFeatures& f = want.core.features;
    // Takes the decision made by the caller and not the device's own bit, so that the enabled
    // feature agrees with GetSampler, which tests the same decision. Vulkan forbids a sampler with
    // anisotropy on when the device feature is off.
    f.samplerAnisotropy = anisotropicFiltering;
    // The optional features are copied from what the device reports, since asking for an
    // unsupported one makes vkCreateDevice fail. A feature without a line here stays off even
    // where the device has it, so new uses of one must be added to this list.
    f.textureCompressionBC = has.textureCompressionBC;
    f.independentBlend = has.independentBlend;
    f.depthClamp = has.depthClamp;
    f.depthBiasClamp = has.depthBiasClamp;
    f.fillModeNonSolid = has.fillModeNonSolid;
    f.shaderStorageImageWriteWithoutFormat = has.shaderStorageImageWriteWithoutFormat;
    f.shaderStorageImageReadWithoutFormat = has.shaderStorageImageReadWithoutFormat;
    f.imageCubeArray = has.imageCubeArray;
    f.dualSrcBlend = has.dualSrcBlend;
    f.logicOp = has.logicOp;
    f.multiDrawIndirect = has.multiDrawIndirect;
    f.fragmentStoresAndAtomics = has.fragmentStoresAndAtomics;
    f.vertexPipelineStoresAndAtomics = has.vertexPipelineStoresAndAtomics;
    f.shaderImageGatherExtended = has.shaderImageGatherExtended;
}

} // namespace

Device::Device()
    : Object("ID3D12Device")
{}

bool Device::Implements(REFIID riid) const
{
    // ID3D12InfoQueue is absent from this list because it is a separate object, which
    // QueryInterface answers by itself.
    return IidIsOneOf<ID3D12Device5, ID3D12Device4, ID3D12Device3, ID3D12Device2, ID3D12Device1, ID3D12Device,
                      ID3D12Object>(riid);
}

HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    // The info queue exists only when the debug layer was enabled while the device was being
    // created. Without it the request fails with E_NOINTERFACE and a nulled pointer, which callers
    // can use to detect the debug layer.
    if (riid == __uuidof(ID3D12InfoQueue)) {
        if (!object)
            return E_POINTER;
        if (!infoQueue_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The reference is taken on the info queue, not on the device, because the queue is
        // counted separately. The device holds its own reference until its destructor.
        infoQueue_->AddRef();
        *object = static_cast<ID3D12InfoQueue*>(infoQueue_);
        return S_OK;
    }
    return Object::QueryInterface(riid, object);
}

// Writes *device on success only. On failure the half-built object is released, and its destructor
// cleans up whatever Initialize had reached, so Initialize can return early at each step without
// undoing anything itself. The detailed VkResult goes to ReportError, as the caller gets just
// E_FAIL.
HRESULT Device::Create(VkPhysicalDevice physicalDevice, Device** device)
{
    auto* created = new Device();
    VkResult result = created->Initialize(physicalDevice);
    if (result != VK_SUCCESS) {
        ReportError("creating the Vulkan device failed (VkResult " + std::to_string(result) + ")");
        created->Release();
        return E_FAIL;
    }
    *device = created;
    return S_OK;
}

// The steps depend on each other: the properties give the version to check, the queue family is
// needed to create the device, and the device is needed for the queue and the internal objects.
// The cached properties and memory types are read later by GetSampler and FindMemoryType.
VkResult Device::Initialize(VkPhysicalDevice physicalDevice)
{
    physical_ = physicalDevice;
    vkGetPhysicalDeviceProperties(physical_, &properties_);
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    // Must come before CreateVulkanDevice, whose feature chain contains the Vulkan 1.3 structure;
    // a device below 1.3 need not know it.
    if (properties_.apiVersion < VK_API_VERSION_1_3)
        return VK_ERROR_INCOMPATIBLE_DRIVER;
    queueFamily_ = FindGraphicsComputeFamily(physical_);
    if (queueFamily_ == UINT32_MAX)
        return VK_ERROR_FEATURE_NOT_PRESENT;
    VkResult result = CreateVulkanDevice();
    if (result != VK_SUCCESS)
        return result;
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
    return CreateInternalObjects();
}

// Queries the supported features into one chain and builds a second one with those to enable.
// Keeping them apart means that a feature which is merely supported is not switched on by
// accident.
VkResult Device::CreateVulkanDevice()
{
    std::vector<const char*> extensions;
    if (!SelectExtensions(physical_, extensions))
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    FeatureChain supported;
    vkGetPhysicalDeviceFeatures2(physical_, &supported.core);
    // These are the features ChooseFeatures turns on unconditionally. A new required feature has
    // to be added in both places, or vkCreateDevice fails without this clear early answer.
    if (!supported.robustness.nullDescriptor || !supported.v13.dynamicRendering || !supported.v13.synchronization2 ||
        !supported.v12.timelineSemaphore)
        return VK_ERROR_FEATURE_NOT_PRESENT;
    // Kept as a member because GetSampler needs the same answer for each sampler it builds. It is
    // false both on a device without the feature and on the CPU rasteriser that has it.
    anisotropicFiltering_ = supported.core.features.samplerAnisotropy && !IsCpuRasteriser(physical_);
    FeatureChain want;
    ChooseFeatures(supported, anisotropicFiltering_, want);

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily_;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // The features travel through pNext as a VkPhysicalDeviceFeatures2 chain, which is why
    // pEnabledFeatures stays null: Vulkan does not allow both. The local chain, priority and
    // extension list only have to live until vkCreateDevice returns.
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &want.core};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    return vkCreateDevice(physical_, &info, nullptr, &device_);
}

// The submission counter, the pool of the runtime's own command buffers, the pipeline cache,
// the fence waiter and, with the debug layer, the info queue.
VkResult Device::CreateInternalObjects()
{
    // The initial value is zero from the initialiser. Each submission signals a higher number, so
    // one read of the counter tells how far the GPU has come.
    VkSemaphoreTypeCreateInfo timeline{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timeline.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &timeline};
    VkResult result = vkCreateSemaphore(device_, &semaphoreInfo, nullptr, &progress_);
    if (result != VK_SUCCESS)
        return result;
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Transient suits the short-lived buffers that Submit records for layout changes. They are
    // freed one by one through the retired list, so the pool is not created with the flag for
    // resetting single buffers.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = queueFamily_;
    if ((result = vkCreateCommandPool(device_, &poolInfo, nullptr, &internalPool_)) != VK_SUCCESS)
        return result;
    VkPipelineCacheCreateInfo cacheInfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    if ((result = vkCreatePipelineCache(device_, &cacheInfo, nullptr, &pipelineCache_)) != VK_SUCCESS)
        return result;
    watcher_ = std::make_unique<FenceWatcher>(device_);
    // infoQueue_ is otherwise left alone, and QueryInterface and the destructor both test it
    // before use.
    if (DebugLayerEnabled())
        infoQueue_ = new InfoQueue();
    return VK_SUCCESS;
}

// Tears down in dependency order. An object whose Initialize failed before vkCreateDevice has no
// device_, so the Vulkan part is skipped; one that failed later may hold null handles, which the
// vkDestroy functions accept.
Device::~Device()
{
    if (device_) {
        // Once the device is idle no submission can still use a retired object, so the callbacks
        // below run without comparing their numbers with the counter.
        vkDeviceWaitIdle(device_);
        // The watcher was built with device_, so it has to go while the device still exists.
        watcher_.reset();
        {
            std::lock_guard lock(retireMutex_);
            // Comes before the command pool is destroyed, because callbacks queued by Submit free
            // their command buffers from internalPool_.
            for (Retired& r : retired_)
                r.destroy();
            retired_.clear();
        }
        // Samplers are owned by the cache and handed out as plain handles, so they live as long as
        // the device and are destroyed here.
        for (auto& [key, sampler] : samplers_)
            vkDestroySampler(device_, sampler, nullptr);
        vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
        vkDestroyCommandPool(device_, internalPool_, nullptr);
        vkDestroySemaphore(device_, progress_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    if (infoQueue_)
        infoQueue_->Release();
}

// Returns the first type that has both the required and the preferred flags, else the first with
// the required ones, else UINT32_MAX. Suppose typeBits is 0b110, host-visible is required and
// device-local preferred: type 0 is skipped, type 1 with host-visible alone becomes the fallback,
// and type 2 with both is returned. Without type 2 the result is 1. With preferred set to 0 the
// first type that meets the requirement wins.
uint32_t Device::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required,
                                VkMemoryPropertyFlags preferred) const
{
    uint32_t fallback = UINT32_MAX;
    for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        // Bit i of typeBits, as found in VkMemoryRequirements, says whether the resource may live
        // in memory type i. Vulkan has at most 32 types, so the shift stays in range.
        if (!(typeBits & (1u << i)))
            continue;
        VkMemoryPropertyFlags flags = memory_.memoryTypes[i].propertyFlags;
        if ((flags & required) != required)
            continue;
        if ((flags & preferred) == preferred)
            return i;
        // Only the first match is kept, because Vulkan orders its memory types so that the earlier
        // of two otherwise suitable ones is the better choice.
        if (fallback == UINT32_MAX)
            fallback = i;
    }
    return fallback;
}

VkFormatFeatureFlags Device::FormatFeatures(VkFormat format) const
{
    // An unmapped format has no features. Answering here keeps VK_FORMAT_UNDEFINED out of the
    // Vulkan query.
    if (format == VK_FORMAT_UNDEFINED)
        return 0;
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(physical_, format, &props);
    // Covers images with optimal tiling only; buffer and linear-tiling features are left out.
    return props.optimalTilingFeatures;
}

// --- submission and deferred destruction -----------------------------------------

void Device::InitializeImageLayout(VkImage image, VkImageAspectFlags aspects)
{
    // Only notes the image; the next Submit records the transition out of the undefined layout
    // ahead of the caller's command buffers. The call therefore has to come before the submission
    // that first uses the image.
    std::lock_guard lock(pendingMutex_);
    pendingImages_.push_back({image, aspects});
}

void Device::ForgetImageLayout(VkImage image)
{
    // An image destroyed before any submission must be taken off the list, otherwise the next
    // Submit would record a barrier on a dead handle. An image that is no longer listed is simply
    // not found.
    std::lock_guard lock(pendingMutex_);
    pendingImages_.erase(std::remove_if(pendingImages_.begin(), pendingImages_.end(),
                                        [&](const PendingImage& p) { return p.image == image; }),
                         pendingImages_.end());
}

// Sends one batch to the queue: the pending layout transitions first, then the caller's command
// buffers in order. queueMutex_ is held throughout, because Vulkan wants access to a queue
// serialised and because the submission number must not move between its uses here. The other two
// mutexes are taken while it is held, so code holding one of them must not call Submit. An empty
// list of command buffers is fine and still advances the counter.
VkResult Device::Submit(std::span<const VkCommandBuffer> commandBuffers, std::span<const SubmitWait> waits,
                        std::span<const SubmitWait> signals, VkFence fence)
{
    std::lock_guard lock(queueMutex_);
    uint64_t completed = 0;
    vkGetSemaphoreCounterValue(device_, progress_, &completed);
    // Finished work is cleaned up here, so retired objects are destroyed at the next submission
    // and not at the moment the GPU completes. The callbacks also run under queueMutex_, which
    // serialises frees from internalPool_ with the allocation below.
    RunRetiredLocked(completed);

    std::vector<VkCommandBufferSubmitInfo> buffers;
    // One extra slot for the layout command buffer.
    buffers.reserve(commandBuffers.size() + 1);
    std::vector<PendingImage> images;
    {
        // The list is swapped out under a short lock, so other threads can go on creating images
        // while the barriers are recorded. Images added after the swap wait for the following
        // submission.
        std::lock_guard pendingLock(pendingMutex_);
        images.swap(pendingImages_);
    }
    if (!images.empty()) {
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        alloc.commandPool = internalPool_;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        VkCommandBuffer cmd;
        vkAllocateCommandBuffers(device_, &alloc, &cmd);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        std::vector<VkImageMemoryBarrier2> barriers;
        for (const PendingImage& p : images) {
            VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            // These images have no earlier GPU work to wait for, so the source side is empty. The
            // destination side covers all stages and accesses, which makes every later command on
            // this queue wait for the transition.
            b.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
            b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            // Undefined as the old layout lets the driver discard the contents, which is right for
            // a new image and would lose the data of one already in use.
            b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = p.image;
            // Covers all mips and layers in one barrier, so each image needs a single entry
            // however many subresources it has.
            b.subresourceRange = {p.aspects, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
            barriers.push_back(b);
        }
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = static_cast<uint32_t>(barriers.size());
        dep.pImageMemoryBarriers = barriers.data();
        vkCmdPipelineBarrier2(cmd, &dep);
        vkEndCommandBuffer(cmd);
        VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        info.commandBuffer = cmd;
        // Goes in ahead of the caller's buffers. The barrier orders just the commands that follow
        // it in submission order, so at the end of the list it would come too late.
        buffers.push_back(info);
        VkDevice vk = device_;
        VkCommandPool pool = internalPool_;
        std::lock_guard retireLock(retireMutex_);
        // The batch being built gets the number submitted_ + 1, assigned further down by
        // ++submitted_. With submitted_ at 7, the buffer is tagged 8 and is freed by a later
        // Submit that reads a counter of 8 or more. The handles are copied into the callback, so
        // it does not depend on this object's members.
        retired_.push_back({submitted_ + 1, [vk, pool, cmd] { vkFreeCommandBuffers(vk, pool, 1, &cmd); }});
    }
    for (VkCommandBuffer cmd : commandBuffers) {
        VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        info.commandBuffer = cmd;
        buffers.push_back(info);
    }
    std::vector<VkSemaphoreSubmitInfo> waitInfos, signalInfos;
    for (const SubmitWait& w : waits) {
        VkSemaphoreSubmitInfo s{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        s.semaphore = w.semaphore;
        s.value = w.value;
        // Only the stages named here are held back by the wait; earlier stages may begin before
        // the semaphore is signalled.
        s.stageMask = w.stages;
        waitInfos.push_back(s);
    }
    for (const SubmitWait& w : signals) {
        VkSemaphoreSubmitInfo s{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        s.semaphore = w.semaphore;
        s.value = w.value;
        // Signals come after all commands of the batch, whatever stages the entry carries.
        s.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        signalInfos.push_back(s);
    }
    VkSemaphoreSubmitInfo progress{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    progress.semaphore = progress_;
    // The runtime's own signal is added to each batch, after those of the caller. Timeline values
    // have to rise, which the increment under queueMutex_ ensures.
    progress.value = ++submitted_;
    progress.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    signalInfos.push_back(progress);

    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.waitSemaphoreInfoCount = static_cast<uint32_t>(waitInfos.size());
    submit.pWaitSemaphoreInfos = waitInfos.data();
    submit.commandBufferInfoCount = static_cast<uint32_t>(buffers.size());
    submit.pCommandBufferInfos = buffers.data();
    submit.signalSemaphoreInfoCount = static_cast<uint32_t>(signalInfos.size());
    submit.pSignalSemaphoreInfos = signalInfos.data();
    VkResult result = vkQueueSubmit2(queue_, 1, &submit, fence);
    // The failure is reported here and also returned, so the caller can react to it.
    if (result != VK_SUCCESS)
        ReportError("vkQueueSubmit2 failed (VkResult " + std::to_string(result) + ")");
    return result;
}

// Defers a destruction until the GPU is done with the submissions made so far. The callback is
// tagged with the latest number: when submitted_ is 7 it runs once the counter shows 7. Work
// submitted after this call is not covered, so an object must no longer be used by new submissions
// once it is retired. The callback runs in a later Submit or in the destructor, possibly on
// another thread.
void Device::Retire(std::function<void()> destroy)
{
    std::lock_guard lock(retireMutex_);
    retired_.push_back({submitted_, std::move(destroy)});
}

// Runs the callbacks whose submission has completed. Submit calls it with queueMutex_ held, and
// the function takes retireMutex_ itself.
void Device::RunRetiredLocked(uint64_t completed)
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(retireMutex_);
        // Entries still waiting move to the front and finished ones to the back, both in their
        // original order. With completed at 5 and tags 4, 6, 5, the list becomes 6, 4, 5; 4 and 5
        // are moved out and erased, and 6 remains. An equal tag counts as finished.
        auto split = std::stable_partition(retired_.begin(), retired_.end(),
                                           [&](const Retired& r) { return r.after > completed; });
        for (auto it = split; it != retired_.end(); ++it)
            ready.push_back(std::move(it->destroy));
        retired_.erase(split, retired_.end());
    }
    // Runs after retireMutex_ is released, so a callback that lets go of another object may call
    // Retire in turn.
    for (auto& destroy : ready)
        destroy();
}

// --- samplers ------------------------------------------------------------------------

VkSampler Device::GetSampler(const D3D12_SAMPLER_DESC& d, bool compare)
{
    // Translates the D3D12 description into Vulkan's and looks it up in a cache, creating the
    // sampler on the first request. The compare argument, not the filter in the description,
    // decides whether the sampler compares.
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // When anisotropic filtering is off for the device, anisotropyEnable stays false and the
    // filter's min, mag and mip modes apply alone.
    const bool anisotropic = anisotropicFiltering_ && IsAnisotropicFilter(d.Filter);
    info.minFilter = MinFilter(d.Filter);
    info.magFilter = MagFilter(d.Filter);
    info.mipmapMode = MipmapMode(d.Filter);
    info.addressModeU = AddressMode(d.AddressU);
    info.addressModeV = AddressMode(d.AddressV);
    info.addressModeW = AddressMode(d.AddressW);
    info.mipLodBias = d.MipLODBias;
    info.anisotropyEnable = anisotropic ? VK_TRUE : VK_FALSE;
    // Vulkan wants a value from 1 to the device limit when anisotropy is on. With a limit of 16, a
    // request of 0 becomes 1 and a request of 8 stays 8.
    info.maxAnisotropy =
        anisotropic ? std::clamp(static_cast<float>(d.MaxAnisotropy), 1.0f, properties_.limits.maxSamplerAnisotropy)
                    : 1.0f;
    info.compareEnable = compare ? VK_TRUE : VK_FALSE;
    info.compareOp = compare ? CompareOp(d.ComparisonFunc, VK_COMPARE_OP_NEVER) : VK_COMPARE_OP_NEVER;
    info.minLod = d.MinLOD;
    // FLT_MAX is D3D12's way of saying no upper limit, and VK_LOD_CLAMP_NONE is Vulkan's.
    info.maxLod = d.MaxLOD >= FLT_MAX ? VK_LOD_CLAMP_NONE : d.MaxLOD;
    // The sampler uses one of Vulkan's three fixed float colours, so other colours are mapped onto
    // them. Alpha 0 gives transparent black whatever the RGB; (0, 0, 0, 1) gives opaque black;
    // (0.5, 0.5, 0.5, 1) ends up as opaque white.
    const float* c = d.BorderColor;
    if (c[3] == 0.0f)
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    else if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f)
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    else
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;

    // The bytes of the finished Vulkan structure are the key, so descriptions that convert to the
    // same bytes share a sampler. This relies on pNext being null: a chained structure would put
    // its address in the key and not its contents.
    std::string key(reinterpret_cast<const char*>(&info), sizeof(info));
    // The lock is kept until the new sampler is stored, so two threads asking for the same one
    // cannot both create it.
    std::lock_guard lock(samplerMutex_);
    auto it = samplers_.find(key);
    if (it != samplers_.end())
        return it->second;
    VkSampler sampler = VK_NULL_HANDLE;
    // A failure is not cached, so a later request with the same description tries again.
    if (vkCreateSampler(device_, &info, nullptr, &sampler) != VK_SUCCESS) {
        ReportError("creating a sampler failed");
        return VK_NULL_HANDLE;
    }
    samplers_.emplace(std::move(key), sampler);
    return sampler;
}

// --- object creation -----------------------------------------------------------------

HRESULT Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue)
{
    // The queue object needs no separate initialisation. The device fetched just one VkQueue, so
    // whatever the type in the description, work passed to Submit goes to that queue.
    if (!desc)
        return E_INVALIDARG;
    return Hand(new CommandQueue(this, *desc), riid, queue);
}

HRESULT Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator)
{
    // The pattern shared by most creation methods: construct, run the step that can fail, release
    // on failure, and otherwise let Hand settle the references. The failure code of Initialize is
    // passed on unchanged.
    auto* created = new CommandAllocator(this, type);
    if (HRESULT hr = created->Initialize(); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, allocator);
}

HRESULT Device::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                  ID3D12PipelineState* initialState, REFIID riid, void** list)
{
    if (!allocator)
        return E_INVALIDARG;
    auto* created = new CommandList(this, type);
    // D3D12 hands out new command lists already open for recording, so creation goes through the
    // same Reset that reopens a list later. That is also why an allocator is required here.
    if (HRESULT hr = created->Reset(allocator, initialState); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, list);
}

HRESULT Device::CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS, REFIID riid, void** fence)
{
    // The flags are ignored: a fence is built the same way whatever sharing options are asked for.
    auto* created = new Fence(this);
    if (HRESULT hr = created->Initialize(initialValue); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, fence);
}

HRESULT Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap)
{
    // An empty heap is refused before anything is allocated.
    if (!desc || desc->NumDescriptors == 0)
        return E_INVALIDARG;
    return Hand(new DescriptorHeap(this, *desc), riid, heap);
}

UINT Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE)
{
    // The step is the same for all heap types, because each descriptor is one DescriptorRecord in
    // CPU memory. Applications compute handle i as start + i * step, so this must match the
    // spacing of records in a DescriptorHeap.
    return sizeof(DescriptorRecord);
}

HRESULT Device::CreateRootSignature(UINT, const void* blob, SIZE_T size, REFIID riid, void** rootSignature)
{
    auto* created = new RootSignature(this);
    // The blob and its size are passed on unchecked; accepting or refusing them is up to
    // Initialize.
    if (HRESULT hr = created->Initialize(blob, size); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, rootSignature);
}

HRESULT Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid, void** state)
{
    if (!desc)
        return E_INVALIDARG;
    auto* created = new PipelineState(this);
    if (HRESULT hr = created->InitializeGraphics(*desc); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, state);
}

HRESULT Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid, void** state)
{
    if (!desc)
        return E_INVALIDARG;
    auto* created = new PipelineState(this);
    if (HRESULT hr = created->InitializeCompute(*desc); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, state);
}

HRESULT Device::CreateResource(const D3D12_HEAP_PROPERTIES* heapProperties, D3D12_HEAP_FLAGS flags, ID3D12Heap* heap,
                               UINT64 heapOffset, const D3D12_RESOURCE_DESC* desc, const D3D12_CLEAR_VALUE*,
                               REFIID riid, void** resource)
{
    if (!desc)
        return E_INVALIDARG;
    // Shared by the committed and placed paths. The caller must supply heap properties or a heap,
    // as both callers check: committed resources bring their own properties, placed ones take
    // those of the heap.
    D3D12_HEAP_PROPERTIES props = heapProperties ? *heapProperties : Impl<Heap>(heap)->GetDesc().Properties;
    auto* created = new Resource(this, *desc, props, flags);
    // A null heap with offset 0 marks a committed resource, which has no heap of the caller's to
    // be placed in.
    if (HRESULT hr = created->Initialize(heap ? Impl<Heap>(heap) : nullptr, heapOffset); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, resource);
}

HRESULT Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heapProperties, D3D12_HEAP_FLAGS flags,
                                        const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES,
                                        const D3D12_CLEAR_VALUE* clear, REFIID riid, void** resource)
{
    // This check is what lets CreateResource fall back to the heap when the properties are null;
    // the null heap passed below must not reach that fallback.
    if (!heapProperties)
        return E_INVALIDARG;
    return CreateResource(heapProperties, flags, nullptr, 0, desc, clear, riid, resource);
}

HRESULT Device::CreateHeap(const D3D12_HEAP_DESC* desc, REFIID riid, void** heap)
{
    if (!desc)
        return E_INVALIDARG;
    auto* created = new Heap(this, *desc);
    if (HRESULT hr = created->Initialize(); FAILED(hr)) {
        created->Release();
        return hr;
    }
    return Hand(created, riid, heap);
}

HRESULT Device::CreatePlacedResource(ID3D12Heap* heap, UINT64 offset, const D3D12_RESOURCE_DESC* desc,
                                     D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE* clear, REFIID riid,
                                     void** resource)
{
    if (!heap)
        return E_INVALIDARG;
    // The heap flags come from the heap itself, since a placed resource has none of its own. The
    // initial resource state is not passed on.
    return CreateResource(nullptr, Impl<Heap>(heap)->GetDesc().Flags, heap, offset, desc, clear, riid, resource);
}

// --- queries ------------------------------------------------------------------------

HRESULT Device::CheckFormatSupport(D3D12_FEATURE_DATA_FORMAT_SUPPORT& data) const
{
    // Builds the two D3D12 support masks from the Vulkan format features. They are gathered as
    // plain integers and cast to the enum types at the end. data.Format is the input and stays
    // unchanged.
    unsigned s1 = 0, s2 = 0;
    if (data.Format == DXGI_FORMAT_UNKNOWN) {
        s1 = D3D12_FORMAT_SUPPORT1_BUFFER;
    } else {
        const FormatInfo& info = GetFormatInfo(data.Format);
        // A format without a Vulkan counterpart is still answered with S_OK, so callers have to
        // look at the masks and not just at the result. Both are written, so nothing the caller
        // left in them survives.
        if (info.vkFormat == VK_FORMAT_UNDEFINED) {
            data.Support1 = D3D12_FORMAT_SUPPORT1_NONE;
            data.Support2 = D3D12_FORMAT_SUPPORT2_NONE;
            return S_OK;
        }
        VkFormatProperties props;
        vkGetPhysicalDeviceFormatProperties(physical_, info.vkFormat, &props);
        const VkFormatFeatureFlags optimal = props.optimalTilingFeatures;
        const VkFormatFeatureFlags buffer = props.bufferFeatures;
        if (buffer & (VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT | VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT))
            s1 |= D3D12_FORMAT_SUPPORT1_BUFFER;
        if (buffer & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)
            s1 |= D3D12_FORMAT_SUPPORT1_IA_VERTEX_BUFFER;
        // Decided by format alone, as these are the two index types of D3D12 and Vulkan's format
        // features have no bit for index buffers.
        if (data.Format == DXGI_FORMAT_R16_UINT || data.Format == DXGI_FORMAT_R32_UINT)
            s1 |= D3D12_FORMAT_SUPPORT1_IA_INDEX_BUFFER;
        if (optimal & (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                       VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            // Being usable as a sampled image, a colour target or a depth target is enough to
            // count as a texture. Depth formats are limited to 1D and 2D.
            s1 |= D3D12_FORMAT_SUPPORT1_TEXTURE1D | D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_MIP;
            if (!info.depth)
                s1 |= D3D12_FORMAT_SUPPORT1_TEXTURE3D | D3D12_FORMAT_SUPPORT1_TEXTURECUBE;
        }
        // Depth formats get no shader views, as in D3D12.
        if ((optimal & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) && !info.depth) {
            s1 |= D3D12_FORMAT_SUPPORT1_SHADER_LOAD | D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE |
                  D3D12_FORMAT_SUPPORT1_SHADER_GATHER;
            // These two colour formats are how shaders view 32-bit and 16-bit depth data, which is
            // why comparison sampling is tied to them and not to the depth formats.
            if (data.Format == DXGI_FORMAT_R32_FLOAT || data.Format == DXGI_FORMAT_R16_UNORM)
                s1 |= D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE_COMPARISON;
        }
        if (optimal & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) {
            s1 |= D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_MULTISAMPLE_RENDERTARGET |
                  D3D12_FORMAT_SUPPORT1_MULTISAMPLE_RESOLVE;
            if (optimal & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT)
                s1 |= D3D12_FORMAT_SUPPORT1_BLENDABLE;
        }
        if (optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            s1 |= D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL;
        if (data.Format == DXGI_FORMAT_R8G8B8A8_UNORM || data.Format == DXGI_FORMAT_B8G8R8A8_UNORM ||
            data.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || data.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            s1 |= D3D12_FORMAT_SUPPORT1_DISPLAY;
        // Vulkan's storage-image bit stands for both directions, so typed load and typed store are
        // reported together.
        if (optimal & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) {
            s1 |= D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW;
            s2 |= D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE | D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD;
        }
        if (optimal & VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT)
            s2 |= D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_ADD | D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_BITWISE_OPS |
                  D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_EXCHANGE;
    }
    data.Support1 = static_cast<D3D12_FORMAT_SUPPORT1>(s1);
    data.Support2 = static_cast<D3D12_FORMAT_SUPPORT2>(s2);
    return S_OK;
}

// The data block is both input and output, and its layout depends on the feature. The size must
// therefore match the expected structure exactly before the cast; a caller with a larger or
// smaller one gets E_INVALIDARG.
HRESULT Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size)
{
    if (!data)
        return E_INVALIDARG;
    switch (feature) {
    case D3D12_FEATURE_FORMAT_SUPPORT:
        if (size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
            return E_INVALIDARG;
        return CheckFormatSupport(*static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data));
    case D3D12_FEATURE_ROOT_SIGNATURE: {
        if (size != sizeof(D3D12_FEATURE_DATA_ROOT_SIGNATURE))
            return E_INVALIDARG;
        auto* d = static_cast<D3D12_FEATURE_DATA_ROOT_SIGNATURE*>(data);
        // The caller passes the newest version it knows, and it is lowered to 1.1 if higher. A
        // request for 1.0 comes back as 1.0.
        if (d->HighestVersion > D3D_ROOT_SIGNATURE_VERSION_1_1)
            d->HighestVersion = D3D_ROOT_SIGNATURE_VERSION_1_1;
        return S_OK;
    }
    case D3D12_FEATURE_FEATURE_LEVELS: {
        if (size != sizeof(D3D12_FEATURE_DATA_FEATURE_LEVELS))
            return E_INVALIDARG;
        auto* d = static_cast<D3D12_FEATURE_DATA_FEATURE_LEVELS*>(data);
        // Finds the highest requested level not above 12_1. For 11_0, 12_0 and 12_2 the last is
        // passed over and the answer is 12_0. When none qualifies the value stays 0, which the
        // return statement turns into DXGI_ERROR_UNSUPPORTED.
        d->MaxSupportedFeatureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
        for (UINT i = 0; i < d->NumFeatureLevels; ++i)
            if (d->pFeatureLevelsRequested[i] <= D3D_FEATURE_LEVEL_12_1)
                d->MaxSupportedFeatureLevel = std::max(d->MaxSupportedFeatureLevel, d->pFeatureLevelsRequested[i]);
        return d->MaxSupportedFeatureLevel ? S_OK : DXGI_ERROR_UNSUPPORTED;
    }
    case D3D12_FEATURE_D3D12_OPTIONS: {
        if (size != sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS))
            return E_INVALIDARG;
        auto* d = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS*>(data);
        *d = {};
        // The structure was cleared just before, so each option not named here is reported as
        // unsupported.
        d->ResourceBindingTier = D3D12_RESOURCE_BINDING_TIER_2;
        d->TiledResourcesTier = D3D12_TILED_RESOURCES_TIER_NOT_SUPPORTED;
        // Tier 2 tells the application that buffers, textures and render targets may share one
        // heap.
        d->ResourceHeapTier = D3D12_RESOURCE_HEAP_TIER_2;
        d->TypedUAVLoadAdditionalFormats = TRUE;
        return S_OK;
    }
    case D3D12_FEATURE_FORMAT_INFO: {
        if (size != sizeof(D3D12_FEATURE_DATA_FORMAT_INFO))
            return E_INVALIDARG;
        auto* d = static_cast<D3D12_FEATURE_DATA_FORMAT_INFO*>(data);
        const FormatInfo& info = GetFormatInfo(d->Format);
        // A format with both depth and stencil, such as D24_UNORM_S8_UINT, has two planes; others
        // are reported with one.
        d->PlaneCount = info.depth && info.stencil ? 2 : 1;
        return S_OK;
    }
    // Applications probe for many features, and an error tells them that this one is unknown. The
    // data block is left untouched.
    default:
        return E_NOTIMPL;
    }
}

// Asks Vulkan for the needs of each description without creating a resource. Take two resources of
// 100 bytes, each aligned to 64 KB: the first ends at 100, the second starts at 65536 and ends at
// 65636, and the total rounds up to 131072 with an alignment of 65536. A count of 0 gives a size
// and alignment of 0.
D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo(UINT, UINT count, const D3D12_RESOURCE_DESC* descs)
{
    // Laid out one after the other, each at its own alignment, as D3D12 does.
    D3D12_RESOURCE_ALLOCATION_INFO total{0, 0};
    for (UINT i = 0; i < count; ++i) {
        const D3D12_RESOURCE_DESC& desc = descs[i];
        VkMemoryRequirements req{};
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
            // Vulkan does not allow a buffer of size 0, so an empty one is measured as a single
            // byte.
            info.size = std::max<UINT64>(desc.Width, 1);
            info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
            VkDeviceBufferMemoryRequirements query{VK_STRUCTURE_TYPE_DEVICE_BUFFER_MEMORY_REQUIREMENTS};
            query.pCreateInfo = &info;
            VkMemoryRequirements2 out{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
            vkGetDeviceBufferMemoryRequirements(device_, &query, &out);
            req = out.memoryRequirements;
        } else {
            VkImageCreateInfo info;
            std::vector<VkFormat> formats;
            std::string reason;
            if (!Resource::DescribeImage(this, desc, info, formats, reason)) {
                ReportError("GetResourceAllocationInfo: " + reason);
                // The D3D12 convention for an invalid description is a size of UINT64_MAX. One bad
                // entry fails the whole group.
                return {UINT64_MAX, 0};
            }
            VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
            list.viewFormatCount = static_cast<uint32_t>(formats.size());
            list.pViewFormats = formats.data();
            // The list is chained only when the image will be viewed in more than one format. It
            // points into formats, so both have to live until the query below is done.
            if (formats.size() > 1)
                info.pNext = &list;
            VkDeviceImageMemoryRequirements query{VK_STRUCTURE_TYPE_DEVICE_IMAGE_MEMORY_REQUIREMENTS};
            query.pCreateInfo = &info;
            VkMemoryRequirements2 out{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2};
            vkGetDeviceImageMemoryRequirements(device_, &query, &out);
            req = out.memoryRequirements;
        }
        // The largest of the driver's need, the caller's wish and D3D12's default 64 KB applies,
        // so the result is not below the placement alignment that applications expect.
        UINT64 alignment =
            std::max<UINT64>({req.alignment, desc.Alignment, D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT});
        // Rounds the running size up to the start of this resource, then adds its size. The
        // division works for any nonzero alignment, while a bit mask would need a power of two.
        total.SizeInBytes = (total.SizeInBytes + alignment - 1) / alignment * alignment + req.size;
        total.Alignment = std::max(total.Alignment, alignment);
    }
    // The test avoids dividing by zero when there were no descriptions.
    if (total.Alignment)
        total.SizeInBytes = (total.SizeInBytes + total.Alignment - 1) / total.Alignment * total.Alignment;
    return total;
}

void Device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count, UINT64 baseOffset,
                                   D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows, UINT64* rowSizes,
                                   UINT64* totalBytes)
{
    if (!desc)
        return;
    // A buffer has one subresource, so only the first entry of each array is filled. It is
    // described as a single row whose pitch is rounded up to 256: a width of 300 gives a row size
    // and total of 300 and a pitch of 512.
    if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        if (layouts && count) {
            layouts[0].Offset = baseOffset;
            layouts[0].Footprint = {DXGI_FORMAT_UNKNOWN, static_cast<UINT>(desc->Width), 1, 1,
                                    static_cast<UINT>((desc->Width + 255) & ~UINT64(255))};
        }
        if (numRows && count)
            numRows[0] = 1;
        if (rowSizes && count)
            rowSizes[0] = desc->Width;
        if (totalBytes)
            *totalBytes = desc->Width;
        return;
    }
    const FormatInfo& info = GetFormatInfo(desc->Format);
    // MipLevels of 0 means a full chain in D3D12. It must be resolved to the real number, because
    // it is the divisor that finds the mip of a subresource below.
    const uint32_t mips = desc->MipLevels ? desc->MipLevels : Resource::FullMipChain(*desc);
    const bool is3D = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // Without a block size no layout can be computed. The total is set to UINT64_MAX as the error
    // value, and the other arrays are not written.
    if (info.bytesPerBlock == 0) {
        ReportError(std::string("GetCopyableFootprints: unsupported format ") + FormatName(desc->Format));
        if (totalBytes)
            *totalBytes = UINT64_MAX;
        return;
    }
    // Both are relative to baseOffset, which is added to the reported layouts but not to
    // totalBytes. The 512-byte alignment below is applied to the relative offset, so it holds for
    // the final one when baseOffset is itself a multiple of 512.
    UINT64 offset = 0, total = 0;
    for (UINT i = 0; i < count; ++i) {
        const UINT sub = first + i;
        // Subresources count through the mips of one array slice before the next. With 10 mips,
        // subresource 23 is mip 3 of slice 2, and its slice does not matter for the size.
        const UINT mip = sub % mips;
        const UINT width = std::max<UINT>(1, static_cast<UINT>(desc->Width >> mip));
        const UINT height =
            desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D ? 1 : std::max<UINT>(1, desc->Height >> mip);
        // Only volume textures shrink in depth from mip to mip. The slices of an array are
        // subresources of their own, so each has depth 1.
        const UINT depth = is3D ? std::max<UINT>(1, desc->DepthOrArraySize >> mip) : 1;
        const UINT block = info.blockSize;
        // Sizes are counted in blocks, rounded up. A 256x256 BC1 mip has 64 blocks of 8 bytes per
        // row, so the row size and pitch are 512 and there are 64 rows. Its 64x64 mip has 16
        // blocks per row, 128 bytes, with the pitch raised to 256. For an uncompressed format a
        // block is one texel.
        const UINT blocksWide = (width + block - 1) / block;
        const UINT rows = (height + block - 1) / block;
        const UINT64 rowSize = UINT64(blocksWide) * info.bytesPerBlock;
        const UINT64 pitch =
            (rowSize + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) & ~UINT64(D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1);
        offset =
            (offset + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) & ~UINT64(D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1);
        if (layouts) {
            layouts[i].Offset = baseOffset + offset;
            layouts[i].Footprint.Format = desc->Format;
            // Reported in texels but rounded up to whole blocks, so a 1x1 mip of a BC texture has
            // a 4x4 footprint.
            layouts[i].Footprint.Width = blocksWide * block;
            layouts[i].Footprint.Height = rows * block;
            layouts[i].Footprint.Depth = depth;
            layouts[i].Footprint.RowPitch = static_cast<UINT>(pitch);
        }
        if (numRows)
            numRows[i] = rows;
        if (rowSizes)
            rowSizes[i] = rowSize;
        // The last row of the last slice needs no padding.
        const UINT64 size = pitch * (UINT64(rows) * depth - 1) + rowSize;
        // The total ends with the last subresource's data and leaves out the alignment gap that a
        // following one would get. A row size of 400 with a pitch of 512 and 10 rows takes 512 * 9
        // + 400 = 5008 bytes; the next subresource starts at 5120.
        total = offset + size;
        offset += size;
    }
    if (totalBytes)
        *totalBytes = total;
}

LUID Device::GetAdapterLuid()
{
    // A fixed value, the same for each device whichever physical device it runs on, so it cannot
    // be used to tell adapters apart.
    return LUID{1, 0};
}

D3D12_HEAP_PROPERTIES Device::GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE type)
{
    D3D12_HEAP_PROPERTIES p{};
    p.Type = D3D12_HEAP_TYPE_CUSTOM;
    // Default heaps are reported as out of the CPU's reach. The other types, upload and readback
    // among them, are both described as write-back memory.
    p.CPUPageProperty =
        type == D3D12_HEAP_TYPE_DEFAULT ? D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE : D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
    p.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
    // Bit 0 stands for the first and only GPU node.
    p.CreationNodeMask = p.VisibleNodeMask = 1;
    return p;
}

// --- never called by the engine ------------------------------------------------------

HRESULT Device::CreateReservedResource(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*,
                                       REFIID, void**)
{
    // Fits CheckFeatureSupport, which reports tiled resources as not supported. The stubs below
    // have to exist because the device answers for the interfaces up to ID3D12Device5; like this
    // one, they mostly return E_NOTIMPL without writing to their out parameters.
    return E_NOTIMPL;
}
HRESULT Device::CreateSharedHandle(ID3D12DeviceChild*, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR, HANDLE*)
{
    return E_NOTIMPL;
}
HRESULT Device::OpenSharedHandle(HANDLE, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::OpenSharedHandleByName(LPCWSTR, DWORD, HANDLE*)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateQueryHeap(const D3D12_QUERY_HEAP_DESC*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC*, ID3D12RootSignature*, REFIID, void**)
{
    return E_NOTIMPL;
}
// Has no result to fail with, and leaves the caller's output variables as they were.
void Device::GetResourceTiling(ID3D12Resource*, UINT*, D3D12_PACKED_MIP_INFO*, D3D12_TILE_SHAPE*, UINT*, UINT,
                               D3D12_SUBRESOURCE_TILING*)
{}
HRESULT Device::CreatePipelineLibrary(const void*, SIZE_T, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::SetEventOnMultipleFenceCompletion(ID3D12Fence* const*, const UINT64*, UINT,
                                                  D3D12_MULTIPLE_FENCE_WAIT_FLAGS, HANDLE)
{
    return E_NOTIMPL;
}
HRESULT Device::SetResidencyPriority(UINT, ID3D12Pageable* const*, const D3D12_RESIDENCY_PRIORITY*)
{
    // A priority is only a hint, so ignoring it can be reported as success.
    return S_OK;
}
HRESULT Device::CreatePipelineState(const D3D12_PIPELINE_STATE_STREAM_DESC*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::OpenExistingHeapFromAddress(const void*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::OpenExistingHeapFromFileMapping(HANDLE, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::EnqueueMakeResident(D3D12_RESIDENCY_FLAGS, UINT, ID3D12Pageable* const*, ID3D12Fence*, UINT64)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateCommandList1(UINT, D3D12_COMMAND_LIST_TYPE, D3D12_COMMAND_LIST_FLAGS, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateProtectedResourceSession(const D3D12_PROTECTED_RESOURCE_SESSION_DESC*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateCommittedResource1(const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS, const D3D12_RESOURCE_DESC*,
                                         D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*,
                                         ID3D12ProtectedResourceSession*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateHeap1(const D3D12_HEAP_DESC*, ID3D12ProtectedResourceSession*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateReservedResource1(const D3D12_RESOURCE_DESC*, D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*,
                                        ID3D12ProtectedResourceSession*, REFIID, void**)
{
    return E_NOTIMPL;
}
D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo1(UINT mask, UINT count,
                                                                  const D3D12_RESOURCE_DESC* descs,
                                                                  D3D12_RESOURCE_ALLOCATION_INFO1*)
{
    // Gives the combined size and alignment only. The per-resource array of the newer method is
    // ignored and stays unwritten.
    return GetResourceAllocationInfo(mask, count, descs);
}
HRESULT Device::CreateLifetimeTracker(ID3D12LifetimeOwner*, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::EnumerateMetaCommands(UINT*, D3D12_META_COMMAND_DESC*)
{
    return E_NOTIMPL;
}
HRESULT Device::EnumerateMetaCommandParameters(REFGUID, D3D12_META_COMMAND_PARAMETER_STAGE, UINT*, UINT*,
                                               D3D12_META_COMMAND_PARAMETER_DESC*)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateMetaCommand(REFGUID, UINT, const void*, SIZE_T, REFIID, void**)
{
    return E_NOTIMPL;
}
HRESULT Device::CreateStateObject(const D3D12_STATE_OBJECT_DESC*, REFIID, void**)
{
    return E_NOTIMPL;
}
// Leaves the output structure untouched, so a caller sees whatever it put there.
void Device::GetRaytracingAccelerationStructurePrebuildInfo(const D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS*,
                                                            D3D12_RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO*)
{}
D3D12_DRIVER_MATCHING_IDENTIFIER_STATUS
Device::CheckDriverMatchingIdentifier(D3D12_SERIALIZED_DATA_TYPE,
                                      const D3D12_SERIALIZED_DATA_DRIVER_MATCHING_IDENTIFIER*)
{
    // Tells the application that serialized data was not made for this device, so that it builds
    // the data anew.
    return D3D12_DRIVER_MATCHING_IDENTIFIER_UNRECOGNIZED;
}

} // namespace standin::d3d12

// --- D3D12CreateDevice -------------------------------------------------------------------

HRESULT WINAPI D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID riid, void** device)
{
    using namespace standin::d3d12;
    // 12_1 is the highest level offered here, the same limit that CheckFeatureSupport applies.
    if (minimumLevel > D3D_FEATURE_LEVEL_12_1)
        return E_INVALIDARG;
    VkInstance instance = standin::AcquireVulkanInstance();
    if (!instance)
        return E_FAIL;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    if (adapter) {
        // The Vulkan handle is reached through an interface of the runtime's own, found with
        // dynamic_cast and not by QueryInterface. An adapter object without it is refused, as
        // there would be no physical device to use.
        auto* vulkanAdapter = dynamic_cast<standin::IVulkanAdapter*>(adapter);
        if (!vulkanAdapter) {
            ReportError("D3D12CreateDevice: the adapter is not one of DXGI's adapters");
            return E_INVALIDARG;
        }
        physical = vulkanAdapter->GetVkPhysicalDevice();
    } else {
        // Without an adapter the first physical device is taken. The count goes in as 1, so a
        // machine with three devices returns VK_INCOMPLETE with one handle filled, which is why
        // that result is accepted below. No device at all leaves the count at 0.
        uint32_t count = 1;
        VkResult r = vkEnumeratePhysicalDevices(instance, &count, &physical);
        if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || count == 0)
            return E_FAIL;
    }
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    // Checked here as well as in Initialize, so that the capability test below can answer without
    // creating a device.
    if (props.apiVersion < VK_API_VERSION_1_3)
        return E_FAIL;
    if (!device)
        return S_FALSE; // capability test only
    Device* created = nullptr;
    HRESULT hr = Device::Create(physical, &created);
    if (FAILED(hr))
        return hr;
    // On success the caller's reference comes from QueryInterface, and Release drops the one from
    // creation. If riid is not supported, Release destroys the whole device again and the error is
    // returned.
    hr = created->QueryInterface(riid, device);
    created->Release();
    return hr;
}
