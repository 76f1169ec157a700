#pragma once
// One DXGI adapter per Vulkan physical device.

#include "platform/dxgi/DxgiObject.h"
// After the DXGI headers, which bring the COM adapter that d3d12.h needs.
#include "platform/d3d12/VulkanBridge.h"

#include <vulkan/vulkan.h>

namespace standin::dxgi {

class Factory;

// What the factory learnt about a physical device when it enumerated them.
struct AdapterInfo {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    DXGI_ADAPTER_DESC1 desc{};
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};

class Adapter final
    : public DxgiObject<IDXGIAdapter4, IDXGIObject, IDXGIAdapter, IDXGIAdapter1, IDXGIAdapter2, IDXGIAdapter3>,
      public IVulkanAdapter {
public:
    Adapter(Factory* factory, const AdapterInfo& info);

    // IVulkanAdapter: how D3D12CreateDevice finds the device behind the adapter.
    VkPhysicalDevice GetVkPhysicalDevice() const override { return info_.physicalDevice; }

    // IDXGIObject
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;
    // IDXGIAdapter
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** outputObject) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID interfaceName, LARGE_INTEGER* umdVersion) override;
    // IDXGIAdapter1..4
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE GetDesc2(DXGI_ADAPTER_DESC2* desc) override;
    HRESULT STDMETHODCALLTYPE GetDesc3(DXGI_ADAPTER_DESC3* desc) override;
    HRESULT STDMETHODCALLTYPE RegisterHardwareContentProtectionTeardownStatusEvent(HANDLE, DWORD*) override;
    void STDMETHODCALLTYPE UnregisterHardwareContentProtectionTeardownStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                   DXGI_QUERY_VIDEO_MEMORY_INFO* info) override;
    HRESULT STDMETHODCALLTYPE SetVideoMemoryReservation(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                        UINT64 reservation) override;
    HRESULT STDMETHODCALLTYPE RegisterVideoMemoryBudgetChangeNotificationEvent(HANDLE, DWORD*) override;
    void STDMETHODCALLTYPE UnregisterVideoMemoryBudgetChangeNotification(DWORD) override {}

private:
    ~Adapter() override;

    Factory* factory_; // holds a reference
    AdapterInfo info_;
    UINT64 reservation_[2] = {};
};

} // namespace standin::dxgi
