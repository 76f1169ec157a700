/*
 * Completes the chain of factory and adapter versions: a caller walks the adapters in order of
 * preference and reads the fullest description from each.
 */
#pragma once
// DXGI 1.6: adapter enumeration by GPU preference, adapter description 3.

#include "dxgi1_5.h"

typedef enum DXGI_GPU_PREFERENCE {
    DXGI_GPU_PREFERENCE_UNSPECIFIED = 0,
    DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1,
    DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2,
} DXGI_GPU_PREFERENCE;

// REMOTE and SOFTWARE keep their values from DXGI_ADAPTER_FLAG; the further bits exist only here.
// Combining two flags with | gives an integer, which C++ needs cast back before it can go into
// Flags.
typedef enum DXGI_ADAPTER_FLAG3 {
    DXGI_ADAPTER_FLAG3_NONE = 0,
    DXGI_ADAPTER_FLAG3_REMOTE = 1,
    DXGI_ADAPTER_FLAG3_SOFTWARE = 2,
    DXGI_ADAPTER_FLAG3_ACG_COMPATIBLE = 4,
    DXGI_ADAPTER_FLAG3_SUPPORT_MONITORED_FENCES = 8,
    DXGI_ADAPTER_FLAG3_SUPPORT_NON_MONITORED_FENCES = 0x10,
    DXGI_ADAPTER_FLAG3_KEYED_MUTEX_CONFORMANCE = 0x20,
} DXGI_ADAPTER_FLAG3;

// Same order as DXGI_ADAPTER_DESC2, but Flags has the enumeration type instead of UINT.
typedef struct DXGI_ADAPTER_DESC3 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    DXGI_ADAPTER_FLAG3 Flags;
    DXGI_GRAPHICS_PREEMPTION_GRANULARITY GraphicsPreemptionGranularity;
    DXGI_COMPUTE_PREEMPTION_GRANULARITY ComputePreemptionGranularity;
} DXGI_ADAPTER_DESC3;

interface IDXGIAdapter4 : public IDXGIAdapter3 {
    virtual HRESULT STDMETHODCALLTYPE GetDesc3(DXGI_ADAPTER_DESC3* desc) = 0;
};
KELVANE_DXGI_IID(IDXGIAdapter4, 0x50)

interface IDXGIFactory6 : public IDXGIFactory5 {
    // Adapters ordered by preference: for HIGH_PERFORMANCE, discrete before
    // integrated before virtual before CPU devices. DXGI_ERROR_NOT_FOUND past the end.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE gpuPreference,
                                                                 REFIID riid, void** adapterObject) = 0;
};
// The index counts within the chosen order, so adapter 0 can be a different device for another
// preference; keep the LUID, not the index.
KELVANE_DXGI_IID(IDXGIFactory6, 0x51)
