// D3DReadFileToBlob and D3DCreateBlob.

#include <d3dcompiler.h>

#include "platform/d3dcompiler/Blob.h"
#include "platform/win32/TextConversion.h"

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

// Errors without a case of their own are reported as a read fault, so the result is a failure code
// for any input.
HRESULT FromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
        return kAccessDenied;
    default:
        return kReadFault;
    }
}

} // namespace

HRESULT WINAPI D3DReadFileToBlob(LPCWSTR fileName, ID3DBlob** contents)
{
    // The out pointer is checked and cleared before anything can fail, so later error returns
    // leave it null.
    if (!contents)
        return E_POINTER;
    *contents = nullptr;
    if (!fileName)
        return E_INVALIDARG;

    const std::filesystem::path path = std::filesystem::u8path(win32::WideToUtf8(fileName));
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // If the status call gives no error code for a missing path, ENOENT stands in and the caller
    // gets 0x80070002.
    if (!std::filesystem::exists(status))
        return FromErrno(error.value() ? error.value() : ENOENT);
    // A directory (or device) is not a file to read, as on Windows.
    if (!std::filesystem::is_regular_file(status))
        return kAccessDenied;

    // Streams report failure without a cause, so errno is read afterwards; clearing it keeps an
    // older error from being blamed.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FromErrno(errno ? errno : EACCES);
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return kReadFault;

    std::vector<std::byte> bytes;
    try {
        // An oversized file can fail as length_error or bad_alloc; both become an HRESULT.
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    // An empty file skips the read and yields an empty blob. A short read sets the stream's fail
    // state, so partial contents are not returned.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return kReadFault;
    *contents = new (std::nothrow) standin::Blob(std::move(bytes));
    // The blob is born with one reference, which passes to the caller.
    return *contents ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI D3DCreateBlob(SIZE_T size, ID3DBlob** blob)
{
    if (!blob)
        return E_POINTER;
    *blob = nullptr;
    // The vector zeroes its bytes, so the blob reads as zeros until the caller fills it.
    try {
        *blob = new standin::Blob(std::vector<std::byte>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
