// Helpers shared by the texture readers: reading a whole file named by a wide
// path, and bounds-checked little-endian access to a byte buffer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DirectX::Detail {

// UTF-32 (wchar_t) to UTF-8. Returns false for code points that are not Unicode
// scalar values.
bool WideToUtf8(const wchar_t* wide, std::string& utf8);

// Reads the whole regular file. Fails with FileNotFound when there is no
// regular file of that name, E_INVALIDARG for a null or unconvertible name.
HRESULT ReadWholeFile(const wchar_t* szFile, std::vector<uint8_t>& bytes) noexcept;

inline uint16_t LoadU16(const uint8_t* p) noexcept
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadU32(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Largest width or height accepted from a file: the largest texture the
// graphics API can create. Guards the decoders against absurd allocations.
constexpr size_t MaxTextureDimension = 16384;

} // namespace DirectX::Detail
