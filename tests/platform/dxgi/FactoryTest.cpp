// Factory, adapters and outputs: what adapter selection and the swap-chain
// setup rely on.

#include <windows.h>

#include <dxgi1_6.h>
#include <dxgidebug.h>
#include <wsl/wrladapter.h>

#include "platform/d3d12/VulkanBridge.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed creation
// the caller gets a null pointer along with the recorded failure.
ComPtr<IDXGIFactory6> MakeFactory()
{
    ComPtr<IDXGIFactory6> factory;
    EXPECT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)), S_OK);
    return factory;
}

// Asks for the count first and then fills a vector of that size. The handles belong to the
// instance and need no release, so tests can use this list as the independent truth to compare
// adapters with.
std::vector<VkPhysicalDevice> VulkanDevices()
{
    VkInstance instance = standin::AcquireVulkanInstance();
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    return devices;
}

// Enumerates like a program does: index 0, 1, … until DXGI_ERROR_NOT_FOUND.
std::vector<ComPtr<IDXGIAdapter1>> EnumerateByPreference(IDXGIFactory6* factory, DXGI_GPU_PREFERENCE preference)
{
    std::vector<ComPtr<IDXGIAdapter1>> adapters;
    for (UINT i = 0;; ++i) {
        ComPtr<IDXGIAdapter1> adapter;
        const HRESULT hr = factory->EnumAdapterByGpuPreference(i, preference, IID_PPV_ARGS(&adapter));
        if (hr == DXGI_ERROR_NOT_FOUND) {
            // The call that ends the enumeration must also leave the out pointer null.
            EXPECT_EQ(adapter, nullptr);
            break;
        }
        EXPECT_EQ(hr, S_OK);
        // Stops an enumeration that never reports its end: indices 0 to 64 are kept and index 65
        // breaks off, so the caller's size check fails instead of the test hanging.
        if (FAILED(hr) || i > 64)
            break;
        adapters.push_back(adapter);
    }
    return adapters;
}

TEST(DxgiFactory, CreationChecksFlagsAndInterface)
{
    ComPtr<IDXGIFactory6> factory;
    // An unknown flag bit must be refused before any object is handed out.
    EXPECT_EQ(CreateDXGIFactory2(0x80, IID_PPV_ARGS(&factory)), E_INVALIDARG);
    EXPECT_EQ(factory, nullptr);
    // A valid interface ID that a factory does not implement, which separates E_NOINTERFACE from
    // the flag error above.
    ComPtr<IDXGIDebug> notAFactory;
    EXPECT_EQ(CreateDXGIFactory2(0, IID_PPV_ARGS(&notAFactory)), E_NOINTERFACE);
    EXPECT_EQ(notAFactory, nullptr);
    EXPECT_EQ(CreateDXGIFactory2(DXGI_CREATE_FACTORY_DEBUG, IID_PPV_ARGS(&factory)), S_OK);

    ComPtr<IDXGIFactory> base;
    ASSERT_EQ(factory.As(&base), S_OK);
    ComPtr<IDXGIFactory5> five;
    ASSERT_EQ(base.As(&five), S_OK);
    // IDXGIFactory6 derives from IDXGIFactory5, so going down to the base interface and up again
    // must end at the same pointer as a plain upcast.
    EXPECT_EQ(five.Get(), static_cast<IDXGIFactory5*>(factory.Get()));
}

TEST(DxgiFactory, OneAdapterPerVulkanDeviceInEveryOrder)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    const size_t deviceCount = VulkanDevices().size();
    ASSERT_GT(deviceCount, 0u);
    // A preference may change the order but must not drop or repeat an adapter, so each of the
    // three gives the same count.
    for (DXGI_GPU_PREFERENCE preference :
         {DXGI_GPU_PREFERENCE_UNSPECIFIED, DXGI_GPU_PREFERENCE_MINIMUM_POWER, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE}) {
        SCOPED_TRACE(preference);
        EXPECT_EQ(EnumerateByPreference(factory.Get(), preference).size(), deviceCount);
    }
    UINT count = 0;
    // The adapter is reset after each step so that every call starts with an empty pointer. The
    // loop leaves count at the first invalid index: with two devices, 0 and 1 succeed and count is
    // 2, which the call below uses as its index past the end.
    for (ComPtr<IDXGIAdapter1> adapter; factory->EnumAdapters1(count, &adapter) == S_OK; adapter.Reset())
        ++count;
    EXPECT_EQ(count, deviceCount);
    // Starts from a bogus non-null value, so the null check shows that the failing call cleared
    // it.
    IDXGIAdapter1* past = reinterpret_cast<IDXGIAdapter1*>(0x1);
    EXPECT_EQ(factory->EnumAdapters1(count, &past), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(past, nullptr);
}

// The usual rule: the hardware adapter with the most dedicated memory. It must
// exist, and it must be a real GPU whenever the system has one.
TEST(DxgiFactory, AdapterRuleFindsTheRenderingDevice)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    ComPtr<IDXGIAdapter1> chosen;
    SIZE_T bestMemory = 0;
    for (const ComPtr<IDXGIAdapter1>& adapter :
         EnumerateByPreference(factory.Get(), DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)) {
        DXGI_ADAPTER_DESC1 desc{};
        ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
        EXPECT_NE(desc.Description[0], L'\0');
        // The strict comparison starting from zero means an adapter without dedicated memory is
        // not chosen, and on a tie the earlier one in high-performance order stays.
        if (!(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) && desc.DedicatedVideoMemory > bestMemory) {
            bestMemory = desc.DedicatedVideoMemory;
            chosen = adapter;
        }
    }
    ASSERT_NE(chosen, nullptr) << "no hardware adapter with dedicated memory";

    bool systemHasGpu = false;
    for (VkPhysicalDevice device : VulkanDevices()) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        // Any device type other than CPU counts as a GPU here, integrated and virtual ones
        // included.
        systemHasGpu |= properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU;
    }
    // A C++ cross-cast rather than QueryInterface: it relies on the adapter object also deriving
    // from the bridge interface, and gives null if it does not.
    auto* vulkanAdapter = dynamic_cast<standin::IVulkanAdapter*>(static_cast<IUnknown*>(chosen.Get()));
    ASSERT_NE(vulkanAdapter, nullptr);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vulkanAdapter->GetVkPhysicalDevice(), &properties);
    // Compares both ways: with a GPU present the choice must not be a CPU device, and on a machine
    // with only CPU devices a CPU device is the right answer.
    EXPECT_EQ(properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU, systemHasGpu) << properties.deviceName;

    // The description names that device.
    DXGI_ADAPTER_DESC1 desc{};
    chosen->GetDesc1(&desc);
    EXPECT_EQ(desc.VendorId, properties.vendorID);
    EXPECT_EQ(desc.DeviceId, properties.deviceID);
    // Only the first eight characters are compared, with the Vulkan name widened one char at a
    // time, so differences later in the name do not matter.
    EXPECT_EQ(std::wstring(desc.Description).substr(0, 8),
              std::wstring(properties.deviceName, properties.deviceName + 8));
}

TEST(DxgiFactory, AdapterInterfacesAndParent)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    ComPtr<IDXGIAdapter1> adapter1;
    ASSERT_EQ(factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_PPV_ARGS(&adapter1)),
              S_OK);
    ComPtr<IDXGIAdapter4> adapter4;
    ASSERT_EQ(adapter1.As(&adapter4), S_OK);
    DXGI_ADAPTER_DESC1 desc1{};
    DXGI_ADAPTER_DESC3 desc3{};
    ASSERT_EQ(adapter1->GetDesc1(&desc1), S_OK);
    ASSERT_EQ(adapter4->GetDesc3(&desc3), S_OK);
    EXPECT_EQ(desc3.DedicatedVideoMemory, desc1.DedicatedVideoMemory);
    // The two descriptions use different flag types, hence the cast before comparing the bits.
    EXPECT_EQ(static_cast<UINT>(desc3.Flags), desc1.Flags);

    // The swap chain reaches the factory again through the adapter.
    ComPtr<IDXGIFactory> parent;
    ASSERT_EQ(adapter4->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(parent.GetAddressOf())), S_OK);
    ComPtr<IDXGIFactory5> factory5;
    ASSERT_EQ(parent.As(&factory5), S_OK);
    // Pointer equality shows that the parent is the very factory that enumerated the adapter, not
    // a new one with the same interfaces.
    EXPECT_EQ(factory5.Get(), static_cast<IDXGIFactory5*>(factory.Get()));

    ComPtr<IDXGISwapChain> notAnAdapter;
    EXPECT_EQ(adapter1.As(&notAnAdapter), E_NOINTERFACE);
}

TEST(DxgiFactory, WarpAdapterIsTheCpuDevice)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    ComPtr<IDXGIAdapter1> warp;
    // The result is kept but judged only after the Vulkan devices are known, because without a CPU
    // device there is nothing for this adapter to stand on and the test is skipped.
    const HRESULT hr = factory->EnumWarpAdapter(IID_PPV_ARGS(&warp));
    bool hasCpuDevice = false;
    for (VkPhysicalDevice device : VulkanDevices()) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        hasCpuDevice |= properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    }
    if (!hasCpuDevice)
        GTEST_SKIP() << "no CPU Vulkan device here";
    ASSERT_EQ(hr, S_OK);
    auto* vulkanAdapter = dynamic_cast<standin::IVulkanAdapter*>(static_cast<IUnknown*>(warp.Get()));
    ASSERT_NE(vulkanAdapter, nullptr);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vulkanAdapter->GetVkPhysicalDevice(), &properties);
    EXPECT_EQ(properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
}

TEST(DxgiFactory, TearingIsNotSupportedAndWindowAssociationIsAccepted)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    // Starts as TRUE so that FALSE afterwards must have been written by the call.
    BOOL tearing = TRUE;
    ASSERT_EQ(factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing), S_OK);
    EXPECT_EQ(tearing, FALSE);
    // The size has to match BOOL: eight bytes are refused although the answer would fit. The next
    // call has the right size but no buffer.
    uint64_t tooBig = 0;
    EXPECT_TRUE(FAILED(factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tooBig, sizeof tooBig)));
    EXPECT_TRUE(FAILED(factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, nullptr, sizeof(BOOL))));

    // The handle is a plain number with no window behind it; the factory only has to accept it and
    // give it back.
    EXPECT_EQ(factory->MakeWindowAssociation(7, DXGI_MWA_NO_ALT_ENTER), S_OK);
    HWND associated = 0;
    EXPECT_EQ(factory->GetWindowAssociation(&associated), S_OK);
    EXPECT_EQ(associated, 7);
    EXPECT_TRUE(FAILED(factory->MakeWindowAssociation(7, 0x100)));
}

// Headless there are no outputs; with a display each SDL display is one, and
// its mode list follows the count-then-fill protocol.
TEST(DxgiFactory, OutputsFollowTheDisplays)
{
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    ComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    ComPtr<IDXGIOutput> output;
    // Holds only while nothing in this process has started SDL video, so it is checked before the
    // test starts it itself.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_EQ(adapter->EnumOutputs(0, &output), DXGI_ERROR_NOT_FOUND);
    }

    // SDL counts these calls per subsystem; the SDL_QuitSubSystem at the end of the test balances
    // this one. The skip needs no such call because the start failed.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display: " << SDL_GetError();
    const int displays = SDL_GetNumVideoDisplays();
    UINT outputs = 0;
    for (ComPtr<IDXGIOutput> o; adapter->EnumOutputs(outputs, &o) == S_OK; o.Reset())
        ++outputs;
    EXPECT_EQ(outputs, static_cast<UINT>(displays));
    ASSERT_GT(outputs, 0u);

    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    // DXGI gives edges and SDL gives a size, so the differences are compared. Output 0 is expected
    // to be SDL display 0.
    EXPECT_EQ(desc.DesktopCoordinates.right - desc.DesktopCoordinates.left, bounds.w);
    EXPECT_EQ(desc.DesktopCoordinates.bottom - desc.DesktopCoordinates.top, bounds.h);

    UINT modeCount = 0;
    // A null array asks for the count alone; the second call must pass the same format and flags
    // for that count to fit.
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &modeCount, nullptr),
              S_OK);
    ASSERT_GT(modeCount, 0u);
    std::vector<DXGI_MODE_DESC> modes(modeCount);
    ASSERT_EQ(
        output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &modeCount, modes.data()),
        S_OK);
    EXPECT_EQ(modes[0].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_GT(modes[0].Width, 0u);
    // A non-null array with room for zero entries must report that there is more data, instead of
    // being taken as a question for the count.
    UINT shortList = 0;
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &shortList, modes.data()),
              modeCount > 0 ? DXGI_ERROR_MORE_DATA : S_OK);
    // The output and adapter are released while SDL video is still running, before the subsystem
    // they describe goes away.
    output.Reset();
    adapter.Reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The exit report lists what is alive, and nothing once all is released.
TEST(DxgiDebug, ReportListsLiveObjectsUntilReleased)
{
    ComPtr<IDXGIDebug1> debug;
    ASSERT_EQ(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&debug)), S_OK);
    ComPtr<IDXGIFactory6> factory = MakeFactory();
    ComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);

    // The report is written to stderr, so it can be read only by capturing that stream around the
    // call. Each capture must be ended by GetCapturedStderr before the next one starts.
    testing::internal::CaptureStderr();
    ASSERT_EQ(debug->ReportLiveObjects(DXGI_DEBUG_ALL, DXGI_DEBUG_RLO_IGNORE_INTERNAL), S_OK);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("IDXGIFactory"), std::string::npos) << report;
    EXPECT_NE(report.find("IDXGIAdapter"), std::string::npos) << report;

    // These are the test's last references to the two objects. The debug interface stays alive, so
    // the zero count below also shows that it does not list itself.
    adapter.Reset();
    factory.Reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(debug->ReportLiveObjects(DXGI_DEBUG_ALL, DXGI_DEBUG_RLO_IGNORE_INTERNAL), S_OK);
    report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(": 0 live objects"), std::string::npos) << report;
    EXPECT_EQ(report.find("Live DXGI"), std::string::npos) << report;
}

} // namespace
