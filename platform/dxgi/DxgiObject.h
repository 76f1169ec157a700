#pragma once
// Reference counting, interface lookup and live-object bookkeeping shared by the
// DXGI objects (factory, adapters, outputs, swap chains).

#include <dxgi1_6.h>

#include <atomic>
#include <cstddef>
#include <ostream>

namespace standin::dxgi {

template <class... Interfaces>
bool IidIsOneOf(REFIID riid)
{
    return ((riid == __uuidof(Interfaces)) || ...);
}

// Base of every DXGI object: an atomic reference count (objects are released on
// worker threads too) and an entry in the live-object list while it exists.
class LiveObject {
public:
    explicit LiveObject(const char* kind);
    virtual ~LiveObject();
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;

    const char* Kind() const { return kind_; }
    ULONG RefCountNow() const { return refs_.load(std::memory_order_relaxed); }

protected:
    ULONG AddRefImpl() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG ReleaseImpl()
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    const char* kind_;
    std::atomic<ULONG> refs_{1};
};

// Writes one line per live DXGI object and returns how many there were.
size_t ReportLiveDxgiObjects(std::ostream& out);

// IUnknown for a class whose interfaces form one chain (Interface and its bases),
// so that every supported IID maps to the same pointer. Bases... lists every
// interface the object answers besides IUnknown.
template <class Interface, class... Bases>
class ComObject : public Interface, public LiveObject {
public:
    explicit ComObject(const char* kind)
        : LiveObject(kind)
    {}

    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IidIsOneOf<IUnknown, Interface, Bases...>(riid)) {
            AddRefImpl();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
};

// IDXGIObject's private-data methods, which nothing here uses.
template <class Interface, class... Bases>
class DxgiObject : public ComObject<Interface, Bases...> {
public:
    using ComObject<Interface, Bases...>::ComObject;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
};

} // namespace standin::dxgi
