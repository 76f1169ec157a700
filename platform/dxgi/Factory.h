/*
 * Declares the object through which a program reaches adapters and swap chains, up to the
 * IDXGIFactory6 level. The adapter list is fixed at construction and read without a lock, while
 * the associated window can change at any time and has its own mutex. The stereo and occlusion
 * notifications are stubs: registering answers E_NOTIMPL and unregistering does nothing.
 */
#pragma once
// The DXGI factory: adapter enumeration, feature queries and swap-chain creation.

#include "platform/dxgi/Adapter.h"
#include "platform/dxgi/DxgiObject.h"

#include <mutex>
#include <vector>

namespace standin::dxgi {

// IDXGIFactory6 derives from all the other interfaces listed, so one set of overrides serves every
// version a program may ask for.
class Factory final : public DxgiObject<IDXGIFactory6, IDXGIObject, IDXGIFactory, IDXGIFactory1, IDXGIFactory2,
                                        IDXGIFactory3, IDXGIFactory4, IDXGIFactory5> {
public:
    explicit Factory(UINT creationFlags);

    // IDXGIObject
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;
    // IDXGIFactory
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** adapterObject) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND windowHandle, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* windowHandle) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(void* module, IDXGIAdapter** adapter) override;
    // IDXGIFactory1
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT adapter, IDXGIAdapter1** adapterObject) override;
    // Answers without looking at the system again, since the snapshot is not compared with the
    // devices present now.
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    // IDXGIFactory2
    BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown* device, HWND hwnd, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                     IDXGIOutput* restrictToOutput,
                                                     IDXGISwapChain1** swapChain) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChainForCoreWindow(IUnknown*, IUnknown*, const DXGI_SWAP_CHAIN_DESC1*,
                                                           IDXGIOutput*, IDXGISwapChain1**) override;
    HRESULT STDMETHODCALLTYPE GetSharedResourceAdapterLuid(HANDLE, LUID*) override { return E_NOTIMPL; }
    // The register calls fail without writing a cookie, so a caller has nothing valid to hand to
    // the matching unregister calls.
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusWindow(HWND, UINT, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusEvent(HANDLE, DWORD*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE UnregisterStereoStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusWindow(HWND, UINT, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusEvent(HANDLE, DWORD*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE UnregisterOcclusionStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE CreateSwapChainForComposition(IUnknown*, const DXGI_SWAP_CHAIN_DESC1*, IDXGIOutput*,
                                                            IDXGISwapChain1**) override;
    // IDXGIFactory3
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return creationFlags_; }
    // IDXGIFactory4
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID adapterLuid, REFIID riid, void** adapter) override;
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID riid, void** adapter) override;
    // IDXGIFactory5
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT dataSize) override;
    // IDXGIFactory6
    HRESULT STDMETHODCALLTYPE EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE gpuPreference, REFIID riid,
                                                         void** adapterObject) override;

    // Physical devices in the order the system lists them (EnumAdapters order).
    const std::vector<AdapterInfo>& Adapters() const { return adapters_; }

private:
    // Private, so that a factory cannot live on the stack or be deleted directly; it ends through
    // reference counting.
    ~Factory() override = default;
    // info may be null, which reports that no adapter matched.
    HRESULT MakeAdapter(const AdapterInfo* info, REFIID riid, void** adapter);

    UINT creationFlags_;
    // Not changed after construction, so pointers to its elements and the reference from
    // Adapters() hold for as long as the factory lives.
    std::vector<AdapterInfo> adapters_;
    // Guards associatedWindow_ and nothing else.
    std::mutex associationMutex_;
    // Stays 0 until MakeWindowAssociation sets it; a later call replaces the earlier handle.
    HWND associatedWindow_ = 0;
};

} // namespace standin::dxgi
