/*
 * Adds a way to ask the factory whether an optional feature exists before using it, and a way to
 * hand HDR metadata to a swap chain.
 */
#pragma once
// DXGI 1.5: factory feature queries (tearing), HDR metadata.

#include "dxgi1_4.h"

typedef enum DXGI_FEATURE {
    DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0,
} DXGI_FEATURE;

typedef enum DXGI_HDR_METADATA_TYPE {
    DXGI_HDR_METADATA_TYPE_NONE = 0,
    DXGI_HDR_METADATA_TYPE_HDR10 = 1,
    DXGI_HDR_METADATA_TYPE_HDR10PLUS = 2,
} DXGI_HDR_METADATA_TYPE;

interface IDXGISwapChain4 : public IDXGISwapChain3 {
    virtual HRESULT STDMETHODCALLTYPE SetHDRMetaData(DXGI_HDR_METADATA_TYPE type, UINT size, void* metaData) = 0;
};
// The type argument decides what metaData points to, and size must match that structure.
KELVANE_DXGI_IID(IDXGISwapChain4, 0x40)

interface IDXGIFactory5 : public IDXGIFactory4 {
    // DXGI_FEATURE_PRESENT_ALLOW_TEARING answers a BOOL (4 bytes).
    virtual HRESULT STDMETHODCALLTYPE CheckFeatureSupport(DXGI_FEATURE feature, void* featureSupportData,
                                                          UINT featureSupportDataSize) = 0;
};
// Pass a BOOL and sizeof(BOOL): a C++ bool is usually 1 byte, too small for the answer.
KELVANE_DXGI_IID(IDXGIFactory5, 0x41)
