// IDXGIDebug1: the live-object report written at program exit.

#include <dxgidebug.h>

#include "platform/dxgi/DxgiObject.h"
#include "platform/d3d12/VulkanBridge.h"

#include <iostream>
#include <sstream>

namespace standin::dxgi {
namespace {

// Not a LiveObject itself: the report is about the objects the program made.
class Debug final : public IDXGIDebug1 {
public:
    // Relaxed order is enough, since whoever adds a reference already holds one.
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Acquire-release order makes other threads' writes to the object visible before the last
        // owner deletes it. The count is kept in a local because the member may be gone by the
        // return.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // These interfaces form one inheritance chain, so one pointer serves them all.
        if (IidIsOneOf<IUnknown, IDXGIDebug, IDXGIDebug1>(riid)) {
            AddRef();
            *object = static_cast<IDXGIDebug1*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // Lists the Direct3D 12 runtime's objects and DXGI's own, in one block on
    // stderr (the debugger output of this platform).
    HRESULT STDMETHODCALLTYPE ReportLiveObjects(GUID apiid, DXGI_DEBUG_RLO_FLAGS flags) override
    {
        const bool all = apiid == DXGI_DEBUG_ALL;
        // Unknown identifiers are refused before anything is written. DXGI_DEBUG_APP is accepted
        // but selects neither list below, so its report shows 0 objects.
        if (!all && apiid != DXGI_DEBUG_DX && apiid != DXGI_DEBUG_DXGI && apiid != DXGI_DEBUG_APP)
            return E_INVALIDARG;
        // Details are collected first because the heading, which is printed above them, needs the
        // total.
        std::ostringstream details;
        size_t count = 0;
        if (all || apiid == DXGI_DEBUG_DX)
            count += standin::ReportLiveObjects(details);
        if (all || apiid == DXGI_DEBUG_DXGI)
            count += ReportLiveDxgiObjects(details);
        std::ostringstream report;
        report << "Live objects report: " << count << " live object" << (count == 1 ? "" : "s") << '\n';
        // The list is left out only when SUMMARY is set without DETAIL or IGNORE_INTERNAL. Flags
        // of zero therefore print it, and so does SUMMARY combined with DETAIL.
        if (flags & (DXGI_DEBUG_RLO_DETAIL | DXGI_DEBUG_RLO_IGNORE_INTERNAL) || !(flags & DXGI_DEBUG_RLO_SUMMARY))
            report << details.str();
        std::cerr << report.str() << std::flush;
        return S_OK;
    }

    // Tracking is not kept per thread, so both switches do nothing and the query below gives a
    // constant answer.
    void STDMETHODCALLTYPE EnableLeakTrackingForThread() override {}
    void STDMETHODCALLTYPE DisableLeakTrackingForThread() override {}
    BOOL STDMETHODCALLTYPE IsLeakTrackingEnabledForThread() override { return TRUE; }

private:
    ~Debug() = default;
    std::atomic<ULONG> refs_{1};
};

} // namespace
} // namespace standin::dxgi

HRESULT WINAPI DXGIGetDebugInterface1(UINT flags, REFIID riid, void** debug)
{
    if (!debug)
        return E_POINTER;
    *debug = nullptr;
    if (flags != 0)
        return E_INVALIDARG;
    auto* object = new standin::dxgi::Debug();
    const HRESULT hr = object->QueryInterface(riid, debug);
    // Drops the creation reference. On success the count goes from 1 to 2 in QueryInterface and
    // back to 1, the caller's. On an unsupported riid it falls to 0 here and the object is
    // deleted, with *debug null.
    object->Release();
    return hr;
}
