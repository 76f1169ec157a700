/*
 * Answers adapter queries from the AdapterInfo copied in at construction, without calling Vulkan.
 * The description getters all draw on that one stored DXGI_ADAPTER_DESC1, cut short or extended to
 * fit each version of the struct. The only state that changes afterwards is the reservation table,
 * written by SetVideoMemoryReservation and read by QueryVideoMemoryInfo. The adapter keeps its
 * factory alive for its own lifetime, and hands itself to the outputs it creates.
 */
#include "platform/dxgi/Adapter.h"

#include "platform/dxgi/Factory.h"
#include "platform/dxgi/Output.h"

#include <algorithm>
#include <cstring>

namespace standin::dxgi {

Adapter::Adapter(Factory* factory, const AdapterInfo& info)
    : DxgiObject("IDXGIAdapter")
    , factory_(factory)
    , info_(info)
{
    // Pairs with the Release in the destructor and keeps factory_ valid for GetParent.
    factory_->AddRef();
}

Adapter::~Adapter()
{
    factory_->Release();
}

HRESULT STDMETHODCALLTYPE Adapter::GetParent(REFIID riid, void** parent)
{
    // QueryInterface adds the reference that the caller must release.
    return factory_->QueryInterface(riid, parent);
}

HRESULT STDMETHODCALLTYPE Adapter::EnumOutputs(UINT output, IDXGIOutput** outputObject)
{
    if (!outputObject)
        return E_INVALIDARG;
    *outputObject = nullptr;
    // Valid indices run from 0 to Count() - 1. With one output, index 1 returns NOT_FOUND, the
    // usual signal that ends an enumeration loop.
    if (output >= static_cast<UINT>(Output::Count()))
        return DXGI_ERROR_NOT_FOUND;
    *outputObject = new Output(this, static_cast<int>(output));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    // The older struct is the newer one without its trailing Flags; this check proves that the
    // copy stops exactly where Flags begins.
    static_assert(offsetof(DXGI_ADAPTER_DESC1, Flags) == sizeof(DXGI_ADAPTER_DESC));
    std::memcpy(desc, &info_.desc, sizeof *desc);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc1(DXGI_ADAPTER_DESC1* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = info_.desc;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc2(DXGI_ADAPTER_DESC2* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = {};
    // Must come before the granularity fields are set: DXGI_ADAPTER_DESC1 can end in padding, and
    // copying its full size then spills onto the first field after Flags.
    std::memcpy(desc, &info_.desc, sizeof info_.desc);
    desc->GraphicsPreemptionGranularity = DXGI_GRAPHICS_PREEMPTION_DMA_BUFFER_BOUNDARY;
    desc->ComputePreemptionGranularity = DXGI_COMPUTE_PREEMPTION_DMA_BUFFER_BOUNDARY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc3(DXGI_ADAPTER_DESC3* desc)
{
    if (!desc)
        return E_INVALIDARG;
    DXGI_ADAPTER_DESC2 desc2{};
    GetDesc2(&desc2);
    // The two versions differ only in the type of Flags, so the bytes are copied whole and Flags
    // is then assigned through its own type.
    static_assert(sizeof(DXGI_ADAPTER_DESC2) == sizeof(DXGI_ADAPTER_DESC3));
    std::memcpy(desc, &desc2, sizeof desc2);
    desc->Flags = static_cast<DXGI_ADAPTER_FLAG3>(desc2.Flags);
    return S_OK;
}

// Only the Direct3D 12 device interface is offered on top of an adapter; the
// older interface check is for Direct3D 10/11 devices, which do not exist here.
HRESULT STDMETHODCALLTYPE Adapter::CheckInterfaceSupport(REFGUID, LARGE_INTEGER*)
{
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE Adapter::RegisterHardwareContentProtectionTeardownStatusEvent(HANDLE, DWORD*)
{
    return DXGI_ERROR_UNSUPPORTED;
}

// The budget is the heap size; usage is not tracked per process.
HRESULT STDMETHODCALLTYPE Adapter::QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                        DXGI_QUERY_VIDEO_MEMORY_INFO* info)
{
    // Only node 0 exists. The group test also keeps the index into the two-element reservation_ in
    // range.
    if (!info || nodeIndex != 0 ||
        (group != DXGI_MEMORY_SEGMENT_GROUP_LOCAL && group != DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL))
        return E_INVALIDARG;
    const UINT64 budget =
        group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL ? info_.desc.DedicatedVideoMemory : info_.desc.SharedSystemMemory;
    info->Budget = budget;
    info->CurrentUsage = 0;
    // Half the budget is offered: 8 GiB gives 4 GiB.
    info->AvailableForReservation = budget / 2;
    info->CurrentReservation = reservation_[group];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::SetVideoMemoryReservation(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                                             UINT64 reservation)
{
    if (nodeIndex != 0 || (group != DXGI_MEMORY_SEGMENT_GROUP_LOCAL && group != DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL))
        return E_INVALIDARG;
    // Only remembered, per segment group, for QueryVideoMemoryInfo to report back; no memory is
    // set aside here.
    reservation_[group] = reservation;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::RegisterVideoMemoryBudgetChangeNotificationEvent(HANDLE, DWORD*)
{
    return DXGI_ERROR_UNSUPPORTED;
}

} // namespace standin::dxgi
