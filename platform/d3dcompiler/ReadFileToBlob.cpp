// D3DReadFileToBlob and D3DCreateBlob.

#include <d3dcompiler.h>

#include "platform/d3dcompiler/Blob.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Win32 error codes as HRESULTs (FACILITY_WIN32).
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001E);

// wchar_t holds UTF-32 here; the file system wants UTF-8.
std::string ToUtf8(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        auto c = static_cast<char32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

HRESULT FromErrno(int error) {
    switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM: return kAccessDenied;
    default: return kReadFault;
    }
}

} // namespace

HRESULT WINAPI D3DReadFileToBlob(LPCWSTR fileName, ID3DBlob** contents) {
    if (!contents) return E_POINTER;
    *contents = nullptr;
    if (!fileName) return E_INVALIDARG;

    const std::filesystem::path path = std::filesystem::u8path(ToUtf8(fileName));
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return FromErrno(error.value() ? error.value() : ENOENT);
    // A directory (or device) is not a file to read, as on Windows.
    if (!std::filesystem::is_regular_file(status)) return kAccessDenied;

    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return FromErrno(errno ? errno : EACCES);
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return kReadFault;

    std::vector<std::byte> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return kReadFault;
    *contents = new (std::nothrow) standin::Blob(std::move(bytes));
    return *contents ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI D3DCreateBlob(SIZE_T size, ID3DBlob** blob) {
    if (!blob) return E_POINTER;
    *blob = nullptr;
    try {
        *blob = new standin::Blob(std::vector<std::byte>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
