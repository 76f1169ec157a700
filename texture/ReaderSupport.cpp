#include "texture/ReaderSupport.h"

#include "texture/TextureErrors.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace DirectX::Detail
{

bool WideToUtf8(const wchar_t* wide, std::string& utf8)
{
    utf8.clear();
    for (; *wide; ++wide)
    {
        const auto cp = static_cast<uint32_t>(*wide);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp < 0x80)
        {
            utf8.push_back(static_cast<char>(cp));
        }
        else if (cp < 0x800)
        {
            utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

HRESULT ReadWholeFile(const wchar_t* szFile, std::vector<uint8_t>& bytes) noexcept
{
    bytes.clear();
    if (!szFile || !*szFile)
        return E_INVALIDARG;
    try
    {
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
        if (size > static_cast<uintmax_t>(PTRDIFF_MAX))
            return TextureErrors::FileTooLarge;

        std::ifstream file(fsPath, std::ios::binary);
        if (!file)
            return E_ACCESSDENIED;
        bytes.resize(static_cast<size_t>(size));
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (static_cast<size_t>(file.gcount()) != bytes.size())
        {
            bytes.clear();
            return E_FAIL;
        }
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        bytes.clear();
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        bytes.clear();
        return E_FAIL;
    }
}

} // namespace DirectX::Detail
