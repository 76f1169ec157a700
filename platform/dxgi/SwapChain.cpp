/*
 * Presents D3D12 back buffers in an SDL window through Vulkan, or runs offscreen when there is no
 * usable surface. Create validates the description and Initialise builds buffers, per-frame fences
 * and a completion thread. Each Present then reuses a frame slot, acquires a window image, blits
 * the current back buffer into it, submits on the program's queue and presents. The completion
 * thread waits for the fences in order, which lets slots be reused and feeds the frame-latency
 * semaphore. presentMutex_ covers buffers and description, completionMutex_ the present counters
 * and latency; where both are needed, presentMutex_ is taken first.
 */
#include <windows.h>

#include "platform/dxgi/SwapChain.h"

#include "platform/dxgi/Factory.h"
#include "platform/dxgi/XlibSurface.h"
#include <Win32Bridge.h>
#include <dxguids/dxguids.h> // __uuidof of the D3D12 interfaces (after d3d12.h)

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace standin::dxgi {

namespace {

// Upper bound that SetMaximumFrameLatency accepts; its error text spells out the same 16, so
// change both together.
constexpr UINT kMaxLatency = 16;

// The older blit-model effects, DISCARD and SEQUENTIAL, give false here and are therefore refused
// by ValidateDesc.
bool IsFlipModel(DXGI_SWAP_EFFECT effect)
{
    return effect == DXGI_SWAP_EFFECT_FLIP_DISCARD || effect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
}

// Formats a flip-model swap chain accepts for its buffers.
bool IsBackBufferFormat(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return true;
    default:
        return false;
    }
}

// Logs the reason and yields the error code in one go, so that a failed check can be written as a
// single return statement. It frees nothing: callers holding references must release them first.
HRESULT Reject(const char* call, const std::string& why)
{
    std::fprintf(stderr, "DXGI: %s: %s\n", call, why.c_str());
    return DXGI_ERROR_INVALID_CALL;
}

// Shared by Create and ResizeBuffers, and stops at the first rule that is broken. Width and Height
// are not examined, so both callers must have replaced zero sizes before they get here.
HRESULT ValidateDesc(const char* call, const DXGI_SWAP_CHAIN_DESC1& desc)
{
    if (!IsFlipModel(desc.SwapEffect))
        return Reject(call, "SwapEffect " + std::to_string(desc.SwapEffect) +
                                " is not a flip model (FLIP_DISCARD or FLIP_SEQUENTIAL)");
    // The lower bound also matters to the frame slots: frames_ takes its size from BufferCount and
    // is used as a divisor in ReuseFrame.
    if (desc.BufferCount < 2 || desc.BufferCount > DXGI_MAX_SWAP_CHAIN_BUFFERS)
        return Reject(call, "BufferCount " + std::to_string(desc.BufferCount) + " is not within 2..16");
    if (desc.SampleDesc.Count != 1 || desc.SampleDesc.Quality != 0)
        return Reject(call, "flip-model buffers cannot be multisampled (SampleDesc must be {1, 0})");
    // Two conditions: the format must be one a flip-model chain may use, and the runtime must have
    // a Vulkan equivalent, because RecreateVulkanSwapchain looks for that equivalent among the
    // surface formats.
    if (!IsBackBufferFormat(desc.Format) || ToVkFormat(desc.Format) == VK_FORMAT_UNDEFINED)
        return Reject(call, "Format " + std::to_string(desc.Format) + " is not a back-buffer format");
    if (desc.Stereo)
        return Reject(call, "stereo swap chains are not supported");
    if (desc.Flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)
        return Reject(call, "DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING: tearing is not supported "
                            "(CheckFeatureSupport answers FALSE)");
    return S_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

HRESULT SwapChain::Create(Factory* factory, IUnknown* queue, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1& desc,
                          IDXGISwapChain1** swapChain)
{
    // Everything is checked before the object is built, and *swapChain is written only on success.
    // The local device reference has to be released on each exit once it has been obtained.
    constexpr const char* call = "CreateSwapChainForHwnd";
    QueueAccess access;
    if (!GetQueueAccess(queue, access))
        return Reject(call, "the device argument is not a command queue of the Direct3D 12 runtime");
    // This typed reference is needed just long enough to ask for the device; the swap chain itself
    // keeps the queue as an IUnknown with its own reference.
    ID3D12CommandQueue* commandQueue = nullptr;
    if (FAILED(queue->QueryInterface(IID_PPV_ARGS(&commandQueue))))
        return Reject(call, "the device argument is not an ID3D12CommandQueue");
    ID3D12Device* device = nullptr;
    const HRESULT deviceResult = commandQueue->GetDevice(IID_PPV_ARGS(&device));
    commandQueue->Release();
    if (FAILED(deviceResult))
        return Reject(call, "the command queue has no device");

    // Work on a copy, since zero sizes are filled in here and the caller's description is const.
    DXGI_SWAP_CHAIN_DESC1 resolved = desc;
    // A zero dimension means "take it from the window", each one separately: Width 0 and Height
    // 720 on an 800x600 client area gives 800x720. The result is at least 1, so a window with an
    // empty client area still gets a valid texture size.
    if (hwnd != 0 && (resolved.Width == 0 || resolved.Height == 0)) {
        RECT client{};
        if (!GetClientRect(hwnd, &client)) {
            device->Release();
            return Reject(call, "window handle " + std::to_string(hwnd) + " is not a window");
        }
        if (resolved.Width == 0)
            resolved.Width = static_cast<UINT>(std::max(1, client.right - client.left));
        if (resolved.Height == 0)
            resolved.Height = static_cast<UINT>(std::max(1, client.bottom - client.top));
    }
    // Can only be true without a window, as the block above leaves both sizes at 1 or more.
    if (resolved.Width == 0 || resolved.Height == 0) {
        device->Release();
        return Reject(call, "an offscreen swap chain needs Width and Height");
    }
    if (HRESULT hr = ValidateDesc(call, resolved); FAILED(hr)) {
        device->Release();
        return hr;
    }

    // The object starts with a reference count of 1, which passes to the caller on success.
    auto* object = new SwapChain(factory, queue, access, hwnd, resolved);
    const HRESULT hr = object->Initialise(device);
    // Initialise has taken its own reference by now, so the local one goes whether or not it
    // succeeded.
    device->Release();
    if (FAILED(hr)) {
        // Drops the count from 1 to 0 and runs the destructor, which copes with a half-initialised
        // object by testing each item before freeing it.
        object->Release();
        return hr;
    }
    *swapChain = object;
    return S_OK;
}

// Takes the references that cannot fail. The destructor therefore releases factory_ and queue_
// without a test, whereas the things acquired in Initialise are tested first.
SwapChain::SwapChain(Factory* factory, IUnknown* queue, const QueueAccess& access, HWND hwnd,
                     const DXGI_SWAP_CHAIN_DESC1& desc)
    : DxgiObject("IDXGISwapChain")
    , factory_(factory)
    , queue_(queue)
    , access_(access)
    , hwnd_(hwnd)
    , desc_(desc)
{
    factory_->AddRef();
    queue_->AddRef();
}

// Does the part of construction that can fail. It may return at any step without cleaning up,
// because Create then releases the object and the destructor frees whatever exists.
HRESULT SwapChain::Initialise(ID3D12Device* device)
{
    device_ = device;
    device_->AddRef();

    if (hwnd_ != 0) {
        window_ = Win32_GetSDLWindow(hwnd_);
        if (!window_ || !Win32_RetainWindow(hwnd_))
            return Reject("CreateSwapChainForHwnd", "window handle " + std::to_string(hwnd_) + " is not a window");
        // Set only after the retain succeeded, so the destructor gives back exactly what was
        // taken.
        windowRetained_ = true;
    }

    if (HRESULT hr = CreateBackBuffers(); FAILED(hr))
        return hr;

    VkCommandPoolCreateInfo poolInfo{};

    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // ReuseFrame resets command buffers one at a time, which Vulkan permits only for pools created
    // with this flag.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = access_.queueFamily;
    if (vkCreateCommandPool(access_.device, &poolInfo, nullptr, &commandPool_) != VK_SUCCESS)
        return E_OUTOFMEMORY;
    // One slot per back buffer. ResizeBuffers refuses to change the count, so the two numbers stay
    // equal for the life of the object.
    frames_.resize(desc_.BufferCount);
    for (Frame& frame : frames_) {
        VkCommandBufferAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocInfo.commandPool = commandPool_;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        // Both fences start unsignalled. They are nevertheless reset before each use, so first use
        // and reuse follow the same path.
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (vkAllocateCommandBuffers(access_.device, &allocInfo, &frame.commands) != VK_SUCCESS ||
            vkCreateFence(access_.device, &fenceInfo, nullptr, &frame.done) != VK_SUCCESS ||
            vkCreateFence(access_.device, &fenceInfo, nullptr, &frame.imageAcquired) != VK_SUCCESS)
            return E_OUTOFMEMORY;
    }

    if (window_)
        CreateSurface();

    // The semaphore starts with maxLatency_ units. A program takes one by waiting before a frame,
    // and CompletionLoop returns one when a present has finished, which bounds the frames in
    // flight.
    if (desc_.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) {
        latencySemaphore_ = CreateSemaphoreW(nullptr, static_cast<LONG>(maxLatency_), INT32_MAX, nullptr);
        if (!latencySemaphore_)
            return E_OUTOFMEMORY;
    }
    // Started last, after every step that can fail, so a failed Initialise leaves no thread to
    // stop. The thread also reads latencySemaphore_ without a lock, which relies on the handle
    // being set before this point.
    completionThread_ = std::thread([this] { CompletionLoop(); });
    return S_OK;
}

// Tears down in dependency order: the thread first, then queue work, the Vulkan swapchain before
// its surface, the per-frame objects, the buffers, and finally the references and the window.
SwapChain::~SwapChain()
{
    // Joinable only if Initialise ran to its end. Issued presents are drained before the stop is
    // requested.
    if (completionThread_.joinable()) {
        WaitForPresentsUpTo(presentsIssued_);
        {
            // Setting the flag under the mutex keeps the thread from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard lock(completionMutex_);
            stopping_ = true;
        }
        completionChanged_.notify_all();
        completionThread_.join();
    }
    // Nothing of ours may still be in use by the queue when it goes.
    WaitQueueIdle();
    DestroyVulkanSwapchain();
    if (surface_)
        vkDestroySurfaceKHR(AcquireVulkanInstance(), surface_, nullptr);
    // The tests matter when Initialise stopped part way through the slots. Command buffers need no
    // freeing of their own, as destroying the pool frees them.
    for (Frame& frame : frames_) {
        if (frame.done)
            vkDestroyFence(access_.device, frame.done, nullptr);
        if (frame.imageAcquired)
            vkDestroyFence(access_.device, frame.imageAcquired, nullptr);
    }
    if (commandPool_)
        vkDestroyCommandPool(access_.device, commandPool_, nullptr);
    ReleaseBackBuffers();
    // The completion thread releases this semaphore, so it may be closed only after the join
    // above.
    if (latencySemaphore_)
        CloseHandle(latencySemaphore_);
    if (device_)
        device_->Release();
    queue_->Release();
    factory_->Release();
    // The window (and with it the surface's X window) may go only now.
    if (windowRetained_)
        Win32_ReleaseWindow(hwnd_);
}

// Builds the buffers from desc_, for Initialise and again for ResizeBuffers, which must empty
// backBuffers_ first because new buffers are appended. After a failure those already made stay in
// the list and are freed with it.
HRESULT SwapChain::CreateBackBuffers()
{
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = desc_.Width;
    desc.Height = desc_.Height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = desc_.Format;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // Unordered access is passed on only when the swap chain was created with that usage;
    // render-target use is allowed in any case.
    if (desc_.BufferUsage & DXGI_USAGE_UNORDERED_ACCESS)
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;

    for (UINT i = 0; i < desc_.BufferCount; ++i) {
        ID3D12Resource* buffer = nullptr;
        const HRESULT hr = device_->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_PRESENT, nullptr, IID_PPV_ARGS(&buffer));
        if (FAILED(hr)) {
            std::fprintf(stderr, "DXGI: could not create back buffer %u (%ux%u): 0x%08X\n", i, desc_.Width,
                         desc_.Height, static_cast<unsigned>(hr));
            return hr;
        }
        const std::wstring name = L"DXGI back buffer " + std::to_wstring(i);
        buffer->SetName(name.c_str());
        // The list now owns the one reference that creation returned. ResizeBuffers depends on
        // this being the only reference the swap chain holds per buffer.
        backBuffers_.push_back(buffer);
    }
    return S_OK;
}

void SwapChain::ReleaseBackBuffers()
{
    for (ID3D12Resource* buffer : backBuffers_)
        buffer->Release();
    backBuffers_.clear();
}

// The SDL window's Vulkan surface. Windows made without SDL_WINDOW_VULKAN get
// theirs directly from their X11 window. Failure leaves the swap chain offscreen.
void SwapChain::CreateSurface()
{
    VkInstance instance = AcquireVulkanInstance();
    if (!SDL_Vulkan_CreateSurface(window_, instance, &surface_)) {
        surface_ = CreateXlibSurface(instance, window_);
    }
    if (!surface_) {
        std::fprintf(stderr, "DXGI: no Vulkan surface for window %d (%s); presenting offscreen\n", hwnd_,
                     SDL_GetError());
        return;
    }
    // A surface is of use only if the queue's own family can present to it. If not, it is
    // destroyed and surface_ cleared, since a null surface_ is what marks the chain as offscreen
    // for AcquireWindowImage.
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(access_.physicalDevice, access_.queueFamily, surface_, &supported);
    if (!supported) {
        std::fprintf(stderr, "DXGI: the queue cannot present to window %d; presenting offscreen\n", hwnd_);
        vkDestroySurfaceKHR(instance, surface_, nullptr);
        surface_ = VK_NULL_HANDLE;
    }
}

// (Re)creates the Vulkan swapchain at the window's current size. Returns false
// when there is nothing to present to now (minimised window, lost surface).
bool SwapChain::RecreateVulkanSwapchain()
{
    // The early returns down to the usage check leave the existing swapchain and its stale flag
    // untouched; only after them is anything replaced.
    if (!surface_)
        return false;
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(access_.physicalDevice, surface_, &caps) != VK_SUCCESS)
        return false;

    VkExtent2D extent = caps.currentExtent;
    // A width of UINT32_MAX is Vulkan's way of saying that the swapchain decides the surface size.
    // The window size is then used, clamped to the limits: 5000 wide with a maximum of 4096 gives
    // 4096.
    if (extent.width == UINT32_MAX) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        extent = {
            std::clamp(static_cast<uint32_t>(std::max(w, 0)), caps.minImageExtent.width, caps.maxImageExtent.width),
            std::clamp(static_cast<uint32_t>(std::max(h, 0)), caps.minImageExtent.height, caps.maxImageExtent.height)};
    }
    if (extent.width == 0 || extent.height == 0)
        return false;

    // The usual Vulkan two-step query: the first call gives the count, the second fills the array.
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(access_.physicalDevice, surface_, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(access_.physicalDevice, surface_, &formatCount, formats.data());
    if (formats.empty())
        return false;
    // The back buffer's bytes go to the display as they are: prefer its own
    // format, then plain 8-bit UNORM ones (no sRGB re-encoding on the way).
    VkSurfaceFormatKHR chosen = formats[0];
    // Takes the first wanted format offered with the sRGB non-linear colour space; if none
    // matches, formats[0] stands. A differing format still works because RecordBlit uses a blit,
    // which converts: an R10G10B10A2 back buffer can be shown on a B8G8R8A8 surface.
    for (VkFormat wanted : {ToVkFormat(desc_.Format), VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
        auto it = std::find_if(formats.begin(), formats.end(), [&](const VkSurfaceFormatKHR& f) {
            return f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        });
        if (it != formats.end()) {
            chosen = *it;
            break;
        }
    }
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
        std::fprintf(stderr, "DXGI: the window surface cannot be a copy destination; presenting offscreen\n");
        return false;
    }

    // Asks for one image more than the minimum and at least three, then respects the maximum,
    // where 0 means no limit. A minimum of 2 gives 3; a minimum of 3 with a maximum of 3 gives 4,
    // cut back to 3.
    uint32_t imageCount = std::max(caps.minImageCount + 1, 3u);
    if (caps.maxImageCount != 0)
        imageCount = std::min(imageCount, caps.maxImageCount);
    // Opaque if the surface offers it, otherwise the lowest mode it does offer: x & -x keeps just
    // the lowest set bit, so 1100 in binary becomes 0100. Vulkan wants exactly one bit here.
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & alpha))
        alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);

    // The old swapchain's images may still be in a queued present or copy.
    WaitQueueIdle();

    VkSwapchainCreateInfoKHR info{};

    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface_;
    info.minImageCount = imageCount;
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Transfer destination is the sole usage needed, because the images are written by the blit
    // and not rendered to.
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR; // always available; Present waits for the display
    info.clipped = VK_TRUE;
    // Passing the old swapchain lets the driver reuse its resources. Vulkan retires it even if the
    // creation fails, which is why it is destroyed below before the result is looked at.
    info.oldSwapchain = swapchain_;
    // Kept in a local at first, as DestroyVulkanSwapchain works on swapchain_ and sets it to null.
    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(access_.device, &info, nullptr, &created);
    DestroyVulkanSwapchain();
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "DXGI: vkCreateSwapchainKHR failed (%d)\n", static_cast<int>(result));
        return false;
    }
    swapchain_ = created;
    swapchainFormat_ = chosen.format;
    swapchainExtent_ = extent;
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(access_.device, swapchain_, &count, nullptr);
    swapchainImages_.resize(count);
    vkGetSwapchainImagesKHR(access_.device, swapchain_, &count, swapchainImages_.data());
    swapchainStale_ = false;
    return true;
}

// The image handles belong to the swapchain and go with it, so the list is merely cleared. Callers
// must first make sure that the queue no longer uses the images. Calling it with no swapchain does
// nothing.
void SwapChain::DestroyVulkanSwapchain()
{
    swapchainImages_.clear();
    if (swapchain_)
        vkDestroySwapchainKHR(access_.device, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

// Vulkan requires that no other thread uses the queue during vkQueueWaitIdle, hence the queue
// lock. The lambda captures nothing, so that it converts to a plain function pointer, and gets the
// queue through the context argument.
void SwapChain::WaitQueueIdle()
{
    WithQueueLock(
        queue_, [](void* context) { vkQueueWaitIdle(static_cast<QueueAccess*>(context)->queue); }, &access_);
}

// ---------------------------------------------------------------------------
// Present

void SwapChain::RecordBlit(VkCommandBuffer commands, VkImage target)
{
    // Present advances currentBuffer_ only after submission, so this is still the buffer the
    // program has just drawn.
    VkImage source = GetVkImage(backBuffers_[currentBuffer_]);

    // Everything the program did to the back buffer before, then the
    // swapchain image into a copy destination.
    VkMemoryBarrier rendered{};
    // A global memory barrier suffices for the source: the back buffer stays in the GENERAL
    // layout, so it needs its writes made visible but no layout change.
    rendered.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    rendered.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    rendered.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkImageMemoryBarrier toCopy{};
    toCopy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // Nothing from the image's earlier contents is kept: the UNDEFINED old layout allows them to
    // be discarded, which is fine because the blit covers the entire image.
    toCopy.srcAccessMask = 0;
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toCopy.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toCopy.srcQueueFamilyIndex = toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toCopy.image = target;
    toCopy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &rendered,
                         0, nullptr, 1, &toCopy);

    // DXGI_SCALING_STRETCH: the buffer fills the window whatever its size.
    VkImageBlit region{};
    // Offsets [0] stay zero from the initialisation above, so both regions run from the origin to
    // the full size. A 1280x720 buffer on a 1920x1080 window is enlarged 1.5 times.
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[1] = {static_cast<int32_t>(desc_.Width), static_cast<int32_t>(desc_.Height), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffsets[1] = {static_cast<int32_t>(swapchainExtent_.width), static_cast<int32_t>(swapchainExtent_.height),
                            1};
    // At equal size each texel maps onto exactly one other, so nearest filtering gives an
    // unsmoothed copy; linear filtering is for real scaling.
    const bool sameSize = swapchainExtent_.width == desc_.Width && swapchainExtent_.height == desc_.Height;
    vkCmdBlitImage(commands, source, VK_IMAGE_LAYOUT_GENERAL, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                   sameSize ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);

    // Hand the image to the presentation engine; later work on the back
    // buffer waits for the copy to have read it.
    VkImageMemoryBarrier toPresent = toCopy;
    // The reverse step: the blit's writes are made available, while the destination access is 0
    // because the presentation engine takes care of its own visibility.
    toPresent.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toPresent.dstAccessMask = 0;
    toPresent.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toPresent.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toPresent);
}

// Shows the current back buffer and moves on to the next. Failure to reach the window is not
// reported to the caller: the frame is submitted and counted as an offscreen one and the result is
// still S_OK.
HRESULT STDMETHODCALLTYPE SwapChain::Present(UINT syncInterval, UINT flags)
{
    // The interval is checked for range but not used further. On a window the pace comes from the
    // FIFO present mode, so 0 and 4 behave alike.
    if (syncInterval > 4)
        return Reject("Present", "SyncInterval " + std::to_string(syncInterval) + " is above 4");
    if (flags & DXGI_PRESENT_ALLOW_TEARING)
        return Reject("Present", "DXGI_PRESENT_ALLOW_TEARING needs a swap chain created with ALLOW_TEARING");
    // A test present ends here, before any frame number, slot or buffer index has changed.
    if (flags & DXGI_PRESENT_TEST)
        return S_OK;

    // Held through the waits below as well, so methods such as GetBuffer and
    // GetCurrentBackBufferIndex block until a running present is over.
    std::lock_guard lock(presentMutex_);
    const uint64_t number = presentsIssued_ + 1;
    // Must come before anything touches the frame, since it may have to wait for the slot's
    // previous present.
    Frame& frame = ReuseFrame(number);
    uint32_t imageIndex = 0;
    const bool toWindow = AcquireWindowImage(frame, imageIndex);

    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(frame.commands, &begin);
    // Offscreen nothing is recorded, and the empty command buffer is submitted for the sake of its
    // fence.
    if (toWindow)
        RecordBlit(frame.commands, swapchainImages_[imageIndex]);
    vkEndCommandBuffer(frame.commands);

    // Offscreen the fence still marks when the frame's work is done.
    SubmitAfterQueueWork(queue_, frame.commands, {}, {}, frame.done);
    // vkQueuePresentKHR is called without a wait semaphore, so the blit has to be finished before
    // the image is handed over.
    if (toWindow) {
        vkWaitForFences(access_.device, 1, &frame.done, VK_TRUE, UINT64_MAX);
        PresentImage(imageIndex);
    }

    {
        // The entry is queued only after the submission, so the completion thread waits on fences
        // that really are pending. The number is published under the same lock for those who wait
        // on it.
        std::lock_guard completionLock(completionMutex_);
        presentsIssued_ = number;
        inFlight_.emplace_back(number, frame.done);
    }
    completionChanged_.notify_all();
    // Wraps around: with 3 buffers the index runs 0, 1, 2, 0.
    currentBuffer_ = (currentBuffer_ + 1) % desc_.BufferCount;
    ++presentCount_;
    return S_OK;
}

// Gives the frame slot for a present, ready for recording. With 3 slots, present 4 maps to slot 4
// % 3 = 1, last used by present 1, so it first waits until present 1 has completed. Up to present
// 3 the slots are unused and there is no wait.
SwapChain::Frame& SwapChain::ReuseFrame(uint64_t number)
{
    // The frame slot was last used frames_.size() presents ago.
    if (number > frames_.size())
        WaitForPresentsUpTo(number - frames_.size());
    Frame& frame = frames_[number % frames_.size()];
    // Resetting is allowed because the wait has ended: presentsCompleted_ moves on only after the
    // completion thread has finished with this fence.
    vkResetFences(access_.device, 1, &frame.done);
    vkResetCommandBuffer(frame.commands, 0);
    return frame;
}

// Acquires the next image of the window's swapchain, rebuilding the swapchain when it is
// missing, stale or out of date; false when there is no window image to present to.
bool SwapChain::AcquireWindowImage(Frame& frame, uint32_t& imageIndex)
{
    if (!surface_)
        return false;
    // The result is not needed here; the test of swapchain_ below tells whether there is something
    // to acquire from.
    if (!swapchain_ || swapchainStale_)
        RecreateVulkanSwapchain();
    if (!swapchain_)
        return false;
    // Acquire, copy and present are ordered with fences waited on here rather than with
    // binary semaphores: the software rasteriser's window system path reads the image on the
    // CPU during present anyway, and mixing binary semaphores into the runtime's
    // timeline-semaphore submissions has been seen to stall its queue under heavy load.
    auto acquire = [&] {
        // Vulkan needs an unsignalled fence for each acquire, and the lambda can run twice for one
        // frame.
        vkResetFences(access_.device, 1, &frame.imageAcquired);
        VkResult result = vkAcquireNextImageKHR(access_.device, swapchain_, UINT64_MAX, VK_NULL_HANDLE,
                                                frame.imageAcquired, &imageIndex);
        // The fence is signalled only if an image was acquired. Waiting after an error, with no
        // timeout, would block for good.
        if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
            vkWaitForFences(access_.device, 1, &frame.imageAcquired, VK_TRUE, UINT64_MAX);
        return result;
    };
    VkResult acquired = acquire();
    // One rebuild and one retry per present. If the window has changed yet again, the result below
    // is false and this frame does not reach it.
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR && RecreateVulkanSwapchain())
        acquired = acquire();
    // A suboptimal image can still be shown, so it is used now and the rebuild is left to the next
    // present.
    if (acquired == VK_SUBOPTIMAL_KHR)
        swapchainStale_ = true;
    return acquired == VK_SUCCESS || acquired == VK_SUBOPTIMAL_KHR;
}

// Queues the copied image for the window. A stale swapchain is rebuilt at the next present;
// a lost surface turns the swap chain offscreen for good.
void SwapChain::PresentImage(uint32_t imageIndex)
{
    // Bundles the arguments and the result, because WithQueueLock passes just one untyped pointer
    // to its callback.
    struct PresentCall {
        VkQueue queue;
        VkPresentInfoKHR info;
        VkResult result;
    } call{access_.queue, {}, VK_SUCCESS};
    call.info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    call.info.swapchainCount = 1;
    call.info.pSwapchains = &swapchain_;
    call.info.pImageIndices = &imageIndex;
    WithQueueLock(
        queue_,
        [](void* context) {
            auto* c = static_cast<PresentCall*>(context);
            c->result = vkQueuePresentKHR(c->queue, &c->info);
        },
        &call);
    if (call.result == VK_ERROR_OUT_OF_DATE_KHR || call.result == VK_SUBOPTIMAL_KHR) {
        swapchainStale_ = true;
    } else if (call.result == VK_ERROR_SURFACE_LOST_KHR) {
        std::fprintf(stderr, "DXGI: the window surface was lost; presenting offscreen\n");
        // The queue must be idle before the swapchain goes, and Vulkan requires the swapchain to
        // go before its surface. With surface_ null, AcquireWindowImage returns false from then
        // on.
        WaitQueueIdle();
        DestroyVulkanSwapchain();
        vkDestroySurfaceKHR(AcquireVulkanInstance(), surface_, nullptr);
        surface_ = VK_NULL_HANDLE;
    }
}

// The dirty rectangles and scroll data are optional hints and are ignored: the whole buffer is
// blitted on each present.
HRESULT STDMETHODCALLTYPE SwapChain::Present1(UINT syncInterval, UINT presentFlags, const DXGI_PRESENT_PARAMETERS*)
{
    return Present(syncInterval, presentFlags);
}

// Blocks until the completion thread has counted the given present. The caller must not hold
// completionMutex_, and the number should already have been issued, as otherwise the wait lasts
// until some other thread presents.
void SwapChain::WaitForPresentsUpTo(uint64_t number)
{
    std::unique_lock lock(completionMutex_);
    completionChanged_.wait(lock, [&] { return presentsCompleted_ >= number; });
}

// Waits for each present's fence in order (a blocking wait, no polling), then
// counts it as completed and releases one unit of the frame-latency semaphore.
void SwapChain::CompletionLoop()
{
    for (;;) {
        std::pair<uint64_t, VkFence> next;
        {
            std::unique_lock lock(completionMutex_);
            // Stopping alone does not end the loop: entries still queued are worked off first, and
            // the thread returns once the list is empty.
            completionChanged_.wait(lock, [&] { return stopping_ || !inFlight_.empty(); });
            if (inFlight_.empty())
                return;
            // The entry is copied but stays in the list during the wait. Only this thread removes
            // entries, so the front is still the same one when it is popped below.
            next = inFlight_.front();
        }
        VkResult result;
        do {
            // The timeout is one second, given in nanoseconds; running into it just starts another
            // wait.
            result = vkWaitForFences(access_.device, 1, &next.second, VK_TRUE, 1'000'000'000ull);
        } while (result == VK_TIMEOUT);
        // A failed wait, for example after a lost device, is logged and then counted as completed
        // all the same, so that threads in WaitForPresentsUpTo are not left hanging.
        if (result != VK_SUCCESS)
            std::fprintf(stderr, "DXGI: waiting for present %llu failed (%d)\n",
                         static_cast<unsigned long long>(next.first), static_cast<int>(result));
        bool release = false;
        {
            std::lock_guard lock(completionMutex_);
            inFlight_.pop_front();
            presentsCompleted_ = next.first;
            // After the latency was lowered, a completion pays off one unit of debt instead of
            // releasing the semaphore, which shrinks the number of units in circulation.
            if (latencyDebt_ > 0) {
                --latencyDebt_;
            } else {
                release = latencySemaphore_ != nullptr;
            }
        }
        // Wakes threads in WaitForPresentsUpTo. This and the semaphore release happen outside the
        // lock, so a woken thread need not wait for this one to let go of it.
        completionChanged_.notify_all();
        if (release)
            ReleaseSemaphore(latencySemaphore_, 1, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Buffers and description

HRESULT STDMETHODCALLTYPE SwapChain::GetBuffer(UINT buffer, REFIID riid, void** surface)
{
    if (!surface)
        return DXGI_ERROR_INVALID_CALL;
    *surface = nullptr;
    std::lock_guard lock(presentMutex_);
    if (buffer >= backBuffers_.size())
        return Reject("GetBuffer", "buffer " + std::to_string(buffer) + " of " + std::to_string(backBuffers_.size()));
    // The caller receives its own reference and must release it before ResizeBuffers will succeed.
    return backBuffers_[buffer]->QueryInterface(riid, surface);
}

UINT STDMETHODCALLTYPE SwapChain::GetCurrentBackBufferIndex()
{
    std::lock_guard lock(presentMutex_);
    return currentBuffer_;
}

// Only allowed while nobody else holds a back buffer, as in DXGI.
HRESULT STDMETHODCALLTYPE SwapChain::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT newFormat,
                                                   UINT swapChainFlags)
{
    std::lock_guard lock(presentMutex_);
    // There is no direct way to read a COM reference count, so it is raised and lowered again, and
    // Release returns what is left. A result of 1 is the list's own reference; if the program
    // holds one too, it is 2 and the call is refused.
    for (ID3D12Resource* buffer : backBuffers_) {
        buffer->AddRef();
        if (buffer->Release() > 1)
            return Reject("ResizeBuffers", "a back buffer is still referenced");
    }
    // Changes are gathered in a copy, so a rejected call leaves the swap chain as it was. A buffer
    // count of 0 and DXGI_FORMAT_UNKNOWN both mean "keep the present value".
    DXGI_SWAP_CHAIN_DESC1 desc = desc_;
    if (bufferCount != 0)
        desc.BufferCount = bufferCount;
    if (newFormat != DXGI_FORMAT_UNKNOWN)
        desc.Format = newFormat;
    // The waitable-object flag survives even if the caller leaves it out, because the semaphore
    // made in Initialise continues to exist.
    desc.Flags = swapChainFlags | (desc_.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
    desc.Width = width;
    desc.Height = height;
    // As in Create, a zero dimension is taken from the window's client area, with a minimum of 1.
    if ((width == 0 || height == 0) && hwnd_ != 0) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        if (width == 0)
            desc.Width = static_cast<UINT>(std::max(1, client.right - client.left));
        if (height == 0)
            desc.Height = static_cast<UINT>(std::max(1, client.bottom - client.top));
    }
    if (desc.Width == 0 || desc.Height == 0)
        return Reject("ResizeBuffers", "an offscreen swap chain needs a size");
    if (HRESULT hr = ValidateDesc("ResizeBuffers", desc); FAILED(hr))
        return hr;
    // The frame slots were allocated for the original count and are not rebuilt here.
    if (desc.BufferCount != desc_.BufferCount)
        return Reject("ResizeBuffers", "the buffer count cannot change");

    // The order matters: first the completion thread finishes with the issued presents, then the
    // queue finishes all its other work, and only then can the buffers it may have used be
    // released.
    WaitForPresentsUpTo(presentsIssued_);
    WaitQueueIdle();
    ReleaseBackBuffers();
    desc_ = desc;
    currentBuffer_ = 0;
    // Makes the next present rebuild the Vulkan swapchain, whose preferred format depends on
    // desc_.Format.
    swapchainStale_ = true;
    return CreateBackBuffers();
}

// The node masks and per-buffer queues are ignored; presents continue on the queue given at
// creation.
HRESULT STDMETHODCALLTYPE SwapChain::ResizeBuffers1(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format,
                                                    UINT swapChainFlags, const UINT*, IUnknown* const*)
{
    return ResizeBuffers(bufferCount, width, height, format, swapChainFlags);
}

// Resizes the SDL window alone. The back buffers keep their size, and are stretched to fit, until
// the program calls ResizeBuffers. Offscreen, or with a zero size, it succeeds without doing
// anything.
HRESULT STDMETHODCALLTYPE SwapChain::ResizeTarget(const DXGI_MODE_DESC* mode)
{
    if (!mode)
        return DXGI_ERROR_INVALID_CALL;
    if (window_ && mode->Width > 0 && mode->Height > 0)
        SDL_SetWindowSize(window_, static_cast<int>(mode->Width), static_cast<int>(mode->Height));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc)
{
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(presentMutex_);
    *desc = {};
    // Fields not set here, such as the refresh rate, stay zero from the reset above.
    desc->BufferDesc.Width = desc_.Width;
    desc->BufferDesc.Height = desc_.Height;
    desc->BufferDesc.Format = desc_.Format;
    desc->SampleDesc = desc_.SampleDesc;
    desc->BufferUsage = desc_.BufferUsage;
    desc->BufferCount = desc_.BufferCount;
    desc->OutputWindow = hwnd_;
    desc->Windowed = TRUE;
    desc->SwapEffect = desc_.SwapEffect;
    desc->Flags = desc_.Flags;
    return S_OK;
}

// The sizes returned are the resolved ones: a chain created with Width 0 reports the width taken
// from the window.
HRESULT STDMETHODCALLTYPE SwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc)
{
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(presentMutex_);
    *desc = desc_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc)
{
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    *desc = {};
    desc->Windowed = TRUE;
    return S_OK;
}

// For an offscreen chain this succeeds and gives a zero handle.
HRESULT STDMETHODCALLTYPE SwapChain::GetHwnd(HWND* hwnd)
{
    if (!hwnd)
        return DXGI_ERROR_INVALID_CALL;
    *hwnd = hwnd_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetCoreWindow(REFIID, void** unknown)
{
    if (unknown)
        *unknown = nullptr;
    return DXGI_ERROR_INVALID_CALL;
}

// Exclusive full screen does not exist here; windowed is always the state.
HRESULT STDMETHODCALLTYPE SwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput*)
{
    return fullscreen ? DXGI_ERROR_NOT_CURRENTLY_AVAILABLE : S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target)
{
    // Both out pointers are optional, so the caller may ask for just one of them.
    if (fullscreen)
        *fullscreen = FALSE;
    if (target)
        *target = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetContainingOutput(IDXGIOutput** output)
{
    if (output)
        *output = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetRestrictToOutput(IDXGIOutput** restrictToOutput)
{
    if (!restrictToOutput)
        return DXGI_ERROR_INVALID_CALL;
    *restrictToOutput = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetFrameStatistics(DXGI_FRAME_STATISTICS*)
{
    return DXGI_ERROR_FRAME_STATISTICS_DISJOINT;
}

// Counts presents that went through, offscreen ones included; test presents are left out, and
// ResizeBuffers does not reset the count.
HRESULT STDMETHODCALLTYPE SwapChain::GetLastPresentCount(UINT* lastPresentCount)
{
    if (!lastPresentCount)
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(presentMutex_);
    *lastPresentCount = presentCount_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::SetBackgroundColor(const DXGI_RGBA* color)
{
    if (!color)
        return DXGI_ERROR_INVALID_CALL;
    // Stored for GetBackgroundColor only. The blit fills the entire window image, so no border is
    // left where the colour could show.
    background_ = *color;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetBackgroundColor(DXGI_RGBA* color)
{
    if (!color)
        return DXGI_ERROR_INVALID_CALL;
    *color = background_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::SetRotation(DXGI_MODE_ROTATION rotation)
{
    // Nothing here rotates the picture, so identity is the one value accepted; even UNSPECIFIED is
    // refused.
    if (rotation != DXGI_MODE_ROTATION_IDENTITY)
        return DXGI_ERROR_UNSUPPORTED;
    rotation_ = rotation;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetRotation(DXGI_MODE_ROTATION* rotation)
{
    if (!rotation)
        return DXGI_ERROR_INVALID_CALL;
    *rotation = rotation_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::SetSourceSize(UINT width, UINT height)
{
    // With a 1280x720 buffer, 1280x720 succeeds, 640x360 is a legal request but unsupported, and
    // 1920x1080 is an invalid call because it exceeds the buffer.
    if (width == 0 || height == 0 || width > desc_.Width || height > desc_.Height)
        return DXGI_ERROR_INVALID_CALL;
    return width == desc_.Width && height == desc_.Height ? S_OK : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetSourceSize(UINT* width, UINT* height)
{
    if (!width || !height)
        return DXGI_ERROR_INVALID_CALL;
    *width = desc_.Width;
    *height = desc_.Height;
    return S_OK;
}

// Raising the latency lets the waiter through more times at once; lowering it
// swallows the next completions until the count matches again.
HRESULT STDMETHODCALLTYPE SwapChain::SetMaximumFrameLatency(UINT maxLatency)
{
    if (!latencySemaphore_)
        return Reject("SetMaximumFrameLatency", "the swap chain was created without FRAME_LATENCY_WAITABLE_OBJECT");
    if (maxLatency == 0 || maxLatency > kMaxLatency)
        return Reject("SetMaximumFrameLatency", std::to_string(maxLatency) + " is not within 1..16");
    UINT release = 0;
    {
        std::lock_guard lock(completionMutex_);
        // Raising first cancels outstanding debt and releases only the rest. Going from 3 to 1
        // leaves a debt of 2; going on to 4 asks for 3 units, of which 2 cancel the debt and 1 is
        // released.
        if (maxLatency > maxLatency_) {
            release = maxLatency - maxLatency_;
            const UINT cancelled = std::min(release, latencyDebt_);
            latencyDebt_ -= cancelled;
            release -= cancelled;
        } else {
            // Units already handed out cannot be taken back, so the difference is recorded for
            // CompletionLoop to withhold. An unchanged latency adds 0.
            latencyDebt_ += maxLatency_ - maxLatency;
        }
        maxLatency_ = maxLatency;
    }
    if (release > 0)
        ReleaseSemaphore(latencySemaphore_, static_cast<LONG>(release), nullptr);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetMaximumFrameLatency(UINT* maxLatency)
{
    if (!maxLatency)
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(completionMutex_);
    *maxLatency = maxLatency_;
    return S_OK;
}

// Returns the member handle itself and not a duplicate; the destructor closes it. It is null if
// the chain was created without the waitable-object flag.
HANDLE STDMETHODCALLTYPE SwapChain::GetFrameLatencyWaitableObject()
{
    return latencySemaphore_;
}

HRESULT STDMETHODCALLTYPE SwapChain::CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colorSpace, UINT* support)
{
    if (!support)
        return DXGI_ERROR_INVALID_CALL;
    *support = colorSpace == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? 1u : 0u; // ..._PRESENT
    return S_OK;
}

// Accepts the same single colour space that CheckColorSpaceSupport reports; there is nothing to
// store, as it is already the one in use.
HRESULT STDMETHODCALLTYPE SwapChain::SetColorSpace1(DXGI_COLOR_SPACE_TYPE colorSpace)
{
    return colorSpace == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? S_OK : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE SwapChain::SetHDRMetaData(DXGI_HDR_METADATA_TYPE type, UINT, void*)
{
    return type == DXGI_HDR_METADATA_TYPE_NONE ? S_OK : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE SwapChain::GetParent(REFIID riid, void** parent)
{
    // QueryInterface adds a reference for the caller, so the factory outlives the swap chain if
    // the caller still holds it.
    return factory_->QueryInterface(riid, parent);
}

// The "device" of a Direct3D 12 swap chain is the command queue it presents on.
HRESULT STDMETHODCALLTYPE SwapChain::GetDevice(REFIID riid, void** device)
{
    return queue_->QueryInterface(riid, device);
}

} // namespace standin::dxgi
