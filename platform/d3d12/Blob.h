/*
 * Owns a byte vector under a COM reference count that starts at one; the Release that drops it to
 * zero frees the bytes.
 */
#pragma once
// ID3DBlob holding bytes: serialised root signatures and their error texts.

#include "platform/d3d12/ComObject.h"

#include <d3dcommon.h>

#include <string>
#include <vector>

namespace standin::d3d12 {

class Blob final : public ComObject<ID3D10Blob> {
public:
    explicit Blob(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes))
    {}
    static Blob* FromText(const std::string& text)
    {
        // The extra 1 copies the terminating null, so "abc" gives a buffer size of 4.
        return new Blob(std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes_.data(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes_.size(); }

protected:
    bool Implements(REFIID riid) const override
    {
        static const GUID blob = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};
        return riid == blob;
    }

private:
    // Not resized after construction, so pointers from GetBufferPointer hold until the last
    // Release.
    std::vector<uint8_t> bytes_;
};

} // namespace standin::d3d12
