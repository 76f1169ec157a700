// Tiny encoders that produce fixture files for the generic image reader.
#include "TextureTestSupport.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace TextureTest {

// Writes one wchar_t per code point, so characters above U+FFFF need a 32-bit wchar_t. The input
// must be well-formed UTF-8, because continuation bytes are read without a check.
std::wstring Widen(const std::string& utf8)
{
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // The lead byte gives the number of continuation bytes, and the mask keeps its payload
        // bits. For C3 BC, extra is 1, 0xC3 & 0x1F is 3, and (3 << 6) | 0x3C gives U+00FC.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        out.push_back(static_cast<wchar_t>(cp));
        i += 1 + extra;
    }
    return out;
}

namespace {

// Bitwise CRC-32 in the reflected form that PNG uses, starting from all ones and inverted at the
// end.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Negating the low bit gives a mask of all ones or zero, so the polynomial is applied only
        // when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the payload alone, while the CRC covers type and payload, which is why the two
// are joined in body first.
void PutChunk(Bytes& png, const char* type, const Bytes& payload)
{
    PutU32BE(png, static_cast<uint32_t>(payload.size()));
    Bytes body;
    PutText(body, type);
    Append(body, payload);
    Append(png, body);
    PutU32BE(png, Crc32(body.data(), body.size()));
}

// zlib stream made of stored (uncompressed) deflate blocks.
Bytes StoredZlib(const Bytes& raw)
{
    Bytes z{0x78, 0x01};
    size_t pos = 0;
    // Runs at least once, so empty input still produces the final block that deflate requires. A
    // block length has 16 bits: 70000 bytes become 65535 with last clear, then 4465 with last set.
    do {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        PutU8(z, last ? 1 : 0);
        PutU16(z, static_cast<uint32_t>(n));
        PutU16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, which zlib stores big-endian after the last block.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BE(z, (b << 16) | a);
    return z;
}

} // namespace

Bytes EncodePng(const PngImage& image)
{
    // Indexed by PNG colour type, which must be 0 to 6; types 1 and 5 do not exist in PNG and have
    // 0 channels.
    static const int channelsOf[] = {1, 0, 3, 1, 2, 0, 4};
    const size_t bitsPerPixel = static_cast<size_t>(channelsOf[image.colorType]) * image.bitDepth;
    // Rows end on a whole byte: 9 pixels of 1 bit take 2 bytes. The scanlines must already be
    // packed this way and hold height * rowBytes bytes.
    const size_t rowBytes = (image.width * bitsPerPixel + 7) / 8;

    Bytes raw;
    for (uint32_t y = 0; y < image.height; ++y) {
        PutU8(raw, 0); // filter: none
        raw.insert(raw.end(), image.scanlines.begin() + static_cast<long>(y * rowBytes),
                   image.scanlines.begin() + static_cast<long>((y + 1) * rowBytes));
    }

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, image.width);
    PutU32BE(ihdr, image.height);
    PutU8(ihdr, image.bitDepth);
    PutU8(ihdr, image.colorType);
    PutU8(ihdr, 0);
    PutU8(ihdr, 0);
    PutU8(ihdr, 0);
    PutChunk(png, "IHDR", ihdr);
    // Type 3 pixels are palette indices, and the palette has to come before the image data.
    if (image.colorType == 3)
        PutChunk(png, "PLTE", image.palette);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

Bytes EncodeBmp24(uint32_t width, uint32_t height, const Bytes& rgbTopDown)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    Bytes bmp;
    PutText(bmp, "BM");
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header.
    PutU32(bmp, 54 + rowBytes * height);
    PutU32(bmp, 0);
    PutU32(bmp, 54);
    PutU32(bmp, 40);
    PutU32(bmp, width);
    PutU32(bmp, height);
    PutU16(bmp, 1);
    PutU16(bmp, 24);
    PutU32(bmp, 0);
    PutU32(bmp, rowBytes * height);
    PutU32(bmp, 2835);
    PutU32(bmp, 2835);
    PutU32(bmp, 0);
    PutU32(bmp, 0);
    for (uint32_t row = 0; row < height; ++row) {
        // A positive height means the bottom row is stored first, so with height 2 the first row
        // written is y = 1. Pixels go out as blue, green, red.
        const uint32_t y = height - 1 - row;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgbTopDown[(y * width + x) * 3];
            PutU8(bmp, p[2]);
            PutU8(bmp, p[1]);
            PutU8(bmp, p[0]);
        }
        for (uint32_t pad = width * 3; pad < rowBytes; ++pad)
            PutU8(bmp, 0);
    }
    return bmp;
}

// The palette must hold exactly 4 RGB entries, 12 bytes, to match the table size in the header,
// and indices must be 0 to 3.
Bytes EncodeGif(uint32_t width, uint32_t height, const Bytes& paletteRgb4, const Bytes& indices)
{
    Bytes gif;
    PutText(gif, "GIF89a");
    PutU16(gif, width);
    PutU16(gif, height);
    PutU8(gif, 0x81); // global colour table of 2^(1+1) entries
    PutU8(gif, 0);
    PutU8(gif, 0);
    Append(gif, paletteRgb4);
    PutU8(gif, 0x2C); // image descriptor
    PutU16(gif, 0);
    PutU16(gif, 0);
    PutU16(gif, width);
    PutU16(gif, height);
    PutU8(gif, 0);
    PutU8(gif, 2); // minimum code size: codes are 3 bits wide
    // A clear code before every index keeps the code width at 3 bits.
    Bytes codes;
    // With a minimum code size of 2, code 4 is clear and 5 is end.
    for (uint8_t index : indices) {
        codes.push_back(4);
        codes.push_back(index);
    }
    codes.push_back(5); // end of information
    Bytes packed;
    uint32_t bitBuffer = 0, bitCount = 0;
    // Codes are packed from the lowest bit up: 4 then 1 gives 4 | (1 << 3) = 0x0C so far. Fewer
    // than 8 bits are left over between codes.
    for (uint8_t code : codes) {
        bitBuffer |= static_cast<uint32_t>(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            packed.push_back(static_cast<uint8_t>(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0)
        packed.push_back(static_cast<uint8_t>(bitBuffer));
    // The size is a single byte, so packed may hold at most 255 bytes. At two 3-bit codes per
    // pixel plus the end code, that allows 339 pixels.
    PutU8(gif, static_cast<uint32_t>(packed.size())); // one sub-block (fixtures are small)
    Append(gif, packed);
    PutU8(gif, 0);
    PutU8(gif, 0x3B);
    return gif;
}

// Needs width * height * 3 bytes of RGB. JPEG is lossy even at quality 100, so decoded pixels can
// differ slightly from the input.
Bytes EncodeJpeg(int width, int height, const Bytes& rgb)
{
    Bytes out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            // The writer may deliver its output in several pieces, so this appends to what is
            // already there.
            auto* bytes = static_cast<Bytes*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), 100);
    return out;
}

} // namespace TextureTest
