#pragma once
// Reference counting, interface lookup, debug names and live-object bookkeeping
// shared by every object of the Direct3D 12 runtime.

#include <windows.h> // first: the stub types d3d12.h builds on
#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <dxguids/dxguids.h> // __uuidof for the D3D12 interfaces

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>

namespace standin::d3d12 {

// Every runtime object registers itself here so that the exit report can list
// what is still alive.
class LiveObject {
public:
    explicit LiveObject(const char* kind);
    virtual ~LiveObject();
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;

    const char* Kind() const { return kind_; }
    std::string DebugName() const;
    void SetDebugName(const wchar_t* name);
    virtual ULONG CurrentRefCount() const = 0;

private:
    const char* kind_;
    mutable std::mutex nameMutex_;
    std::string name_;
};

std::string Utf8FromWide(const wchar_t* text);

template <class... Interfaces>
inline bool IidIsOneOf(REFIID riid)
{
    return ((riid == __uuidof(Interfaces)) || ...);
}

// IUnknown with an atomic reference count: in-flight worker threads release
// objects while the main thread records.
template <class Interface>
class ComObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || Implements(riid)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG RefCountNow() const { return refs_.load(std::memory_order_relaxed); }

protected:
    virtual ~ComObject() = default;
    // Whether riid names Interface or one of its bases.
    virtual bool Implements(REFIID riid) const = 0;

private:
    std::atomic<ULONG> refs_{1};
};

// ID3D12Object: the debug name and (unused) private data.
template <class Interface>
class Object : public ComObject<Interface>, public LiveObject {
public:
    explicit Object(const char* kind)
        : LiveObject(kind)
    {}
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR name) override
    {
        SetDebugName(name);
        OnNameChanged();
        return S_OK;
    }
    ULONG CurrentRefCount() const override { return this->RefCountNow(); }

protected:
    virtual void OnNameChanged() {}
};

class Device;

// Keeps its device alive: objects may be released after the application let go
// of the device, and the device waits for the GPU before it goes.
template <class Interface>
class DeviceChild : public Object<Interface> {
public:
    DeviceChild(const char* kind, Device* device);
    ~DeviceChild() override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override;
    Device* Owner() const { return device_; }

private:
    Device* device_;
};

} // namespace standin::d3d12
