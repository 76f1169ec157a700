/*
 * Holds the state that the whole process shares: the Vulkan instance, the debug flags, the
 * registered info queues and the list of live objects. The instance is built on the first
 * AcquireVulkanInstance call and reads the debug flag at that moment, so EnableDebugLayer has to
 * come earlier to have an effect on it. Validation messages enter through a Vulkan callback and
 * the runtime's own through ReportMessage; both end in the same info queues, and the more severe
 * ones also go to stderr. The queue list and the object list each have their own mutex, and
 * neither list owns what it points to.
 */
#include "platform/d3d12/Runtime.h"

#include "platform/d3d12/ComObject.h"
#include "platform/d3d12/InfoQueue.h"
#include "platform/d3d12/VulkanBridge.h"
#include "platform/win32/TextConversion.h"

#include <d3d12sdklayers.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace standin::d3d12 {
namespace {

// InstanceHolder reads this once, while it builds the instance. Setting it later changes what
// DebugLayerEnabled returns but loads no layer.
std::atomic<bool> g_debugLayer{false};
// Becomes true only after the messenger exists, so a layer that loads without one still counts as
// inactive.
std::atomic<bool> g_validationActive{false};
std::atomic<uint64_t> g_validationErrors{0};

// Guards g_infoQueues. The pointers are not owned, so a queue has to be unregistered before it is
// destroyed.
std::mutex g_infoQueuesMutex;
std::vector<InfoQueue*> g_infoQueues;

// The lock is held while the queues receive the text, so UnregisterInfoQueue cannot return in the
// middle of a delivery. Registering or unregistering from inside Post would deadlock, because the
// mutex is not recursive.
void PostToInfoQueues(D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_CATEGORY category, const std::string& text)
{
    std::lock_guard lock(g_infoQueuesMutex);
    for (InfoQueue* queue : g_infoQueues)
        queue->Post(category, severity, D3D12_MESSAGE_ID_UNKNOWN, text);
}

// Every image lives in VK_IMAGE_LAYOUT_GENERAL: resource states become access masks and stages
// in barriers, never layout changes, so that descriptors and copies never need to know the
// state a resource is in. The layer's hint that a copy would be faster in a transfer layout
// therefore fires on every copy, and it does not apply to the CPU rasteriser, which stores
// every image the same way whatever its layout.
bool IsGeneralLayoutHint(VkDebugUtilsMessageTypeFlagsEXT types, const VkDebugUtilsMessengerCallbackDataEXT* data)
{
    return (types & VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT) && data && data->pMessageIdName &&
           std::strcmp(data->pMessageIdName, "UNASSIGNED-CoreValidation-DrawState-InvalidImageLayout") == 0;
}

// Both exits return VK_FALSE, which lets the Vulkan call that raised the message carry on; VK_TRUE
// would ask the layer to abort it.
VKAPI_ATTR VkBool32 VKAPI_CALL OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    if (IsGeneralLayoutHint(types, data))
        return VK_FALSE;
    D3D12_MESSAGE_SEVERITY d3dSeverity = D3D12_MESSAGE_SEVERITY_MESSAGE;
    // Tested from the worst severity down. A verbose message matches no branch and keeps the
    // MESSAGE default.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        d3dSeverity = D3D12_MESSAGE_SEVERITY_ERROR;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        d3dSeverity = D3D12_MESSAGE_SEVERITY_WARNING;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
        d3dSeverity = D3D12_MESSAGE_SEVERITY_INFO;
    std::string text = data && data->pMessage ? data->pMessage : "";
    if (d3dSeverity == D3D12_MESSAGE_SEVERITY_ERROR) {
        g_validationErrors.fetch_add(1);
        std::cerr << "[d3d12] validation error: " << text << '\n';
    }
    PostToInfoQueues(d3dSeverity, D3D12_MESSAGE_CATEGORY_EXECUTION, text);
    return VK_FALSE;
}

// Owns the process-wide instance; destroyed at static destruction, after the
// last device is gone.
struct InstanceHolder {
    // Stays null when creation fails; AcquireVulkanInstance then hands out that null.
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

    InstanceHolder()
    {
        uint32_t count = 0;
        // The usual two calls: the first only yields the count, the second fills an array of that
        // size.
        vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
        std::vector<VkExtensionProperties> available(count);
        vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
        auto has = [&](const char* name) {
            return std::any_of(available.begin(), available.end(),
                               [&](const VkExtensionProperties& p) { return std::strcmp(p.extensionName, name) == 0; });
        };
        std::vector<const char*> extensions;
        // Only surface extensions that are present are requested, since vkCreateInstance fails
        // outright if an enabled extension is missing.
        for (const char* name : {VK_KHR_SURFACE_EXTENSION_NAME, "VK_KHR_xlib_surface", "VK_KHR_xcb_surface"})
            if (has(name))
                extensions.push_back(name);

        std::vector<const char*> layers;
        bool validation = false;
        if (g_debugLayer.load()) {
            vkEnumerateInstanceLayerProperties(&count, nullptr);
            std::vector<VkLayerProperties> layerProps(count);
            vkEnumerateInstanceLayerProperties(&count, layerProps.data());
            for (const VkLayerProperties& p : layerProps)
                if (std::strcmp(p.layerName, "VK_LAYER_KHRONOS_validation") == 0)
                    validation = true;
            if (validation) {
                layers.push_back("VK_LAYER_KHRONOS_validation");
                // Not looked up through has(): the list queried above, with a null layer name,
                // need not include extensions that an explicit layer brings, and the validation
                // layer brings this one.
                extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            } else {
                std::cerr << "[d3d12] debug layer requested but VK_LAYER_KHRONOS_validation is not installed\n";
            }
        }

        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.pApplicationName = "Kelvane";
        app.pEngineName = "Kelvane D3D12";
        app.apiVersion = VK_API_VERSION_1_3;
        VkDebugUtilsMessengerCreateInfoEXT messengerInfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        messengerInfo.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messengerInfo.pfnUserCallback = OnValidationMessage;

        VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        info.pApplicationInfo = &app;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        info.enabledLayerCount = static_cast<uint32_t>(layers.size());
        info.ppEnabledLayerNames = layers.data();
        // Chaining the messenger description here covers messages raised inside vkCreateInstance
        // and vkDestroyInstance, when the messenger object does not exist yet or is already gone.
        if (validation)
            info.pNext = &messengerInfo;
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
            std::cerr << "[d3d12] vkCreateInstance failed\n";
            // The handle is reset so that the destructor skips vkDestroyInstance after a failed
            // creation.
            instance = VK_NULL_HANDLE;
            return;
        }
#if defined(__SANITIZE_ADDRESS__)
        // Leaks inside the driver or the layer can only be attributed (and
        // suppressed by library name) while the library stays mapped, so keep
        // them loaded after vkDestroyInstance in sanitizer builds.
        for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
            dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
        if (validation) {
            // An extension function has to be looked up through the instance; the result may be
            // null and is tested before the call.
            auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
            if (create && create(instance, &messengerInfo, nullptr, &messenger) == VK_SUCCESS)
                g_validationActive = true;
        }
    }

    ~InstanceHolder()
    {
        // The messenger is a child of the instance, so it has to be destroyed first.
        if (messenger) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy)
                destroy(instance, messenger, nullptr);
        }
        if (instance)
            vkDestroyInstance(instance, nullptr);
    }
};

InstanceHolder& Holder()
{
    // Built once, on the first call, with concurrent first calls waiting for it. A failed creation
    // is kept as well: later calls return the same null instance and do not retry.
    static InstanceHolder holder;
    return holder;
}

// --- live objects ----------------------------------------------------------

std::mutex& LiveMutex()
{
    // Created on first use, so a LiveObject constructed during another file's static
    // initialisation finds the mutex ready. The list below works the same way.
    static std::mutex mutex;
    return mutex;
}
std::vector<LiveObject*>& LiveList()
{
    static std::vector<LiveObject*> list;
    return list;
}

// --- ID3D12Debug -------------------------------------------------------------

class Debug final : public ComObject<ID3D12Debug> {
public:
    void STDMETHODCALLTYPE EnableDebugLayer() override { g_debugLayer = true; }

protected:
    bool Implements(REFIID riid) const override { return riid == __uuidof(ID3D12Debug); }
};

} // namespace

bool DebugLayerEnabled()
{
    return g_debugLayer.load();
}
bool ValidationLayerActive()
{
    return g_validationActive.load();
}
uint64_t ValidationErrorCount()
{
    return g_validationErrors.load();
}

void RegisterInfoQueue(InfoQueue* queue)
{
    std::lock_guard lock(g_infoQueuesMutex);
    g_infoQueues.push_back(queue);
}
void UnregisterInfoQueue(InfoQueue* queue)
{
    std::lock_guard lock(g_infoQueuesMutex);
    // Removes every entry equal to the pointer, so a queue registered twice is gone after one
    // call, and an unknown pointer changes nothing.
    g_infoQueues.erase(std::remove(g_infoQueues.begin(), g_infoQueues.end(), queue), g_infoQueues.end());
}

void ReportMessage(D3D12_MESSAGE_SEVERITY severity, D3D12_MESSAGE_CATEGORY category, const std::string& text)
{
    // Lower values are more severe, so this admits corruption, error and warning. Corruption is
    // printed with the "error: " prefix. These reports do not add to ValidationErrorCount.
    if (severity <= D3D12_MESSAGE_SEVERITY_WARNING)
        std::cerr << "[d3d12] " << (severity == D3D12_MESSAGE_SEVERITY_WARNING ? "warning: " : "error: ") << text
                  << '\n';
    PostToInfoQueues(severity, category, text);
}

LiveObject::LiveObject(const char* kind)
    : kind_(kind)
{
    std::lock_guard lock(LiveMutex());
    // A bare pointer that takes no reference: being listed does not keep an object alive.
    LiveList().push_back(this);
}

LiveObject::~LiveObject()
{
    std::lock_guard lock(LiveMutex());
    auto& list = LiveList();
    // Searches from the newest entry, which is quick for short-lived objects. A reverse iterator's
    // base() lies one element further on, hence the step with next: for {A, B, C} and C, it is
    // rbegin, and next(it).base() points at C.
    auto it = std::find(list.rbegin(), list.rend(), this);
    if (it != list.rend())
        list.erase(std::next(it).base());
}

std::string LiveObject::DebugName() const
{
    // The name is copied out under the lock, so a concurrent SetDebugName cannot change it during
    // the read.
    std::lock_guard lock(nameMutex_);
    return name_;
}

void LiveObject::SetDebugName(const wchar_t* name)
{
    // Converted before locking, so the lock covers only the move. A null name becomes an empty
    // string and thus clears the old one.
    std::string utf8 = Utf8FromWide(name);
    std::lock_guard lock(nameMutex_);
    name_ = std::move(utf8);
}

std::string Utf8FromWide(const wchar_t* text)
{
    return text ? win32::WideToUtf8(text) : std::string();
}

} // namespace standin::d3d12

namespace standin {

// The first call creates the instance. The holder keeps ownership, so callers must not destroy the
// handle, and they have to expect VK_NULL_HANDLE after a failure.
VkInstance AcquireVulkanInstance()
{
    return d3d12::Holder().instance;
}

size_t ReportLiveObjects(std::ostream& out)
{
    // DebugName takes the object's name mutex while this one is held. Code that holds a name mutex
    // must therefore not take LiveMutex, or the two orders could deadlock.
    std::lock_guard lock(d3d12::LiveMutex());
    for (d3d12::LiveObject* object : d3d12::LiveList()) {
        std::string name = object->DebugName();
        out << "Live " << object->Kind() << " \"" << (name.empty() ? "<unnamed>" : name) << "\" refcount "
            << object->CurrentRefCount() << '\n';
    }
    return d3d12::LiveList().size();
}

} // namespace standin

HRESULT WINAPI D3D12GetDebugInterface(REFIID riid, void** debug)
{
    if (riid != __uuidof(ID3D12Debug))
        return E_NOINTERFACE;
    // A null output pointer merely asks whether the interface is supported: S_FALSE says yes and
    // nothing is created. The identifier is checked first, so an unsupported one gives
    // E_NOINTERFACE even with a null pointer.
    if (!debug)
        return S_FALSE;
    *debug = static_cast<ID3D12Debug*>(new standin::d3d12::Debug());
    return S_OK;
}
