/*
 * Declares how to list DXGI objects that were never released. A caller gets the interface from
 * DXGIGetDebugInterface1 rather than from a factory, then passes one of the producer IDs and a set
 * of flags to ReportLiveObjects.
 */
#pragma once
// DXGI debug interface: the live-object report.

#include "dxgi.h"

typedef GUID DXGI_DEBUG_ID;

// Being inline, each ID is one object shared by all sources that include the header.
inline constexpr DXGI_DEBUG_ID DXGI_DEBUG_ALL = {
    0xe48ae283, 0xda80, 0x490b, {0x87, 0xe6, 0x43, 0xe9, 0xa9, 0xcf, 0xda, 0x08}};
inline constexpr DXGI_DEBUG_ID DXGI_DEBUG_DX = {
    0x35cdd7fc, 0x13b2, 0x421d, {0xa5, 0xd7, 0x7e, 0x44, 0x51, 0x28, 0x7d, 0x64}};
inline constexpr DXGI_DEBUG_ID DXGI_DEBUG_DXGI = {
    0x25cddaa4, 0xb1c6, 0x47e1, {0xac, 0x3e, 0x98, 0x87, 0x5b, 0x5a, 0x2e, 0x2a}};
inline constexpr DXGI_DEBUG_ID DXGI_DEBUG_APP = {
    0x06cd6e01, 0x4219, 0x4ebd, {0x87, 0x09, 0x27, 0xed, 0x23, 0x36, 0x0c, 0x62}};

typedef enum DXGI_DEBUG_RLO_FLAGS {
    DXGI_DEBUG_RLO_SUMMARY = 0x1,
    DXGI_DEBUG_RLO_DETAIL = 0x2,
    DXGI_DEBUG_RLO_IGNORE_INTERNAL = 0x4,
    // Union of the three bits above, 1 | 2 | 4 = 7, so it includes IGNORE_INTERNAL.
    DXGI_DEBUG_RLO_ALL = 0x7,
} DXGI_DEBUG_RLO_FLAGS;

interface IDXGIDebug : public IUnknown {
    // Writes the objects of the given producer that are still alive (here: to stderr).
    virtual HRESULT STDMETHODCALLTYPE ReportLiveObjects(GUID apiid, DXGI_DEBUG_RLO_FLAGS flags) = 0;
};
KELVANE_DXGI_IID(IDXGIDebug, 0x60)

interface IDXGIDebug1 : public IDXGIDebug {
    virtual void STDMETHODCALLTYPE EnableLeakTrackingForThread() = 0;
    virtual void STDMETHODCALLTYPE DisableLeakTrackingForThread() = 0;
    virtual BOOL STDMETHODCALLTYPE IsLeakTrackingEnabledForThread() = 0;
};
// The three added methods take no thread argument: they concern the calling thread.
KELVANE_DXGI_IID(IDXGIDebug1, 0x61)

HRESULT WINAPI DXGIGetDebugInterface1(UINT flags, REFIID riid, void** debug);
