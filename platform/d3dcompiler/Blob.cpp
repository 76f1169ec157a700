#include "platform/d3dcompiler/Blob.h"

#include <d3dcompiler.h>

namespace standin {

HRESULT STDMETHODCALLTYPE Blob::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == __uuidof(ID3D10Blob) || riid == __uuidof(IUnknown)) {
        *object = static_cast<ID3D10Blob*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Blob::AddRef()
{
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG STDMETHODCALLTYPE Blob::Release()
{
    const ULONG remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

// An empty blob still hands out a valid (non-null) pointer, as callers may
// pass it on without checking the size first.
LPVOID STDMETHODCALLTYPE Blob::GetBufferPointer()
{
    static std::byte empty{};
    return bytes_.empty() ? &empty : bytes_.data();
}

SIZE_T STDMETHODCALLTYPE Blob::GetBufferSize()
{
    return bytes_.size();
}

} // namespace standin
