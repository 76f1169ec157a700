/*
 * Turns the Vulkan physical devices of the system into DXGI adapters and creates swap chains for
 * windows. The device list is read once, when a factory is constructed. The enumeration methods
 * then pick an entry from that snapshot by index, preference, LUID or type and hand it to
 * MakeAdapter, which builds a new adapter object around it. Swap-chain requests in the older
 * description form are translated to the newer one and go on through CreateSwapChainForHwnd to
 * SwapChain::Create. The exported entry points at the end create the factory through
 * CreateDXGIFactory2.
 */
#include "platform/dxgi/Factory.h"

#include "platform/dxgi/SwapChain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace standin::dxgi {

namespace {

// Vulkan reports names in UTF-8; DXGI descriptions are wide (UTF-32 here).
void CopyName(std::string_view utf8, WCHAR (&out)[128])
{
    // Each turn decodes one code point. The loop keeps one element free (n + 1 < 128), so a long
    // name is cut at 127 characters and the terminator still fits.
    size_t n = 0;
    for (size_t i = 0; i < utf8.size() && n + 1 < std::size(out);) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes;
        // 0xE2 >> 4 is 0xE, so three. A stray continuation byte such as 0x80 matches no pattern
        // and yields 0.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // A bad lead byte or a sequence that runs past the end becomes U+FFFD. Only one byte is
        // skipped, so decoding resumes at the very next one.
        if (length == 0 || i + length > utf8.size()) {
            out[n++] = 0xFFFD;
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For length 2 it is 0x7F >> 2 = 0x1F,
        // so 0xC3 0xA9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out[n++] = static_cast<WCHAR>(c);
        i += length;
    }
    out[n] = 0;
}

// Takes the largest single heap, not the sum, and stays 0 when no heap is device-local.
VkDeviceSize LargestDeviceLocalHeap(const VkPhysicalDeviceMemoryProperties& memory)
{
    VkDeviceSize largest = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            largest = std::max(largest, memory.memoryHeaps[i].size);
    return largest;
}

// Sums the heaps that lack the device-local flag, so no heap is counted both here and in
// LargestDeviceLocalHeap. The total is 0 on a device whose heaps are all device-local.
VkDeviceSize HostHeaps(const VkPhysicalDeviceMemoryProperties& memory)
{
    VkDeviceSize total = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        if (!(memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT))
            total += memory.memoryHeaps[i].size;
    return total;
}

// Adapter descriptions for every physical device.
//
// Which adapter a program picks: programs commonly take the hardware adapter
// with the most dedicated video memory and never a software one. A CPU device
// (such as Mesa's lavapipe) is therefore flagged DXGI_ADAPTER_FLAG_SOFTWARE,
// with no dedicated memory, only when a real GPU is present, so that the GPU
// wins. When the CPU device is the only one, it is the device that renders:
// it is reported as hardware with its device-local heap as dedicated memory
// (non-zero), so that such programs still find an adapter.
std::vector<AdapterInfo> EnumeratePhysicalDevices()
{
    std::vector<AdapterInfo> adapters;
    // Without an instance the list stays empty, and the enumeration methods then find nothing and
    // answer DXGI_ERROR_NOT_FOUND.
    VkInstance instance = AcquireVulkanInstance();
    if (instance == VK_NULL_HANDLE)
        return adapters;
    uint32_t count = 0;
    if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS)
        return adapters;
    std::vector<VkPhysicalDevice> devices(count);
    // Only negative results are errors. VK_INCOMPLETE is positive and means that more devices
    // appeared since the count was read; the ones that fit are kept.
    if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0)
        return adapters;
    // The second call writes back how many handles it filled in, which can be fewer than the first
    // call announced.
    devices.resize(count);

    // Whether a CPU device counts as software depends on the whole list, so this pass has to
    // finish before the first adapter is described.
    bool anyGpu = false;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        anyGpu |= properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU;
    }

    for (uint32_t index = 0; index < count; ++index) {
        // Chained into the properties query, so that one call also delivers the device LUID and
        // whether it is valid.
        VkPhysicalDeviceIDProperties ids{};
        ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
        VkPhysicalDeviceProperties2 properties{};
        properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties.pNext = &ids;
        vkGetPhysicalDeviceProperties2(devices[index], &properties);
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(devices[index], &memory);
        const VkPhysicalDeviceProperties& p = properties.properties;

        AdapterInfo info;
        info.physicalDevice = devices[index];
        info.type = p.deviceType;
        DXGI_ADAPTER_DESC1& desc = info.desc;
        CopyName(p.deviceName, desc.Description);
        desc.VendorId = p.vendorID;
        desc.DeviceId = p.deviceID;
        const bool software = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && anyGpu;
        desc.Flags = software ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
        desc.DedicatedVideoMemory = software ? 0 : static_cast<SIZE_T>(LargestDeviceLocalHeap(memory));
        desc.SharedSystemMemory = static_cast<SIZE_T>(HostHeaps(memory));
        // Programs look adapters up again by LUID, so a device without one gets its list position
        // counted from 1: the second device gets LowPart 2 and HighPart 0. The + 1 keeps the first
        // one from being all zero.
        if (ids.deviceLUIDValid) {
            std::memcpy(&desc.AdapterLuid, ids.deviceLUID, sizeof desc.AdapterLuid);
        } else {
            desc.AdapterLuid.LowPart = index + 1;
            desc.AdapterLuid.HighPart = 0;
        }
        adapters.push_back(info);
    }
    return adapters;
}

// Sort key for EnumAdapterByGpuPreference, lowest first. Minimum power puts integrated (0) before
// discrete (1), and other preferences swap the two. Virtual, CPU and remaining device types rank
// behind both, whichever preference is given.
int PreferenceRank(VkPhysicalDeviceType type, DXGI_GPU_PREFERENCE preference)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return preference == DXGI_GPU_PREFERENCE_MINIMUM_POWER ? 1 : 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return preference == DXGI_GPU_PREFERENCE_MINIMUM_POWER ? 0 : 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 3;
    default:
        return 4;
    }
}

bool SameLuid(const LUID& a, const LUID& b)
{
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

} // namespace

// The adapter list is taken here, so a device that appears later shows up only in a factory
// created after it.
Factory::Factory(UINT creationFlags)
    : DxgiObject("IDXGIFactory")
    , creationFlags_(creationFlags)
    , adapters_(EnumeratePhysicalDevices())
{}

// A factory is the top of the DXGI object tree and has no parent to give. The out pointer is
// cleared so that the caller is not left with a stale value.
HRESULT STDMETHODCALLTYPE Factory::GetParent(REFIID, void** parent)
{
    if (parent)
        *parent = nullptr;
    return E_NOINTERFACE;
}

// Common last step of the enumeration methods. A null info means that nothing matched and becomes
// DXGI_ERROR_NOT_FOUND, the result that ends a caller's index loop. Each call with a match makes a
// new Adapter, so asking twice for one index gives two objects for the same device.
HRESULT Factory::MakeAdapter(const AdapterInfo* info, REFIID riid, void** adapter)
{
    if (!adapter)
        return DXGI_ERROR_INVALID_CALL;
    *adapter = nullptr;
    if (!info)
        return DXGI_ERROR_NOT_FOUND;
    auto* object = new Adapter(this, *info);
    const HRESULT hr = object->QueryInterface(riid, adapter);
    // Drops the creation reference. After a successful QueryInterface the caller's reference keeps
    // the adapter alive; after a failed one the object goes away here.
    object->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE Factory::EnumAdapters(UINT adapter, IDXGIAdapter** adapterObject)
{
    // An index past the end is passed on as null instead of being read: with two adapters, index 2
    // gives DXGI_ERROR_NOT_FOUND.
    return MakeAdapter(adapter < adapters_.size() ? &adapters_[adapter] : nullptr, __uuidof(IDXGIAdapter),
                       reinterpret_cast<void**>(adapterObject));
}

// Uses the same list and order as EnumAdapters, so an index names the same device in both.
HRESULT STDMETHODCALLTYPE Factory::EnumAdapters1(UINT adapter, IDXGIAdapter1** adapterObject)
{
    return MakeAdapter(adapter < adapters_.size() ? &adapters_[adapter] : nullptr, __uuidof(IDXGIAdapter1),
                       reinterpret_cast<void**>(adapterObject));
}

HRESULT STDMETHODCALLTYPE Factory::EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE gpuPreference,
                                                              REFIID riid, void** adapterObject)
{
    // An unknown preference value is refused; it is not treated as unspecified.
    if (gpuPreference != DXGI_GPU_PREFERENCE_UNSPECIFIED && gpuPreference != DXGI_GPU_PREFERENCE_MINIMUM_POWER &&
        gpuPreference != DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)
        return E_INVALIDARG;
    // Pointers are sorted, not the entries, so adapters_ keeps the system order on which the
    // index-based methods rely.
    std::vector<const AdapterInfo*> ordered;
    for (const AdapterInfo& info : adapters_)
        ordered.push_back(&info);
    // The stable sort keeps the system order among equal ranks. For a list of integrated,
    // discrete, CPU, high performance gives discrete, integrated, CPU, while minimum power leaves
    // the order as it is.
    if (gpuPreference != DXGI_GPU_PREFERENCE_UNSPECIFIED)
        std::stable_sort(ordered.begin(), ordered.end(), [&](const AdapterInfo* a, const AdapterInfo* b) {
            return PreferenceRank(a->type, gpuPreference) < PreferenceRank(b->type, gpuPreference);
        });
    return MakeAdapter(adapter < ordered.size() ? ordered[adapter] : nullptr, riid, adapterObject);
}

// Compares against the stored descriptions, so the position-based LUIDs from
// EnumeratePhysicalDevices are found as well as those from the driver.
HRESULT STDMETHODCALLTYPE Factory::EnumAdapterByLuid(LUID adapterLuid, REFIID riid, void** adapter)
{
    for (const AdapterInfo& info : adapters_)
        if (SameLuid(info.desc.AdapterLuid, adapterLuid))
            return MakeAdapter(&info, riid, adapter);
    // Going through MakeAdapter with null still checks and clears the out pointer.
    return MakeAdapter(nullptr, riid, adapter);
}

// The software rasteriser is the CPU device, when the system has one.
HRESULT STDMETHODCALLTYPE Factory::EnumWarpAdapter(REFIID riid, void** adapter)
{
    // Goes by the device type and not by the software flag, because a CPU device that is alone in
    // the system does not carry that flag.
    for (const AdapterInfo& info : adapters_)
        if (info.type == VK_PHYSICAL_DEVICE_TYPE_CPU)
            return MakeAdapter(&info, riid, adapter);
    return MakeAdapter(nullptr, riid, adapter);
}

// A rasteriser cannot be loaded from a module; the CPU device is reached through EnumWarpAdapter
// instead.
HRESULT STDMETHODCALLTYPE Factory::CreateSoftwareAdapter(void*, IDXGIAdapter** adapter)
{
    if (adapter)
        *adapter = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

// Window association only controls Alt+Enter and Print Screen handling, which
// this platform never does on the program's behalf; the handle is remembered.
HRESULT STDMETHODCALLTYPE Factory::MakeWindowAssociation(HWND windowHandle, UINT flags)
{
    // Bits outside DXGI_MWA_VALID are refused. Valid ones are accepted, but only the window handle
    // is stored.
    if (flags & ~static_cast<UINT>(DXGI_MWA_VALID))
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(associationMutex_);
    associatedWindow_ = windowHandle;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Factory::GetWindowAssociation(HWND* windowHandle)
{
    if (!windowHandle)
        return DXGI_ERROR_INVALID_CALL;
    std::lock_guard lock(associationMutex_);
    *windowHandle = associatedWindow_;
    return S_OK;
}

// Tearing (presenting without waiting for the display) is not offered.
HRESULT STDMETHODCALLTYPE Factory::CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT dataSize)
{
    switch (feature) {
    case DXGI_FEATURE_PRESENT_ALLOW_TEARING:
        // The size has to match exactly, because the answer is written through data as a BOOL.
        if (!data || dataSize != sizeof(BOOL))
            return E_INVALIDARG;
        *static_cast<BOOL*>(data) = FALSE;
        return S_OK;
    }
    // Any feature the switch does not list ends here as an invalid argument.
    return E_INVALIDARG;
}

// The device argument has to be a Direct3D 12 command queue, which SwapChain::Create checks. The
// output restriction is ignored.
HRESULT STDMETHODCALLTYPE Factory::CreateSwapChainForHwnd(IUnknown* device, HWND hwnd,
                                                          const DXGI_SWAP_CHAIN_DESC1* desc,
                                                          const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                          IDXGIOutput*, IDXGISwapChain1** swapChain)
{
    if (!swapChain)
        return DXGI_ERROR_INVALID_CALL;
    *swapChain = nullptr;
    if (!device || !desc)
        return DXGI_ERROR_INVALID_CALL;
    // A full-screen request still succeeds as a windowed swap chain, because nothing of this
    // description is passed on.
    if (fullscreenDesc && !fullscreenDesc->Windowed) {
        std::fprintf(stderr, "DXGI: CreateSwapChainForHwnd: exclusive full screen is not supported; windowed\n");
    }
    return SwapChain::Create(this, device, hwnd, *desc, swapChain);
}

HRESULT STDMETHODCALLTYPE Factory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                                   IDXGISwapChain** swapChain)
{
    if (!swapChain)
        return DXGI_ERROR_INVALID_CALL;
    *swapChain = nullptr;
    if (!desc)
        return DXGI_ERROR_INVALID_CALL;
    // Zero-initialised, so Stereo, which the older description does not have, stays FALSE. The
    // refresh rate, scanline order and Windowed fields are not carried over.
    DXGI_SWAP_CHAIN_DESC1 desc1{};
    desc1.Width = desc->BufferDesc.Width;
    desc1.Height = desc->BufferDesc.Height;
    desc1.Format = desc->BufferDesc.Format;
    desc1.SampleDesc = desc->SampleDesc;
    desc1.BufferUsage = desc->BufferUsage;
    desc1.BufferCount = desc->BufferCount;
    desc1.Scaling = DXGI_SCALING_STRETCH;
    desc1.SwapEffect = desc->SwapEffect;
    desc1.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc1.Flags = desc->Flags;
    // A null device is caught in CreateSwapChainForHwnd. On failure created stays null, and so
    // does the caller's pointer.
    IDXGISwapChain1* created = nullptr;
    const HRESULT hr = CreateSwapChainForHwnd(device, desc->OutputWindow, &desc1, nullptr, nullptr, &created);
    *swapChain = created;
    return hr;
}

// Core windows and composition targets have no counterpart here, so this method and the next one
// only clear the out pointer and refuse.
HRESULT STDMETHODCALLTYPE Factory::CreateSwapChainForCoreWindow(IUnknown*, IUnknown*, const DXGI_SWAP_CHAIN_DESC1*,
                                                                IDXGIOutput*, IDXGISwapChain1** swapChain)
{
    if (swapChain)
        *swapChain = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE Factory::CreateSwapChainForComposition(IUnknown*, const DXGI_SWAP_CHAIN_DESC1*, IDXGIOutput*,
                                                                 IDXGISwapChain1** swapChain)
{
    if (swapChain)
        *swapChain = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

} // namespace standin::dxgi

// ---------------------------------------------------------------------------
// Entry points

HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** factory)
{
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    // The debug flag is the only one accepted; the factory keeps it for GetCreationFlags.
    if (flags & ~static_cast<UINT>(DXGI_CREATE_FACTORY_DEBUG))
        return E_INVALIDARG;
    auto* object = new standin::dxgi::Factory(flags);
    const HRESULT hr = object->QueryInterface(riid, factory);
    // The same hand-over as in MakeAdapter: if the requested interface is not supported, the new
    // factory is destroyed here.
    object->Release();
    return hr;
}

// The two older entry points take no flags, so GetCreationFlags reports 0 for the factories they
// make.
HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void** factory)
{
    return CreateDXGIFactory2(0, riid, factory);
}

HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory)
{
    return CreateDXGIFactory2(0, riid, factory);
}
