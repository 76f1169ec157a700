/*
 * Builds DDS files in memory and checks what LoadFromDDSMemory makes of them. A test describes a
 * file with a DdsLayout, usually through Legacy32 or Extended, BuildDds turns it into bytes
 * followed by a payload, and Load returns the result code, metadata and image together. The
 * payload bytes count upwards, so the value of a pixel shows which offset in the file it was read
 * from. Later tests damage or shorten such files and expect an error code and an empty image.
 */
#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

using namespace DirectX;
using namespace TextureTest;

namespace {

// Takes exactly four characters plus the terminator, so a code of another length does not compile.
// The first character goes into the lowest byte: "DXT1" becomes 0x31545844, which reads "DXT1"
// again when stored in little-endian order. The casts to uint8_t keep a negative char from
// spilling into the higher bytes.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_ALPHAPIXELS = 0x1, DDPF_LUMINANCE = 0x20000;
// The default is the sum of the caps, height, width and pixel format bits. BuildDds adds the other
// two when the layout has a mip count or a depth.
constexpr uint32_t DDSD_DEFAULT = 0x1007, DDSD_MIPMAPCOUNT = 0x20000, DDSD_DEPTH = 0x800000;

// The fields of a DDS header that the tests vary. The defaults describe a valid 4x4 DXT1 file with
// a single level, which needs a payload of 8 bytes, so a test changes only what it is about.
struct DdsLayout {
    uint32_t width = 4, height = 4, depth = 0, mipCount = 0;
    uint32_t flags = DDSD_DEFAULT;
    uint32_t pfFlags = DDPF_FOURCC, fourCC = FourCC("DXT1"), bitCount = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    uint32_t caps2 = 0;
    bool extended = false;
    // Written only when extended is set. Dimension 2 stands for a 1-D, 3 for a 2-D and 4 for a 3-D
    // texture.
    uint32_t dxgiFormat = 0, dimension = 3, miscFlag = 0, arraySize = 1, miscFlags2 = 0;
    // Both sizes are fixed by the format; they are fields here so that a test can write a wrong
    // one.
    uint32_t headerSize = 124, pixelFormatSize = 32;
};

// Writes the 4-byte magic, the 124-byte header and, for extended files, 20 more bytes, so the
// payload starts at byte 128 or 148. The values go out unchecked, and the payload is not compared
// with the dimensions, which is what makes damaged files possible.
Bytes BuildDds(const DdsLayout& s, const Bytes& payload)
{
    Bytes b;
    PutText(b, "DDS ");
    PutU32(b, s.headerSize);
    // The mip and depth flags follow from non-zero values. A volume with depth 0 therefore has no
    // depth flag, a case used among the malformed files.
    PutU32(b, s.flags | (s.mipCount ? DDSD_MIPMAPCOUNT : 0) | (s.depth ? DDSD_DEPTH : 0));
    PutU32(b, s.height);
    PutU32(b, s.width);
    PutU32(b, 0); // pitch or linear size: ignored by the reader
    PutU32(b, s.depth);
    PutU32(b, s.mipCount);
    for (int i = 0; i < 11; ++i)
        PutU32(b, 0);
    PutU32(b, s.pixelFormatSize);
    // The code DX10 announces the extension, and the format then comes from there. The layout's
    // own pixel format flags and code are left out for such files.
    PutU32(b, s.extended ? DDPF_FOURCC : s.pfFlags);
    PutU32(b, s.extended ? FourCC("DX10") : s.fourCC);
    PutU32(b, s.bitCount);
    PutU32(b, s.rMask);
    PutU32(b, s.gMask);
    PutU32(b, s.bMask);
    PutU32(b, s.aMask);
    PutU32(b, 0x1000); // caps: texture
    PutU32(b, s.caps2);
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    if (s.extended) {
        PutU32(b, s.dxgiFormat);
        PutU32(b, s.dimension);
        PutU32(b, s.miscFlag);
        PutU32(b, s.arraySize);
        PutU32(b, s.miscFlags2);
    }
    Append(b, payload);
    return b;
}

// The masks say where each channel lies within a little-endian 32-bit pixel. An alpha mask of 0
// also drops the alpha flag, which makes the fourth byte an unused X channel. The default size of
// 2x1 takes 8 bytes of payload.
DdsLayout Legacy32(uint32_t r, uint32_t g, uint32_t bl, uint32_t a, uint32_t w = 2, uint32_t h = 1)
{
    DdsLayout s;
    s.width = w;
    s.height = h;
    s.pfFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    s.fourCC = 0;
    s.bitCount = 32;
    s.rMask = r;
    s.gMask = g;
    s.bMask = bl;
    s.aMask = a;
    return s;
}

// The array size is written as given. For a cube map it counts whole cubes, not faces.
DdsLayout Extended(DXGI_FORMAT format, uint32_t w, uint32_t h, uint32_t arraySize = 1, uint32_t mips = 0)
{
    DdsLayout s;
    s.extended = true;
    s.dxgiFormat = format;
    s.width = w;
    s.height = h;
    s.arraySize = arraySize;
    s.mipCount = mips;
    return s;
}

struct Loaded {
    HRESULT hr;
    TexMetadata meta;
    ScratchImage image;
};

// The metadata starts zeroed. Tests assert hr before anything else, since the other members mean
// something only after a successful load.
Loaded Load(const Bytes& file, DDS_FLAGS flags = DDS_FLAGS_FORCE_RGB)
{
    Loaded l{};
    l.hr = LoadFromDDSMemory(file.data(), file.size(), flags, &l.meta, l.image);
    return l;
}

TEST(DDSReader, BlockCompressedMipChainKeepsEveryLevelInOrder)
{
    DdsLayout s;
    s.mipCount = 3; // 4x4, 2x2, 1x1: one 8-byte block each
    const Bytes payload = Sequence(24);
    auto l = Load(BuildDds(s, payload));
    ASSERT_EQ(l.hr, S_OK);
    EXPECT_EQ(l.meta.format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(l.meta.dimension, TEX_DIMENSION_TEXTURE2D);
    EXPECT_EQ(l.meta.mipLevels, 3u);
    ASSERT_EQ(l.image.GetImageCount(), 3u);
    for (size_t mip = 0; mip < 3; ++mip) {
        const Image& img = l.image.GetImages()[mip];
        EXPECT_EQ(img.width, 4u >> mip);
        // Block formats store whole 4x4 blocks, so the 2x2 and 1x1 levels take one 8-byte block
        // each, just like the 4x4 level.
        EXPECT_EQ(img.rowPitch, 8u);
        EXPECT_EQ(img.slicePitch, 8u);
        // Level n must come from bytes 8n to 8n + 7; a wrong size for any level would shift the
        // ones after it.
        EXPECT_EQ(ImageBytes(img), Bytes(payload.begin() + mip * 8, payload.begin() + mip * 8 + 8));
    }
}

TEST(DDSReader, FourCCAndExtendedFormatsMapToTheirBlockFormats)
{
    struct Case {
        DdsLayout spec;
        DXGI_FORMAT expected;
        // 8x8 pixels are four blocks: 32 bytes with 8-byte blocks and 64 with 16-byte blocks. The
        // uncompressed half-float format takes 8 bytes for each of 64 pixels, 512 in all.
        size_t bytes; // one 8x8 image
        // DXT2 and DXT4 load as the same block formats as DXT3 and DXT5. The alpha mode is what
        // keeps the information that their colours are premultiplied.
        uint32_t alphaMode;
    };
    auto legacy = [](const char(&code)[5]) {
        DdsLayout s;
        s.width = s.height = 8;
        s.fourCC = FourCC(code);
        return s;
    };
    const Case cases[] = {
        {legacy("DXT1"), DXGI_FORMAT_BC1_UNORM, 32, 0},
        {legacy("DXT2"), DXGI_FORMAT_BC2_UNORM, 64, TEX_ALPHA_MODE_PREMULTIPLIED},
        {legacy("DXT3"), DXGI_FORMAT_BC2_UNORM, 64, 0},
        {legacy("DXT4"), DXGI_FORMAT_BC3_UNORM, 64, TEX_ALPHA_MODE_PREMULTIPLIED},
        {legacy("DXT5"), DXGI_FORMAT_BC3_UNORM, 64, 0},
        {legacy("ATI1"), DXGI_FORMAT_BC4_UNORM, 32, 0},
        {legacy("BC4S"), DXGI_FORMAT_BC4_SNORM, 32, 0},
        {legacy("ATI2"), DXGI_FORMAT_BC5_UNORM, 64, 0},
        {legacy("BC5S"), DXGI_FORMAT_BC5_SNORM, 64, 0},
        {Extended(DXGI_FORMAT_BC1_UNORM_SRGB, 8, 8), DXGI_FORMAT_BC1_UNORM_SRGB, 32, 0},
        {Extended(DXGI_FORMAT_BC6H_UF16, 8, 8), DXGI_FORMAT_BC6H_UF16, 64, 0},
        {Extended(DXGI_FORMAT_BC6H_SF16, 8, 8), DXGI_FORMAT_BC6H_SF16, 64, 0},
        {Extended(DXGI_FORMAT_BC7_UNORM, 8, 8), DXGI_FORMAT_BC7_UNORM, 64, 0},
        {Extended(DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8), DXGI_FORMAT_R16G16B16A16_FLOAT, 512, 0},
    };
    for (const auto& c : cases) {
        const Bytes payload = Sequence(c.bytes, 7);
        auto l = Load(BuildDds(c.spec, payload));
        ASSERT_EQ(l.hr, S_OK) << "format " << c.expected;
        EXPECT_EQ(l.meta.format, c.expected);
        EXPECT_EQ(l.meta.GetAlphaMode(), c.alphaMode) << "format " << c.expected;
        ASSERT_EQ(l.image.GetImageCount(), 1u);
        EXPECT_EQ(ImageBytes(l.image.GetImages()[0]), payload) << "format " << c.expected;
    }
}

// The same eight bytes are read under different masks and flags. With red at 0xff0000, the stored
// bytes 10 20 30 40 form the value 0x40302010, so red is 0x30 and the RGBA result is 30 20 10 40.
TEST(DDSReader, Uncompressed32BitFormatsLoadAsRGBA)
{
    const Bytes stored = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x00}; // two pixels as stored
    struct Case {
        const char* name;
        DdsLayout spec;
        // With DDS_FLAGS_FORCE_RGB the BGR layouts are swapped to RGBA. Without it they keep their
        // order and get a BGR format instead.
        DDS_FLAGS flags;
        DXGI_FORMAT expected;
        // The second stored pixel has 0x00 in its last byte. A real alpha channel must keep it,
        // while an X channel loaded as RGBA must become 0xff, or the pixel would turn transparent.
        Bytes pixels;
    };
    const Case cases[] = {
        {"A8R8G8B8 forced to RGB",
         Legacy32(0xff0000, 0xff00, 0xff, 0xff000000),
         DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x00}},
        {"X8R8G8B8 forced to RGB",
         Legacy32(0xff0000, 0xff00, 0xff, 0),
         DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {0x30, 0x20, 0x10, 0xff, 0x70, 0x60, 0x50, 0xff}},
        {"A8R8G8B8 kept as BGRA", Legacy32(0xff0000, 0xff00, 0xff, 0xff000000), DDS_FLAGS_NONE,
         DXGI_FORMAT_B8G8R8A8_UNORM, stored},
        {"X8R8G8B8 kept as BGRX", Legacy32(0xff0000, 0xff00, 0xff, 0), DDS_FLAGS_NONE, DXGI_FORMAT_B8G8R8X8_UNORM,
         stored},
        {"A8B8G8R8", Legacy32(0xff, 0xff00, 0xff0000, 0xff000000), DDS_FLAGS_FORCE_RGB, DXGI_FORMAT_R8G8B8A8_UNORM,
         stored},
        {"X8B8G8R8",
         Legacy32(0xff, 0xff00, 0xff0000, 0),
         DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {0x10, 0x20, 0x30, 0xff, 0x50, 0x60, 0x70, 0xff}},
        {"extended B8G8R8A8 forced to RGB",
         Extended(DXGI_FORMAT_B8G8R8A8_UNORM, 2, 1),
         DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x00}},
        {"extended B8G8R8X8 sRGB forced to RGB",
         Extended(DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 2, 1),
         DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
         {0x30, 0x20, 0x10, 0xff, 0x70, 0x60, 0x50, 0xff}},
        {"extended R8G8B8A8", Extended(DXGI_FORMAT_R8G8B8A8_UNORM, 2, 1), DDS_FLAGS_FORCE_RGB,
         DXGI_FORMAT_R8G8B8A8_UNORM, stored},
    };
    for (const auto& c : cases) {
        auto l = Load(BuildDds(c.spec, stored), c.flags);
        ASSERT_EQ(l.hr, S_OK) << c.name;
        EXPECT_EQ(l.meta.format, c.expected) << c.name;
        EXPECT_EQ(BitsPerPixel(l.meta.format), 32u) << c.name;
        EXPECT_EQ(ImageBytes(l.image.GetImages()[0]), c.pixels) << c.name;
    }
}

// Formats below 32 bits either load byte for byte or are completed. X1R5G5B5 has its unused top
// bit set: bytes 1, 2 are 0x0201 and become 0x8201, stored as 1, 0x82. A 24-bit pixel 1, 2, 3 is
// blue, green, red and becomes 3, 2, 1, 0xff.
TEST(DDSReader, LegacyNarrowFormats)
{
    struct Case {
        const char* name;
        uint32_t pfFlags, bitCount, r, g, b, a;
        Bytes stored;
        DXGI_FORMAT expected;
        Bytes pixels;
    };
    const Case cases[] = {
        {"L8", DDPF_LUMINANCE, 8, 0xff, 0, 0, 0, {9, 200}, DXGI_FORMAT_R8_UNORM, {9, 200}},
        {"R8 by RGB mask", DDPF_RGB, 8, 0xff, 0, 0, 0, {9, 200}, DXGI_FORMAT_R8_UNORM, {9, 200}},
        {"L16", DDPF_LUMINANCE, 16, 0xffff, 0, 0, 0, {1, 2, 3, 4}, DXGI_FORMAT_R16_UNORM, {1, 2, 3, 4}},
        {"R5G6B5", DDPF_RGB, 16, 0xf800, 0x7e0, 0x1f, 0, {1, 2, 3, 4}, DXGI_FORMAT_B5G6R5_UNORM, {1, 2, 3, 4}},
        {"X1R5G5B5 gets its alpha bit",
         DDPF_RGB,
         16,
         0x7c00,
         0x3e0,
         0x1f,
         0,
         {1, 2, 3, 4},
         DXGI_FORMAT_B5G5R5A1_UNORM,
         {1, 0x82, 3, 0x84}},
        {"R8G8B8 expands to RGBA",
         DDPF_RGB,
         24,
         0xff0000,
         0xff00,
         0xff,
         0,
         {1, 2, 3, 4, 5, 6},
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {3, 2, 1, 0xff, 6, 5, 4, 0xff}},
    };
    for (const auto& c : cases) {
        DdsLayout s = Legacy32(c.r, c.g, c.b, c.a);
        // Legacy32 has filled in flags and a depth of 32 bits. Both are replaced here, while its
        // masks and its size of 2x1 stay.
        s.pfFlags = c.pfFlags;
        s.bitCount = c.bitCount;
        auto l = Load(BuildDds(s, c.stored));
        ASSERT_EQ(l.hr, S_OK) << c.name;
        EXPECT_EQ(l.meta.format, c.expected) << c.name;
        EXPECT_EQ(ImageBytes(l.image.GetImages()[0]), c.pixels) << c.name;
    }
}

// Images are ordered item by item, each with its whole mip chain, in the file and in the loaded
// list alike. The index of an image is item * mipLevels + mip.
TEST(DDSReader, CubeMapsAndArraysAreItemMajor)
{
    // Legacy cube: six faces of 2x2 R8G8B8A8 with 2 mips each (16 + 4 bytes per face).
    DdsLayout cube = Legacy32(0xff, 0xff00, 0xff0000, 0xff000000, 2, 2);
    cube.mipCount = 2;
    // 0x200 marks a cube map and 0xFC00 has one bit for each of the six faces.
    cube.caps2 = 0x200 | 0xFC00;
    const Bytes payload = Sequence(6 * 20);
    auto l = Load(BuildDds(cube, payload));
    ASSERT_EQ(l.hr, S_OK);
    EXPECT_TRUE(l.meta.IsCubemap());
    EXPECT_EQ(l.meta.arraySize, 6u);
    ASSERT_EQ(l.image.GetImageCount(), 12u);
    const Image* face3mip1 = l.image.GetImage(1, 3, 0);
    // Item 3 with two levels per item, level 1: 3 * 2 + 1 = 7.
    ASSERT_EQ(face3mip1, &l.image.GetImages()[7]);
    EXPECT_EQ(face3mip1->width, 1u);
    // Three faces of 20 bytes and this face's 16-byte top level come first, so the 4 bytes start
    // at offset 76.
    EXPECT_EQ(ImageBytes(*face3mip1), Bytes(payload.begin() + 3 * 20 + 16, payload.begin() + 4 * 20));

    // Extended cube array: two cubes make twelve items.
    DdsLayout cubes = Extended(DXGI_FORMAT_BC7_UNORM, 4, 4, 2);
    // This flag marks a cube map in the extension. The array size of 2 then counts cubes, and the
    // loaded metadata reports 2 * 6 = 12 items.
    cubes.miscFlag = 0x4;
    auto c = Load(BuildDds(cubes, Sequence(12 * 16)));
    ASSERT_EQ(c.hr, S_OK);
    EXPECT_TRUE(c.meta.IsCubemap());
    EXPECT_EQ(c.meta.arraySize, 12u);
    EXPECT_EQ(c.image.GetImageCount(), 12u);

    // Extended 2-D array of three items with full chains.
    auto a = Load(BuildDds(Extended(DXGI_FORMAT_R8_UNORM, 4, 2, 3, 3), Sequence(3 * (8 + 2 + 1))));
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.meta.arraySize, 3u);
    EXPECT_FALSE(a.meta.IsCubemap());
    ASSERT_EQ(a.image.GetImageCount(), 9u);
    // The levels 4x2, 2x1 and 1x1 take 8 + 2 + 1 = 11 bytes per item, so item 2 starts at byte 22,
    // and byte 22 holds the value 22.
    EXPECT_EQ(a.image.GetImage(0, 2, 0)->pixels[0], 22);
}

// Covers the two layouts that are not plain 2-D images. In a volume the depth halves with each
// level too, so the levels hold different numbers of slices.
TEST(DDSReader, OneDimensionalAndVolumeTextures)
{
    DdsLayout line = Extended(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 1);
    line.dimension = 2;
    auto l1 = Load(BuildDds(line, Sequence(32)));
    ASSERT_EQ(l1.hr, S_OK);
    EXPECT_EQ(l1.meta.dimension, TEX_DIMENSION_TEXTURE1D);
    EXPECT_EQ(l1.meta.height, 1u);

    DdsLayout volume = Legacy32(0xff, 0, 0, 0, 4, 4);
    volume.pfFlags = DDPF_LUMINANCE;
    volume.bitCount = 8;
    volume.depth = 2;
    volume.mipCount = 3; // 4x4x2, 2x2x1, 1x1x1
    // The levels take 2 * 16, 4 and 1 bytes. That makes 2 + 1 + 1 = 4 images, since each slice
    // counts as one.
    auto v = Load(BuildDds(volume, Sequence(32 + 4 + 1)));
    ASSERT_EQ(v.hr, S_OK);
    EXPECT_EQ(v.meta.dimension, TEX_DIMENSION_TEXTURE3D);
    EXPECT_EQ(v.meta.depth, 2u);
    ASSERT_EQ(v.image.GetImageCount(), 4u);
    // The second slice of the top level follows directly after the 16 bytes of the first.
    EXPECT_EQ(v.image.GetImage(0, 0, 1)->pixels[0], 16);
    // The last level comes after 32 + 4 bytes, so its only pixel is byte 36.
    EXPECT_EQ(v.image.GetImage(2, 0, 0)->pixels[0], 36);
}

// Each file has one thing wrong, and the error code tells the kinds apart: InvalidData for a
// header that contradicts itself, NotSupported for content the reader does not handle, EndOfFile
// when the data is shorter than the header calls for.
TEST(DDSReader, MalformedFilesFailWithoutReadingPastTheEnd)
{
    DdsLayout dxt1;
    dxt1.mipCount = 3;
    const Bytes goodPayload = Sequence(24);
    // The layout is taken by value, so a change applies to that one case and the shared dxt1 and
    // bgra stay as they are.
    auto with = [](DdsLayout s, auto change) {
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        Bytes file;
        HRESULT expected;
    };
    const DdsLayout bgra = Legacy32(0xff0000, 0xff00, 0xff, 0xff000000);
    // Several cases lie just past a limit: 4 mips where a 4x4 image has 3, 23 of 24 payload bytes,
    // 31 of 32 for the array, 40 of 48 for six faces of 8 bytes. The huge sizes test the
    // arithmetic: a volume with sides of 0x10000 and 4 bytes per pixel needs 2^50 bytes, which
    // 32-bit arithmetic would wrap to 0 and find present.
    const Case cases[] = {
        {"no magic", Bytes{'D', 'D', 'S'}, TextureErrors::InvalidData},
        {"wrong magic",
         [&] {
             Bytes b = BuildDds(dxt1, goodPayload);
             b[3] = 'X';
             return b;
         }(),
         TextureErrors::InvalidData},
        {"header size", BuildDds(with(dxt1, [](DdsLayout& s) { s.headerSize = 123; }), goodPayload),
         TextureErrors::InvalidData},
        {"pixel format size", BuildDds(with(dxt1, [](DdsLayout& s) { s.pixelFormatSize = 24; }), goodPayload),
         TextureErrors::InvalidData},
        {"width 0",
         BuildDds(with(dxt1,
                       [](DdsLayout& s) {
                           // The mip count drops to 1 along with the width, so the zero size is
                           // the reason for the failure and not a chain too long for the image.
                           s.width = 0;
                           s.mipCount = 1;
                       }),
                  goodPayload),
         TextureErrors::InvalidData},
        {"height 0",
         BuildDds(with(dxt1,
                       [](DdsLayout& s) {
                           s.height = 0;
                           s.mipCount = 1;
                       }),
                  goodPayload),
         TextureErrors::InvalidData},
        {"more mips than the chain", BuildDds(with(dxt1, [](DdsLayout& s) { s.mipCount = 4; }), Sequence(32)),
         TextureErrors::InvalidData},
        {"last mip missing a byte", BuildDds(dxt1, Sequence(23)), TextureErrors::EndOfFile},
        {"unknown FourCC", BuildDds(with(dxt1, [](DdsLayout& s) { s.fourCC = FourCC("ABCD"); }), goodPayload),
         TextureErrors::NotSupported},
        {"unknown channel masks", BuildDds(with(bgra, [](DdsLayout& s) { s.gMask = 0xf0; }), Sequence(8)),
         TextureErrors::NotSupported},
        {"partial cube", BuildDds(with(bgra, [](DdsLayout& s) { s.caps2 = 0x200 | 0x1C00; }), Sequence(48)),
         TextureErrors::NotSupported},
        {"cube missing a face", BuildDds(with(bgra, [](DdsLayout& s) { s.caps2 = 0xFE00; }), Sequence(40)),
         TextureErrors::EndOfFile},
        {"extension cut short",
         [&] {
             // The full header with its extension is 148 bytes. Without the last one, the final
             // extension field cannot be read whole.
             Bytes b = BuildDds(Extended(DXGI_FORMAT_BC7_UNORM, 4, 4), {});
             b.resize(b.size() - 1);
             return b;
         }(),
         TextureErrors::EndOfFile},
        {"array size 0", BuildDds(Extended(DXGI_FORMAT_R8_UNORM, 4, 4, 0), Sequence(16)), TextureErrors::InvalidData},
        {"format unknown", BuildDds(Extended(DXGI_FORMAT_UNKNOWN, 4, 4), Sequence(64)), TextureErrors::NotSupported},
        {"format out of range", BuildDds(Extended(static_cast<DXGI_FORMAT>(200), 4, 4), Sequence(64)),
         TextureErrors::NotSupported},
        {"planar format", BuildDds(Extended(DXGI_FORMAT_NV12, 4, 4), Sequence(64)), TextureErrors::NotSupported},
        {"buffer dimension",
         BuildDds(with(Extended(DXGI_FORMAT_R8_UNORM, 4, 4), [](DdsLayout& s) { s.dimension = 1; }), Sequence(16)),
         TextureErrors::InvalidData},
        {"1-D with height",
         BuildDds(with(Extended(DXGI_FORMAT_R8_UNORM, 4, 2), [](DdsLayout& s) { s.dimension = 2; }), Sequence(16)),
         TextureErrors::InvalidData},
        {"volume array",
         BuildDds(with(Extended(DXGI_FORMAT_R8_UNORM, 4, 4, 2),
                       [](DdsLayout& s) {
                           // Dimension 4 with a depth is valid by itself; together with the array
                           // size of 2 it asks for an array of volumes. The depth of 2 also sets
                           // the depth flag, so that check cannot be the one that fails.
                           s.dimension = 4;
                           s.depth = 2;
                       }),
                  Sequence(64)),
         TextureErrors::NotSupported},
        {"volume without depth flag",
         BuildDds(with(Extended(DXGI_FORMAT_R8_UNORM, 4, 4), [](DdsLayout& s) { s.dimension = 4; }), Sequence(64)),
         TextureErrors::InvalidData},
        {"array twice as large as the data", BuildDds(Extended(DXGI_FORMAT_R8_UNORM, 4, 4, 2), Sequence(31)),
         TextureErrors::EndOfFile},
        {"huge dimensions",
         BuildDds(Extended(DXGI_FORMAT_R32G32B32A32_FLOAT, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), Sequence(64)),
         TextureErrors::EndOfFile},
        {"huge cube array",
         BuildDds(with(Extended(DXGI_FORMAT_R8_UNORM, 1, 1, 0xFFFFFFFFu), [](DdsLayout& s) { s.miscFlag = 4; }),
                  Sequence(64)),
         TextureErrors::EndOfFile},
        {"huge legacy volume",
         BuildDds(with(bgra, [](DdsLayout& s) { s.width = s.height = s.depth = 0x10000; }), Sequence(64)),
         TextureErrors::EndOfFile},
    };
    for (const auto& c : cases) {
        // A copy of exactly the file's size, so that ASan sees any read beyond it.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
        std::copy(c.file.begin(), c.file.end(), exact.get());
        ScratchImage image;
        TexMetadata meta{};
        EXPECT_EQ(LoadFromDDSMemory(exact.get(), c.file.size(), DDS_FLAGS_FORCE_RGB, &meta, image), c.expected)
            << c.name;
        // A failed load must leave no images behind, so a caller that goes on to look at the image
        // finds it empty rather than half filled.
        EXPECT_EQ(image.GetImageCount(), 0u) << c.name;
    }

    // This file is complete, two pixels of 3 bytes. It is refused only because the flag forbids
    // expanding 24-bit pixels to 32 bits.
    DdsLayout rgb24 = Legacy32(0xff0000, 0xff00, 0xff, 0);
    rgb24.bitCount = 24;
    ScratchImage image;
    const Bytes file = BuildDds(rgb24, Sequence(6));
    EXPECT_EQ(LoadFromDDSMemory(file.data(), file.size(), DDS_FLAGS_NO_LEGACY_EXPANSION, nullptr, image),
              TextureErrors::NotSupported);
    // A null pointer is refused as an argument error, before the given size of 10 is used to read
    // anything.
    EXPECT_EQ(LoadFromDDSMemory(nullptr, 10, DDS_FLAGS_NONE, nullptr, image), E_INVALIDARG);
}

// Cuts three valid files at every possible length, so the end falls once inside each header field
// and each part of the payload. None of these prefixes may load.
TEST(DDSReader, EveryTruncationOfAValidFileFails)
{
    // One cube with three levels of 8 bytes has 24 bytes per face, 6 * 24 in all.
    DdsLayout cube = Extended(DXGI_FORMAT_BC1_UNORM, 4, 4, 1, 3);
    cube.miscFlag = 0x4;
    DdsLayout bgr = Legacy32(0xff0000, 0xff00, 0xff, 0, 3, 2);
    // Three 24-bit pixels make a row of 9 bytes, so the two rows need 18 with no padding between
    // them.
    bgr.bitCount = 24;
    for (const Bytes& file :
         {BuildDds(DdsLayout{}, Sequence(8)), BuildDds(cube, Sequence(6 * 24)), BuildDds(bgr, Sequence(18))}) {
        for (size_t length = 0; length < file.size(); ++length) {
            // The extra byte gives even the empty prefix a real allocation; the length passed to
            // the reader is still the shortened one.
            const std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
            std::copy(file.begin(), file.begin() + static_cast<long>(length), prefix.get());
            ScratchImage image;
            EXPECT_TRUE(FAILED(LoadFromDDSMemory(prefix.get(), length, DDS_FLAGS_FORCE_RGB, nullptr, image)))
                << "length " << length;
        }
        ScratchImage image;
        // The uncut file has to load, which shows that the failures above come from the missing
        // bytes and not from the file itself.
        EXPECT_EQ(LoadFromDDSMemory(file.data(), file.size(), DDS_FLAGS_FORCE_RGB, nullptr, image), S_OK);
    }
}

} // namespace
