// Generic image reader for PNG, JPEG, BMP and GIF, chosen by the file's content
// (never by its name), decoded with stb_image. Output formats follow the source:
//   grey 1 to 8 bits                 -> R8_UNORM
//   grey 16 bits                     -> R16_UNORM
//   colour, palette, grey with alpha -> R8G8B8A8_UNORM (R16G16B16A16_UNORM from 16-bit PNG)
// Only the first frame of an animated GIF is read.
#include "DirectXTex.h"

#include "texture/ReaderSupport.h"
#include "texture/StbImage.h"
#include "texture/TextureErrors.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace DirectX {

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// Only the containers this reader stands for; stb_image can decode a few others
// (TGA, HDR, PSD, ...) which must not be accepted here.
bool IsSupportedContainer(const uint8_t* data, size_t size)
{
    return StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8) || StartsWith(data, size, "\xff\xd8\xff", 3) ||
           StartsWith(data, size, "BM", 2) || StartsWith(data, size, "GIF87a", 6) ||
           StartsWith(data, size, "GIF89a", 6);
}

// stb_image fills missing data with zeros instead of failing, so a file cut
// short inside the pixels would load as a damaged image. These checks make
// such files fail as they do with the platform's decoders.

// Uncompressed bitmaps must hold every row the header announces.
bool BmpPixelDataComplete(const uint8_t* data, size_t size)
{
    using Detail::LoadU16;
    using Detail::LoadU32;
    if (size < 26)
        return false;
    const uint32_t pixelOffset = LoadU32(data + 10);
    const uint32_t infoSize = LoadU32(data + 14);
    uint64_t width = 0, height = 0, bitsPerPixel = 0;
    uint32_t compression = 0;
    if (infoSize == 12) {
        width = LoadU16(data + 18);
        height = LoadU16(data + 20);
        bitsPerPixel = LoadU16(data + 24);
    } else {
        if (size < 34)
            return false;
        // Negative heights mark top-down rows; widths should not be negative but are taken as sizes.
        width = static_cast<uint64_t>(std::llabs(static_cast<int32_t>(LoadU32(data + 18))));
        height = static_cast<uint64_t>(std::llabs(static_cast<int32_t>(LoadU32(data + 22))));
        bitsPerPixel = LoadU16(data + 28);
        compression = LoadU32(data + 30);
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || pixelOffset == 0 || bitsPerPixel == 0)
        return true; // left to the decoder
    const uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const unsigned __int128 needed = static_cast<unsigned __int128>(rowBytes) * height + pixelOffset;
    return needed <= size;
}

// The first image of a GIF must be complete up to its data terminator.
bool GifFirstImageComplete(const uint8_t* data, size_t size)
{
    size_t pos = 13; // signature and logical screen descriptor
    if (size < pos)
        return false;
    auto skipColorTable = [&](uint8_t packed) {
        if (packed & 0x80)
            pos += 3u << ((packed & 7) + 1);
    };
    auto skipSubBlocks = [&]() {
        while (pos < size) {
            const uint8_t length = data[pos++];
            if (length == 0)
                return true;
            pos += length;
        }
        return false;
    };
    skipColorTable(data[10]);
    while (pos < size) {
        const uint8_t introducer = data[pos++];
        if (introducer == 0x21) // extension: label, then sub-blocks
        {
            ++pos;
            if (!skipSubBlocks())
                return false;
        } else if (introducer == 0x2C) // image descriptor
        {
            if (size - pos < 9)
                return false;
            const uint8_t packed = data[pos + 8];
            pos += 9;
            skipColorTable(packed);
            ++pos; // minimum LZW code size
            return skipSubBlocks();
        } else {
            return false;
        }
    }
    return false;
}

// The JPEG decoder of the installed stb_image writes past a fixed table when a
// Huffman table (DHT segment) declares more than 256 codes. Walk the marker
// segments the way the decoder does and refuse such files before decoding.
// Bytes beyond the end read as zero, as they do in the decoder.
bool JpegHuffmanTablesSafe(const uint8_t* data, size_t size)
{
    auto at = [&](size_t i) -> size_t { return i < size ? data[i] : 0; };
    auto isRestart = [](size_t marker) { return marker >= 0xD0 && marker <= 0xD7; };
    size_t pos = 2; // after the start-of-image marker
    while (pos < size) {
        if (data[pos] != 0xFF) {
            ++pos; // stray byte; the decoder skips these while looking for a marker
            continue;
        }
        while (pos < size && data[pos] == 0xFF)
            ++pos; // fill bytes
        if (pos >= size)
            break;
        const size_t marker = data[pos++];
        if (marker == 0x00 || marker == 0x01 || isRestart(marker) || marker == 0xD8 || marker == 0xD9)
            continue; // markers without a length field
        const size_t length = at(pos) << 8 | at(pos + 1);
        if (marker == 0xC4) {
            size_t q = pos + 2;
            long remaining = static_cast<long>(length) - 2;
            while (remaining > 0) {
                ++q; // table class and id
                size_t codes = 0;
                for (size_t i = 0; i < 16; ++i)
                    codes += at(q + i);
                if (codes > 256)
                    return false;
                q += 16 + codes;
                remaining -= static_cast<long>(17 + codes);
            }
        }
        pos += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a stuffed 0xFF00 or a restart.
            while (pos < size && !(data[pos] == 0xFF && at(pos + 1) != 0 && !isRestart(at(pos + 1))))
                ++pos;
        }
    }
    return true;
}

constexpr size_t PngSignatureSize = 8;

// The length field of the PNG chunk at `pos` (big-endian; the caller checked 4 bytes exist).
size_t PngChunkLength(const uint8_t* data, size_t pos)
{
    return static_cast<size_t>(data[pos]) << 24 | static_cast<size_t>(data[pos + 1]) << 16 |
           static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
}

// The PNG decoder grows its data buffer to the length a chunk declares before reading the
// chunk, so one damaged length field in a file of a few bytes costs gigabytes of memory.
// Every chunk before the end chunk must lie within the file with its checksum: the decoder
// handles any chunk whose length and type are there, and an empty data chunk cut short after
// its type makes it copy into a null pointer. Only the end chunk may lose its checksum.
bool PngChunksWithinFile(const uint8_t* data, size_t size)
{
    for (size_t pos = PngSignatureSize; size - pos >= 8; pos += 12 + PngChunkLength(data, pos)) {
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0)
            break;
        if (size - pos < 12 || PngChunkLength(data, pos) > size - pos - 12)
            return false;
    }
    return true;
}

// The PNG decoder copies each IDAT chunk into a buffer it allocates on the first
// chunk with data; an empty IDAT before that makes it copy into a null pointer
// (undefined, even for zero bytes). Empty IDAT chunks carry nothing, so such
// files are decoded from a copy without them. Returns false when there are none.
bool StripEmptyPngDataChunks(const uint8_t* data, size_t size, std::vector<uint8_t>& stripped)
{
    constexpr size_t signatureSize = PngSignatureSize;
    auto chunkLength = [&](size_t pos) { return PngChunkLength(data, pos); };
    auto isEmptyData = [&](size_t pos) { return chunkLength(pos) == 0 && std::memcmp(data + pos + 4, "IDAT", 4) == 0; };

    bool found = false;
    for (size_t pos = signatureSize; size - pos >= 12; pos += 12 + chunkLength(pos)) {
        if (isEmptyData(pos))
            found = true;
        if (chunkLength(pos) > size - pos - 12)
            break;
    }
    if (!found)
        return false;

    stripped.assign(data, data + signatureSize);
    size_t pos = signatureSize;
    for (; size - pos >= 12 && chunkLength(pos) <= size - pos - 12; pos += 12 + chunkLength(pos))
        if (!isEmptyData(pos))
            stripped.insert(stripped.end(), data + pos, data + pos + 12 + chunkLength(pos));
    stripped.insert(stripped.end(), data + pos, data + size); // anything left is the decoder's to judge
    return true;
}

struct StbFree {
    void operator()(void* p) const noexcept { stbi_image_free(p); }
};

} // namespace

HRESULT LoadFromWICMemory(const void* source, size_t size, WIC_FLAGS, TexMetadata* metadata, ScratchImage& image,
                          WICMetadataCallback) noexcept
{
    image.Release();
    if (!source || size == 0)
        return E_INVALIDARG;
    const auto* data = static_cast<const uint8_t*>(source);
    if (!IsSupportedContainer(data, size))
        return TextureErrors::UnknownImageFormat;
    if (size > static_cast<size_t>(INT_MAX))
        return TextureErrors::FileTooLarge;
    if ((data[0] == 'B' && !BmpPixelDataComplete(data, size)) ||
        (data[0] == 'G' && !GifFirstImageComplete(data, size)) || (data[0] == 0x89 && !PngChunksWithinFile(data, size)))
        return TextureErrors::EndOfFile;
    if (data[0] == 0xff && !JpegHuffmanTablesSafe(data, size))
        return TextureErrors::BadImage;
    std::vector<uint8_t> stripped;
    try {
        if (data[0] == 0x89 && StripEmptyPngDataChunks(data, size, stripped)) {
            data = stripped.data();
            size = stripped.size();
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const int length = static_cast<int>(size);

    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width <= 0 || height <= 0)
        return TextureErrors::BadImage;
    const bool sixteenBit = stbi_is_16_bit_from_memory(data, length) != 0;
    const bool grey = channels == 1;
    const int requested = grey ? 1 : 4;

    std::unique_ptr<void, StbFree> pixels;
    int w = 0, h = 0, n = 0;
    if (sixteenBit)
        pixels.reset(stbi_load_16_from_memory(data, length, &w, &h, &n, requested));
    else
        pixels.reset(stbi_load_from_memory(data, length, &w, &h, &n, requested));
    if (!pixels || w != width || h != height)
        return TextureErrors::BadImage;

    const DXGI_FORMAT format = sixteenBit ? (grey ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R16G16B16A16_UNORM)
                                          : (grey ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM);
    if (HRESULT hr = image.Initialize2D(format, static_cast<size_t>(w), static_cast<size_t>(h), 1, 1); FAILED(hr))
        return hr;
    const Image& out = *image.GetImage(0, 0, 0);
    std::memcpy(out.pixels, pixels.get(), out.slicePitch);

    if (metadata)
        *metadata = image.GetMetadata();
    return S_OK;
}

HRESULT LoadFromWICFile(const wchar_t* szFile, WIC_FLAGS flags, TexMetadata* metadata, ScratchImage& image,
                        WICMetadataCallback getMQR) noexcept
{
    image.Release();
    std::vector<uint8_t> bytes;
    if (HRESULT hr = Detail::ReadWholeFile(szFile, bytes); FAILED(hr))
        return hr;
    if (bytes.empty())
        return TextureErrors::UnknownImageFormat;
    return LoadFromWICMemory(bytes.data(), bytes.size(), flags, metadata, image, getMQR);
}

} // namespace DirectX
