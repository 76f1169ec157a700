#pragma once
// DXGI 1.3: frame-latency waitable swap chains, debug factory flag, factory 2 entry point.

#include "dxgi1_2.h"

#define DXGI_CREATE_FACTORY_DEBUG 0x1

typedef struct DXGI_MATRIX_3X2_F {
    FLOAT _11, _12;
    FLOAT _21, _22;
    FLOAT _31, _32;
} DXGI_MATRIX_3X2_F;

interface IDXGISwapChain2 : public IDXGISwapChain1 {
    virtual HRESULT STDMETHODCALLTYPE SetSourceSize(UINT width, UINT height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSourceSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT maxLatency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT* maxLatency) = 0;
    // Signalled when the swap chain can take another frame (needs
    // DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT). The caller closes it.
    virtual HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F* matrix) = 0;
};
KELVANE_DXGI_IID(IDXGISwapChain2, 0x20)

interface IDXGIFactory3 : public IDXGIFactory2 {
    virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
};
KELVANE_DXGI_IID(IDXGIFactory3, 0x21)

HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** factory);
