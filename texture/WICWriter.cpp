// Generic image writer: PNG files from 8-bit RGBA or BGRA images, encoded with
// stb_image_write. What it guarantees:
//   - the pixels are read row by row at the image's row pitch, never beyond a row's width;
//   - the file appears under its name only once it is complete: the PNG is encoded in
//     memory, written to a temporary file in the same folder and renamed over the name;
//   - every failure is an HRESULT, and the temporary file is removed.
#include "DirectXTex.h"

#include "texture/ReaderSupport.h"
#include "texture/StbImageWrite.h"
#include "texture/TextureErrors.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

namespace DirectX {

namespace {

// The container format ids the platform's imaging component uses.
constexpr GUID ContainerFormatBmp = {0x0af1d87e, 0xfcfe, 0x4188, {0xbd, 0xeb, 0xa7, 0x90, 0x64, 0x71, 0xcb, 0xe3}};
constexpr GUID ContainerFormatJpeg = {0x19e4a5aa, 0x5662, 0x4fc5, {0xa0, 0xc0, 0x17, 0x58, 0x02, 0x8e, 0x10, 0x57}};
constexpr GUID ContainerFormatPng = {0x1b7cfaf4, 0x713f, 0x47ce, {0x9b, 0x1f, 0xa4, 0xd5, 0x8a, 0x1b, 0xfe, 0xfc}};

constexpr size_t BytesPerPixel = 4;

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool IsBgra(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

bool IsWritableFormat(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || IsBgra(format);
}

// Tightly packed RGBA rows of the image.
std::vector<uint8_t> PackRgbaRows(const Image& image)
{
    const size_t rowBytes = image.width * BytesPerPixel;
    std::vector<uint8_t> rows(rowBytes * image.height);
    for (size_t y = 0; y < image.height; ++y) {
        uint8_t* out = rows.data() + y * rowBytes;
        std::memcpy(out, image.pixels + y * image.rowPitch, rowBytes);
        if (IsBgra(image.format)) {
            for (size_t x = 0; x < rowBytes; x += BytesPerPixel)
                std::swap(out[x], out[x + 2]);
        }
    }
    return rows;
}

void AppendBytes(void* context, void* data, int size)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

HRESULT FromErrorCode(const std::error_code& error)
{
    return error.value() == 0 ? E_FAIL : TextureErrors::FromWin32(static_cast<unsigned long>(error.value()));
}

// Writes `bytes` to a temporary file beside `path`, then renames it to `path`.
HRESULT WriteFileWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return E_ACCESSDENIED;
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return E_FAIL;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return FromErrorCode(error);
    }
    return S_OK;
}

} // namespace

REFGUID GetWICCodec(WICCodecs codec) noexcept
{
    switch (codec) {
    case WIC_CODEC_BMP:
        return ContainerFormatBmp;
    case WIC_CODEC_JPEG:
        return ContainerFormatJpeg;
    case WIC_CODEC_PNG:
        break;
    }
    return ContainerFormatPng;
}

HRESULT SaveToWICFile(const Image& image, WIC_FLAGS, REFGUID guidContainerFormat, const wchar_t* szFile) noexcept
{
    if (!szFile || !*szFile || !image.pixels || image.width == 0 || image.height == 0)
        return E_INVALIDARG;
    if (!SameGuid(guidContainerFormat, ContainerFormatPng) || !IsWritableFormat(image.format))
        return TextureErrors::NotSupported;
    // stb_image_write takes int sizes and strides.
    if (image.width > static_cast<size_t>(INT_MAX) / BytesPerPixel || image.height > static_cast<size_t>(INT_MAX) ||
        image.rowPitch < image.width * BytesPerPixel)
        return E_INVALIDARG;
    try {
        std::string path;
        if (!Detail::WideToUtf8(szFile, path))
            return E_INVALIDARG;
        const std::vector<uint8_t> rows = PackRgbaRows(image);
        std::vector<uint8_t> encoded;
        const int width = static_cast<int>(image.width);
        if (!stbi_write_png_to_func(&AppendBytes, &encoded, width, static_cast<int>(image.height), 4, rows.data(),
                                    width * 4))
            return E_FAIL;
        return WriteFileWhole(std::filesystem::path(path), encoded);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace DirectX
