/*
 * Turns a wide file name into UTF-8 and loads the named file into memory in one read.
 * ReadWholeFile converts the name first, then checks that it is a regular file, takes its size,
 * opens it and reads exactly that many bytes. Its failures come back as HRESULTs with the buffer
 * empty.
 */
#include "texture/ReaderSupport.h"

#include "texture/TextureErrors.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace DirectX::Detail {

bool WideToUtf8(const wchar_t* wide, std::string& utf8)
{
    // The system's converter; invalid characters make it fail instead of being replaced.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // The length includes the terminating null because -1 was passed as the input length, so even
    // an empty name gives 1 and zero means failure.
    if (length <= 0)
        return false;
    utf8.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back(); // the terminating null, converted with the text
    return true;
}

HRESULT ReadWholeFile(const wchar_t* szFile, std::vector<uint8_t>& bytes) noexcept
{
    bytes.clear();
    if (!szFile || !*szFile)
        return E_INVALIDARG;
    try {
        std::string path;
        if (!WideToUtf8(szFile, path))
            return E_INVALIDARG;

        std::error_code error;
        const std::filesystem::path fsPath(path);
        if (!std::filesystem::is_regular_file(fsPath, error))
            return TextureErrors::FileNotFound;
        const auto size = std::filesystem::file_size(fsPath, error);
        if (error)
            return TextureErrors::FileNotFound;
        // The size must fit both the vector and the signed count that read() takes.
        if (size > static_cast<uintmax_t>(PTRDIFF_MAX))
            return TextureErrors::FileTooLarge;

        std::ifstream file(fsPath, std::ios::binary);
        if (!file)
            return E_ACCESSDENIED;
        bytes.resize(static_cast<size_t>(size));
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Catches a file that shrank after it was measured, or a read error; a partial buffer is
        // not handed out.
        if (static_cast<size_t>(file.gcount()) != bytes.size()) {
            bytes.clear();
            return E_FAIL;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return E_OUTOFMEMORY;
    } catch (...) {
        bytes.clear();
        return E_FAIL;
    }
}

} // namespace DirectX::Detail
