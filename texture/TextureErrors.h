// Failure codes returned by the texture readers (Win32 errors wrapped as HRESULTs,
// as the platform reports them).
#pragma once

#include <windows.h>

namespace DirectX::TextureErrors {

constexpr HRESULT FromWin32(unsigned long code) noexcept
{
    return static_cast<HRESULT>((code & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

constexpr HRESULT FileNotFound = FromWin32(2);   // ERROR_FILE_NOT_FOUND
constexpr HRESULT InvalidData = FromWin32(13);   // ERROR_INVALID_DATA
constexpr HRESULT EndOfFile = FromWin32(38);     // ERROR_HANDLE_EOF: file shorter than its header says
constexpr HRESULT NotSupported = FromWin32(50);  // ERROR_NOT_SUPPORTED
constexpr HRESULT FileTooLarge = FromWin32(223); // ERROR_FILE_TOO_LARGE
// The content matches none of the decoders of the generic image reader.
constexpr HRESULT UnknownImageFormat = static_cast<HRESULT>(0x88982F50u); // WINCODEC_ERR_COMPONENTNOTFOUND
// A recognised image whose data cannot be decoded.
constexpr HRESULT BadImage = static_cast<HRESULT>(0x88982F60u); // WINCODEC_ERR_BADIMAGE

} // namespace DirectX::TextureErrors
