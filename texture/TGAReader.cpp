// Truevision TGA reader: grey (8-bit), true-colour (15/16/24/32-bit) and
// colour-mapped (8-bit indices into a 24/32-bit map) images, raw or run-length
// encoded, with any of the four origins normalised to top-left.
//   grey          -> R8_UNORM
//   15/16-bit     -> B5G5R5A1_UNORM
//   24/32-bit     -> R8G8B8A8_UNORM (B8G8R8X8/B8G8R8A8 with TGA_FLAGS_BGR)
//   colour-mapped -> R8G8B8A8_UNORM
// An alpha channel that is zero everywhere is taken to mean "no alpha" and the
// image is made opaque, unless TGA_FLAGS_ALLOW_ALL_ZERO_ALPHA is given.
#include "DirectXTex.h"

#include "texture/ReaderSupport.h"
#include "texture/TextureErrors.h"

#include <cstring>
#include <vector>

namespace DirectX {

namespace {

constexpr size_t HeaderSize = 18;

enum ImageType : uint8_t {
    ColorMapped = 1,
    TrueColor = 2,
    Grey = 3,
    ColorMappedRle = 9,
    TrueColorRle = 10,
    GreyRle = 11,
};

constexpr uint8_t DescriptorRightToLeft = 0x10;
constexpr uint8_t DescriptorTopToBottom = 0x20;
constexpr uint8_t DescriptorInterleave = 0xC0;

struct Layout {
    size_t width = 0, height = 0;
    size_t sourceBytes = 0; // bytes per stored pixel (or index)
    size_t outputBytes = 0; // bytes per loaded pixel
    bool rle = false;
    bool rightToLeft = false, topToBottom = false;
    bool swizzle = true;      // B,G,R(,A) -> R,G,B(,A)
    bool alphaStored = false; // the stored pixels carry an alpha channel
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    const uint8_t* palette = nullptr; // colour map, entries of paletteEntryBytes
    size_t paletteFirst = 0, paletteLength = 0, paletteEntryBytes = 0;
};

// Writes one stored pixel `s` as a loaded pixel at `o`. Returns false for a
// colour-map index outside the map.
bool StorePixel(const Layout& l, const uint8_t* s, uint8_t* o)
{
    if (l.palette) {
        const size_t index = s[0];
        if (index < l.paletteFirst || index - l.paletteFirst >= l.paletteLength)
            return false;
        s = l.palette + (index - l.paletteFirst) * l.paletteEntryBytes;
        o[0] = s[2];
        o[1] = s[1];
        o[2] = s[0];
        o[3] = l.paletteEntryBytes == 4 ? s[3] : 0xff;
        return true;
    }
    switch (l.sourceBytes) {
    case 1:
        o[0] = s[0];
        break;
    case 2:
        o[0] = s[0];
        o[1] = l.alphaStored ? s[1] : static_cast<uint8_t>(s[1] | 0x80);
        break;
    default:
        o[0] = l.swizzle ? s[2] : s[0];
        o[1] = s[1];
        o[2] = l.swizzle ? s[0] : s[2];
        o[3] = l.sourceBytes == 4 ? s[3] : 0xff;
        break;
    }
    return true;
}

HRESULT ParseHeader(const uint8_t* data, size_t size, TGA_FLAGS flags, Layout& l, size_t& pos)
{
    using Detail::LoadU16;
    if (size < HeaderSize)
        return TextureErrors::EndOfFile;
    const uint8_t idLength = data[0];
    const uint8_t colorMapType = data[1];
    const uint8_t imageType = data[2];
    const size_t mapFirst = LoadU16(data + 3);
    const size_t mapLength = LoadU16(data + 5);
    const uint8_t mapEntryBits = data[7];
    l.width = LoadU16(data + 12);
    l.height = LoadU16(data + 14);
    const uint8_t bitsPerPixel = data[16];
    const uint8_t descriptor = data[17];

    if (colorMapType > 1)
        return TextureErrors::InvalidData;
    if (l.width == 0 || l.height == 0)
        return TextureErrors::InvalidData;
    if (descriptor & DescriptorInterleave)
        return TextureErrors::NotSupported;
    l.rightToLeft = (descriptor & DescriptorRightToLeft) != 0;
    l.topToBottom = (descriptor & DescriptorTopToBottom) != 0;
    l.swizzle = (flags & TGA_FLAGS_BGR) == 0;

    switch (imageType) {
    case Grey:
    case GreyRle:
        if (bitsPerPixel != 8)
            return TextureErrors::NotSupported;
        l.format = DXGI_FORMAT_R8_UNORM;
        l.sourceBytes = l.outputBytes = 1;
        break;
    case TrueColor:
    case TrueColorRle:
        switch (bitsPerPixel) {
        case 15:
        case 16:
            l.format = DXGI_FORMAT_B5G5R5A1_UNORM;
            l.sourceBytes = l.outputBytes = 2;
            l.alphaStored = bitsPerPixel == 16;
            break;
        case 24:
        case 32:
            l.format = l.swizzle ? DXGI_FORMAT_R8G8B8A8_UNORM
                                 : (bitsPerPixel == 32 ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_B8G8R8X8_UNORM);
            l.sourceBytes = bitsPerPixel / 8;
            l.outputBytes = 4;
            l.alphaStored = bitsPerPixel == 32;
            break;
        default:
            return TextureErrors::NotSupported;
        }
        break;
    case ColorMapped:
    case ColorMappedRle:
        if (colorMapType != 1 || bitsPerPixel != 8 || (mapEntryBits != 24 && mapEntryBits != 32))
            return TextureErrors::NotSupported;
        l.format = DXGI_FORMAT_R8G8B8A8_UNORM;
        l.sourceBytes = 1;
        l.outputBytes = 4;
        l.alphaStored = mapEntryBits == 32;
        break;
    default:
        return TextureErrors::NotSupported;
    }
    l.rle = imageType >= ColorMappedRle;

    pos = HeaderSize + idLength;
    if (colorMapType == 1) {
        const size_t entryBytes = (mapEntryBits + 7u) / 8u;
        const size_t mapBytes = mapLength * entryBytes;
        if (pos > size || size - pos < mapBytes)
            return TextureErrors::EndOfFile;
        if (imageType == ColorMapped || imageType == ColorMappedRle) {
            l.palette = data + pos;
            l.paletteFirst = mapFirst;
            l.paletteLength = mapLength;
            l.paletteEntryBytes = entryBytes;
        }
        pos += mapBytes;
    }
    if (pos > size)
        return TextureErrors::EndOfFile;
    return S_OK;
}

} // namespace

HRESULT LoadFromTGAMemory(const void* source, size_t size, TGA_FLAGS flags, TexMetadata* metadata,
                          ScratchImage& image) noexcept
{
    image.Release();
    if (!source || size == 0)
        return E_INVALIDARG;
    const auto* data = static_cast<const uint8_t*>(source);

    Layout l;
    size_t pos = 0;
    if (HRESULT hr = ParseHeader(data, size, flags, l, pos); FAILED(hr))
        return hr;

    // Check the pixel data can cover the image before allocating it: raw data
    // needs every pixel stored, and a run-length packet yields at most 128 pixels.
    const size_t available = size - pos;
    const size_t pixelCount = l.width * l.height; // both at most 65535
    if (l.rle ? pixelCount > available / (1 + l.sourceBytes) * 128 + 128 : pixelCount * l.sourceBytes > available)
        return TextureErrors::EndOfFile;

    if (HRESULT hr = image.Initialize2D(l.format, l.width, l.height, 1, 1); FAILED(hr))
        return hr;
    const Image& out = *image.GetImage(0, 0, 0);

    // Pixels are stored in rows from the origin corner; `index` counts stored pixels.
    auto destination = [&](size_t index) {
        const size_t fileRow = index / l.width, fileColumn = index % l.width;
        const size_t y = l.topToBottom ? fileRow : l.height - 1 - fileRow;
        const size_t x = l.rightToLeft ? l.width - 1 - fileColumn : fileColumn;
        return out.pixels + y * out.rowPitch + x * l.outputBytes;
    };
    auto fail = [&](HRESULT hr) {
        image.Release();
        return hr;
    };

    size_t index = 0;
    while (index < pixelCount) {
        size_t count = 1;
        bool repeat = false;
        if (l.rle) {
            if (pos >= size)
                return fail(TextureErrors::EndOfFile);
            const uint8_t packet = data[pos++];
            count = (packet & 0x7f) + 1u;
            repeat = (packet & 0x80) != 0;
            // Packets may run across rows but not past the end of the image.
            if (count > pixelCount - index)
                return fail(TextureErrors::InvalidData);
        }
        const size_t storedBytes = (repeat ? 1 : count) * l.sourceBytes;
        if (size - pos < storedBytes)
            return fail(TextureErrors::EndOfFile);
        for (size_t i = 0; i < count; ++i, ++index) {
            const uint8_t* stored = data + pos + (repeat ? 0 : i * l.sourceBytes);
            if (!StorePixel(l, stored, destination(index)))
                return fail(TextureErrors::InvalidData);
        }
        pos += storedBytes;
    }

    if (l.alphaStored && !(flags & TGA_FLAGS_ALLOW_ALL_ZERO_ALPHA)) {
        // Alpha is the top bit of a 16-bit pixel, the fourth byte of a 32-bit one.
        const size_t alphaByte = l.outputBytes - 1;
        const uint8_t alphaMask = l.outputBytes == 2 ? 0x80 : 0xff;
        bool anyAlpha = false;
        for (size_t i = alphaByte; i < out.slicePitch && !anyAlpha; i += l.outputBytes)
            anyAlpha = (out.pixels[i] & alphaMask) != 0;
        if (!anyAlpha)
            for (size_t i = alphaByte; i < out.slicePitch; i += l.outputBytes)
                out.pixels[i] |= alphaMask;
    }

    if (metadata)
        *metadata = image.GetMetadata();
    return S_OK;
}

HRESULT LoadFromTGAFile(const wchar_t* szFile, TGA_FLAGS flags, TexMetadata* metadata, ScratchImage& image) noexcept
{
    image.Release();
    std::vector<uint8_t> bytes;
    if (HRESULT hr = Detail::ReadWholeFile(szFile, bytes); FAILED(hr))
        return hr;
    if (bytes.empty())
        return TextureErrors::EndOfFile;
    return LoadFromTGAMemory(bytes.data(), bytes.size(), flags, metadata, image);
}

} // namespace DirectX
