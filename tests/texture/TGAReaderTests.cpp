/*
 * Checks LoadFromTGAMemory against TGA files assembled in memory. A TgaHeader starts as a plain
 * 2x2 image, With changes chosen fields, and Tga serializes the result ahead of the pixel data, so
 * a case states only what differs from the defaults. The tests compare exact output bytes for
 * accepted files, exact error codes for malformed ones, and require failure for every proper
 * prefix of two valid files.
 */
#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

using namespace DirectX;
using namespace TextureTest;

namespace {

// The defaults describe uncompressed 24-bit true colour, which needs 2 * 2 * 3 = 12 data bytes.
// Members are not in file order; Tga decides that.
struct TgaHeader {
    uint8_t imageType = 2;
    uint16_t width = 2, height = 2;
    uint8_t bitsPerPixel = 24;
    uint8_t descriptor = 0; // bottom-left origin
    Bytes id;
    uint8_t colorMapType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    Bytes colorMap;
};

// Writes the 18-byte header, then id, colour map and pixel data. Only the id length is derived
// from its contents; mapLength and mapEntryBits are written as given, which lets a case declare a
// map larger than the bytes it supplies.
Bytes Tga(const TgaHeader& s, const Bytes& data)
{
    Bytes b;
    // The length has a single byte, so an id over 255 bytes would wrap.
    PutU8(b, static_cast<uint32_t>(s.id.size()));
    PutU8(b, s.colorMapType);
    PutU8(b, s.imageType);
    PutU16(b, s.mapFirst);
    PutU16(b, s.mapLength);
    PutU8(b, s.mapEntryBits);
    // These two zero words are the image's X and Y origin.
    PutU16(b, 0);
    PutU16(b, 0);
    PutU16(b, s.width);
    PutU16(b, s.height);
    PutU8(b, s.bitsPerPixel);
    PutU8(b, s.descriptor);
    Append(b, s.id);
    Append(b, s.colorMap);
    Append(b, data);
    return b;
}

// Returns the changed header by value, so a case can build it inside a table initializer.
template <typename Change>
TgaHeader With(Change change)
{
    TgaHeader s;
    change(s);
    return s;
}

TEST(TGAReader, ImagesLoadTopLeftFirstInTheExpectedFormat)
{
    struct Case {
        const char* name;
        TgaHeader spec;
        Bytes data;
        TGA_FLAGS flags;
        DXGI_FORMAT format;
        Bytes pixels; // top-left first
    };
    const Case cases[] = {
        {"24-bit bottom-up",
         TgaHeader{},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"32-bit top-down keeps alpha",
         With([](TgaHeader& s) {
             s.bitsPerPixel = 32;
             // 0x20 means top row first, and the low four bits declare 8 alpha bits. The second
             // pixel's alpha of 128 is enough for the first pixel's 0 to be kept.
             s.descriptor = 0x28;
             s.width = 1;
         }),
         {1, 2, 3, 0, 5, 6, 7, 128},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {3, 2, 1, 0, 7, 6, 5, 128}},
        {"32-bit all-zero alpha becomes opaque",
         With([](TgaHeader& s) {
             s.bitsPerPixel = 32;
             // Here every alpha byte is 0, so the image would be invisible as stored and 255 is
             // expected instead.
             s.descriptor = 0x20;
             s.width = 1;
         }),
         {1, 2, 3, 0, 5, 6, 7, 0},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {3, 2, 1, 255, 7, 6, 5, 255}},
        {"all-zero alpha kept on request",
         With([](TgaHeader& s) {
             s.bitsPerPixel = 32;
             // Same file as the case before; only the flag differs.
             s.descriptor = 0x20;
             s.width = 1;
         }),
         {1, 2, 3, 0, 5, 6, 7, 0},
         TGA_FLAGS_ALLOW_ALL_ZERO_ALPHA,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {3, 2, 1, 0, 7, 6, 5, 0}},
        {"BGR order kept on request",
         With([](TgaHeader& s) {
             s.bitsPerPixel = 32;
             s.descriptor = 0x20;
             s.width = 1;
         }),
         {1, 2, 3, 4, 5, 6, 7, 8},
         TGA_FLAGS_BGR,
         DXGI_FORMAT_B8G8R8A8_UNORM,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"right-to-left, bottom-up",
         With([](TgaHeader& s) {
             s.imageType = 3;
             s.bitsPerPixel = 8;
             // 0x10 means right to left, and with 0x20 clear the bottom row comes first. Both axes
             // flip, so 1 2 3 4 reads back as 4 3 2 1.
             s.descriptor = 0x10;
         }),
         {1, 2, 3, 4},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8_UNORM,
         {4, 3, 2, 1}},
        {"grey top-down with an id field",
         With([](TgaHeader& s) {
             s.imageType = 3;
             s.bitsPerPixel = 8;
             s.descriptor = 0x20;
             // The id sits between header and pixels; if it were not skipped, the 9s would appear
             // as grey values.
             s.id = {9, 9, 9};
         }),
         {1, 2, 3, 4},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8_UNORM,
         {1, 2, 3, 4}},
        {"16-bit with alpha bits",
         With([](TgaHeader& s) {
             s.bitsPerPixel = 16;
             // The low bits declare one alpha bit. The little-endian pixels are 0x801f and 0x03e0;
             // one has its top bit set, so both are kept unchanged.
             s.descriptor = 0x21;
             s.height = 1;
         }),
         {0x1f, 0x80, 0xe0, 0x03},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_B5G5R5A1_UNORM,
         {0x1f, 0x80, 0xe0, 0x03}},
        {"15-bit is opaque",
         With([](TgaHeader& s) {
             // A 15-bit pixel still takes two bytes but has no alpha, so the top bit gets set:
             // 0x001f becomes 0x801f and 0x03e0 becomes 0x83e0.
             s.bitsPerPixel = 15;
             s.descriptor = 0x20;
             s.height = 1;
         }),
         {0x1f, 0x00, 0xe0, 0x03},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_B5G5R5A1_UNORM,
         {0x1f, 0x80, 0xe0, 0x83}},
        {"RLE packets across rows",
         With([](TgaHeader& s) {
             // The high bit of a packet byte marks a run and the low seven bits hold the count
             // minus one. 0x82 repeats one pixel three times, crossing into the second row, and
             // 0x00 is a single raw pixel.
             s.imageType = 10;
             s.descriptor = 0x20;
         }),
         {0x82, 1, 2, 3, 0x00, 4, 5, 6},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"RLE grey",
         With([](TgaHeader& s) {
             // 0x01 is two raw pixels, 0x81 a run of two.
             s.imageType = 11;
             s.bitsPerPixel = 8;
             s.descriptor = 0x20;
         }),
         {0x01, 7, 8, 0x81, 9},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8_UNORM,
         {7, 8, 9, 9}},
        {"colour-mapped",
         With([](TgaHeader& s) {
             s.imageType = 1;
             s.bitsPerPixel = 8;
             s.descriptor = 0x20;
             s.height = 1;
             s.colorMapType = 1;
             // The stored map begins at index 5, so pixel 6 selects the second entry, 4 5 6, which
             // comes out as 6 5 4.
             s.mapFirst = 5;
             s.mapLength = 2;
             s.mapEntryBits = 24;
             s.colorMap = {1, 2, 3, 4, 5, 6};
         }),
         {6, 5},
         TGA_FLAGS_NONE,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {6, 5, 4, 255, 3, 2, 1, 255}},
    };
    for (const auto& c : cases) {
        const Bytes file = Tga(c.spec, c.data);
        ScratchImage image;
        TexMetadata meta{};
        ASSERT_EQ(LoadFromTGAMemory(file.data(), file.size(), c.flags, &meta, image), S_OK) << c.name;
        EXPECT_EQ(meta.format, c.format) << c.name;
        EXPECT_EQ(meta.width, c.spec.width) << c.name;
        EXPECT_EQ(meta.height, c.spec.height) << c.name;
        // ImageBytes copies the whole slice, so row padding would also show up as a mismatch.
        EXPECT_EQ(ImageBytes(image.GetImages()[0]), c.pixels) << c.name;
    }
}

TEST(TGAReader, MalformedFilesFail)
{
    struct Case {
        const char* name;
        Bytes file;
        HRESULT expected;
    };
    // The first case is one byte short of the header. Cases with a bad header field carry enough
    // pixel data that a shortage cannot be what fails them.
    const Case cases[] = {
        {"shorter than the header", Bytes(17, 0), TextureErrors::EndOfFile},
        {"no image data type", Tga(With([](TgaHeader& s) { s.imageType = 0; }), Bytes(12)),
         TextureErrors::NotSupported},
        {"unknown type", Tga(With([](TgaHeader& s) { s.imageType = 32; }), Bytes(12)), TextureErrors::NotSupported},
        {"zero width", Tga(With([](TgaHeader& s) { s.width = 0; }), Bytes(12)), TextureErrors::InvalidData},
        {"12-bit pixels", Tga(With([](TgaHeader& s) { s.bitsPerPixel = 12; }), Bytes(12)), TextureErrors::NotSupported},
        {"16-bit grey",
         Tga(With([](TgaHeader& s) {
                 s.imageType = 3;
                 s.bitsPerPixel = 16;
             }),
             Bytes(8)),
         TextureErrors::NotSupported},
        {"interleaved rows", Tga(With([](TgaHeader& s) { s.descriptor = 0x40; }), Bytes(12)),
         TextureErrors::NotSupported},
        {"bad colour map type", Tga(With([](TgaHeader& s) { s.colorMapType = 2; }), Bytes(12)),
         TextureErrors::InvalidData},
        {"pixels missing", Tga(TgaHeader{}, Bytes(11)), TextureErrors::EndOfFile},
        {"RLE packet past the image",
         Tga(With([](TgaHeader& s) {
                 // 0x84 announces a run of five in a four-pixel image.
                 s.imageType = 11;
                 s.bitsPerPixel = 8;
             }),
             {0x84, 1}),
         TextureErrors::InvalidData},
        {"RLE data cut short", Tga(With([](TgaHeader& s) { s.imageType = 10; }), {0x02, 1, 2, 3, 4, 5, 6}),
         TextureErrors::EndOfFile},
        {"colour map cut short",
         Tga(With([](TgaHeader& s) {
                 s.imageType = 1;
                 s.bitsPerPixel = 8;
                 s.colorMapType = 1;
                 // Four 3-byte entries need 12 bytes, but only 8 follow the header.
                 s.mapLength = 4;
                 s.mapEntryBits = 24;
             }),
             Bytes(8)),
         TextureErrors::EndOfFile},
        {"index outside the colour map",
         Tga(With([](TgaHeader& s) {
                 s.imageType = 1;
                 s.bitsPerPixel = 8;
                 s.colorMapType = 1;
                 // With one entry only index 0 is valid; the third pixel uses 1.
                 s.mapLength = 1;
                 s.mapEntryBits = 24;
                 s.colorMap = {1, 2, 3};
             }),
             {0, 0, 1, 0}),
         TextureErrors::InvalidData},
        {"16-bit colour map",
         Tga(With([](TgaHeader& s) {
                 s.imageType = 1;
                 s.bitsPerPixel = 8;
                 s.colorMapType = 1;
                 s.mapLength = 1;
                 // Map and indices are complete, leaving the entry depth as the only objection.
                 s.mapEntryBits = 16;
                 s.colorMap = {1, 2};
             }),
             Bytes(4)),
         TextureErrors::NotSupported},
        {"huge RLE image from few bytes",
         Tga(With([](TgaHeader& s) {
                 s.imageType = 10;
                 // The one packet covers 128 of over four billion pixels, and the expected result
                 // is the short file, not a memory error.
                 s.width = s.height = 65535;
             }),
             {0xff, 1, 2, 3}),
         TextureErrors::EndOfFile},
    };
    for (const auto& c : cases) {
        // A heap copy of exactly the file's size lets a memory checker catch reads past the end.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
        std::copy(c.file.begin(), c.file.end(), exact.get());
        ScratchImage image;
        EXPECT_EQ(LoadFromTGAMemory(exact.get(), c.file.size(), TGA_FLAGS_NONE, nullptr, image), c.expected) << c.name;
        EXPECT_EQ(image.GetImageCount(), 0u) << c.name;
    }
}

TEST(TGAReader, EveryTruncationOfAValidFileFails)
{
    // Run-length encoded and colour-mapped, with two 4-byte entries, so cuts also fall inside the
    // map and the packets.
    const TgaHeader mapped = With([](TgaHeader& s) {
        s.imageType = 9;
        s.bitsPerPixel = 8;
        s.colorMapType = 1;
        s.mapLength = 2;
        s.mapEntryBits = 32;
        s.colorMap = Sequence(8);
    });
    // The packets give two plus two pixels with no spare byte at the end, so even the shortest cut
    // loses data.
    for (const Bytes& file : {Tga(TgaHeader{}, Sequence(12)), Tga(mapped, {0x81, 0, 0x01, 1, 0})}) {
        for (size_t length = 0; length < file.size(); ++length) {
            // The extra byte keeps the allocation non-empty at length 0; the loader is still told
            // only length.
            const std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
            std::copy(file.begin(), file.begin() + static_cast<long>(length), prefix.get());
            ScratchImage image;
            // The code is left open because cuts land in different parts of the file.
            EXPECT_TRUE(FAILED(LoadFromTGAMemory(prefix.get(), length, TGA_FLAGS_NONE, nullptr, image)))
                << "length " << length;
        }
        ScratchImage image;
        // Loading the whole file shows that the failures above came from the cuts.
        EXPECT_EQ(LoadFromTGAMemory(file.data(), file.size(), TGA_FLAGS_NONE, nullptr, image), S_OK);
    }
}

} // namespace
