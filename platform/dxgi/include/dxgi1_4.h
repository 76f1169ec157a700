/*
 * Adds what a Direct3D 12 renderer needs each frame and for its memory planning. The swap chain
 * tells which buffer to draw into next, the adapter reports a memory budget per segment group, and
 * the factory finds an adapter again from the LUID in its description.
 */
#pragma once
// DXGI 1.4: back-buffer index, video-memory queries, adapter lookup by LUID.

#include "dxgi1_3.h"

// LOCAL is the memory fastest for the GPU, on a discrete card its own; NON_LOCAL is the rest,
// usually system memory.
typedef enum DXGI_MEMORY_SEGMENT_GROUP {
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1,
} DXGI_MEMORY_SEGMENT_GROUP;

typedef struct DXGI_QUERY_VIDEO_MEMORY_INFO {
    // Bytes, like the other fields. The budget can change while the program runs, and CurrentUsage
    // can exceed it, so test before computing Budget - CurrentUsage: unsigned, it would wrap to a
    // huge number.
    UINT64 Budget;
    UINT64 CurrentUsage;
    UINT64 AvailableForReservation;
    UINT64 CurrentReservation;
} DXGI_QUERY_VIDEO_MEMORY_INFO;

interface IDXGISwapChain3 : public IDXGISwapChain2 {
    virtual UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colorSpace,
                                                             UINT* colorSpaceSupport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE colorSpace) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format,
                                                     UINT swapChainFlags, const UINT* creationNodeMask,
                                                     IUnknown* const* presentQueue) = 0;
};
// Read the index again after each Present or resize instead of counting along. The two arrays of
// ResizeBuffers1 carry no length of their own: in DXGI they hold one entry per buffer, so three
// buffers need three masks and three queues.
KELVANE_DXGI_IID(IDXGISwapChain3, 0x30)

interface IDXGIAdapter3 : public IDXGIAdapter2 {
    virtual HRESULT STDMETHODCALLTYPE RegisterHardwareContentProtectionTeardownStatusEvent(HANDLE event,
                                                                                           DWORD* cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterHardwareContentProtectionTeardownStatus(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                           DXGI_QUERY_VIDEO_MEMORY_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoMemoryReservation(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                                UINT64 reservation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterVideoMemoryBudgetChangeNotificationEvent(HANDLE event, DWORD* cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterVideoMemoryBudgetChangeNotification(DWORD cookie) = 0;
};
KELVANE_DXGI_IID(IDXGIAdapter3, 0x31)

interface IDXGIFactory4 : public IDXGIFactory3 {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID adapterLuid, REFIID riid, void** adapter) = 0;
    // The software rasteriser adapter.
    virtual HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID riid, void** adapter) = 0;
};
KELVANE_DXGI_IID(IDXGIFactory4, 0x32)
