#pragma once
// Base of every GPU object the framework hands out: one Direct3D 12 resource,
// the capabilities of its format (queried once at creation) and its name.

#include <windows.h>

#include <d3d12.h>
#include <dxguids/dxguids.h> // interface ids for IID_PPV_ARGS and ComPtr::As
#include <wrl/client.h>

#include <memory>
#include <string>

using Microsoft::WRL::ComPtr;

class Device;

class Resource {
public:
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void SetName(const std::wstring& name);
    const std::wstring& GetName() const { return resourceName; }

    Device& GetDevice() const { return device; }
    ComPtr<ID3D12Resource> GetD3D12Resource() const { return d3d12Resource; }
    // The resource's description, or a zeroed one when there is no resource.
    D3D12_RESOURCE_DESC GetD3D12ResourceDesc() const;
    const D3D12_CLEAR_VALUE* GetClearValue() const { return clearValue.get(); }

    bool CheckFormatSupport(D3D12_FORMAT_SUPPORT1 formatSupport) const;
    bool CheckFormatSupport(D3D12_FORMAT_SUPPORT2 formatSupport) const;

protected:
    // Creates a committed default-heap resource in the COMMON state and
    // registers it with the global state tracker.
    Resource(Device& device, const D3D12_RESOURCE_DESC& resourceDesc, const D3D12_CLEAR_VALUE* clearValue = nullptr);
    // Wraps an existing resource (may be null); its creator registered its state.
    Resource(Device& device, ComPtr<ID3D12Resource> resource, const D3D12_CLEAR_VALUE* clearValue = nullptr);

    Device& device;
    ComPtr<ID3D12Resource> d3d12Resource;
    D3D12_FEATURE_DATA_FORMAT_SUPPORT formatSupport{};
    std::unique_ptr<D3D12_CLEAR_VALUE> clearValue;
    std::wstring resourceName;

private:
    void CheckFeatureSupport();
};
