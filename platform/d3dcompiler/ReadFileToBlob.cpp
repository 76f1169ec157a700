// D3DReadFileToBlob and D3DCreateBlob.

#include <d3dcompiler.h>

#include "platform/d3dcompiler/Blob.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <new>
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

    const std::string path = ToUtf8(fileName);
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return FromErrno(errno ? errno : ENOENT);

    std::vector<std::byte> bytes;
    try {
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        // A directory opens but has no readable size.
        if (size < 0) return kReadFault;
        file.seekg(0, std::ios::beg);
        bytes.resize(static_cast<size_t>(size));
        if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) return kReadFault;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
