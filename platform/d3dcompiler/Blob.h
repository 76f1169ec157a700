/*
 * Blob takes over a byte vector by move and owns it until the last Release deletes the object, so
 * pointers from GetBufferPointer die with it.
 */
#pragma once
// A reference-counted byte buffer behind ID3DBlob.

#include <wsl/winadapter.h>
#include <d3dcommon.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace standin {

class Blob final : public ID3D10Blob {
public:
    explicit Blob(std::vector<std::byte> bytes)
        : bytes_(std::move(bytes))
    {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override;
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override;

private:
    // Private so that only Release can destroy a blob.
    ~Blob() = default;

    // The creator's reference.
    std::atomic<ULONG> refCount_{1};
    std::vector<std::byte> bytes_;
};

} // namespace standin
