#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace DirectX;
using namespace TextureTest;

namespace {

HRESULT LoadExact(const Bytes& file, ScratchImage& image, TexMetadata* meta = nullptr)
{
    // A copy of exactly the file's size, so that ASan sees any read beyond it.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(file.size(), 1)]);
    std::copy(file.begin(), file.end(), exact.get());
    return LoadFromWICMemory(exact.get(), file.size(), WIC_FLAGS_FORCE_RGB | WIC_FLAGS_IGNORE_SRGB, meta, image);
}

// The output format decides the normal-map/height-map choice through BitsPerPixel,
// so it has to follow the source's channels and depth.
TEST(WICReader, PngFormatsFollowTheSourceChannelsAndDepth)
{
    struct Case {
        const char* name;
        PngImage png;
        DXGI_FORMAT format;
        size_t bitsPerPixel;
        Bytes pixels;
    };
    const Case cases[] = {
        {"RGB 8", {2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, {}}, DXGI_FORMAT_R8G8B8A8_UNORM, 32, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBA 8", {1, 1, 8, 6, {1, 2, 3, 4}, {}}, DXGI_FORMAT_R8G8B8A8_UNORM, 32, {1, 2, 3, 4}},
        {"grey 8", {2, 2, 8, 0, {10, 20, 30, 40}, {}}, DXGI_FORMAT_R8_UNORM, 8, {10, 20, 30, 40}},
        {"grey 1", {8, 1, 1, 0, {0xA5}, {}}, DXGI_FORMAT_R8_UNORM, 8, {255, 0, 255, 0, 0, 255, 0, 255}},
        {"grey 16", {2, 1, 16, 0, {0x12, 0x34, 0xff, 0xfe}, {}}, DXGI_FORMAT_R16_UNORM, 16, {0x34, 0x12, 0xfe, 0xff}},
        {"grey+alpha 8", {1, 1, 8, 4, {50, 60}, {}}, DXGI_FORMAT_R8G8B8A8_UNORM, 32, {50, 50, 50, 60}},
        {"RGB 16",
         {1, 1, 16, 2, {0, 1, 0, 2, 0, 3}, {}},
         DXGI_FORMAT_R16G16B16A16_UNORM,
         64,
         {1, 0, 2, 0, 3, 0, 0xff, 0xff}},
        {"palette",
         {2, 1, 8, 3, {1, 0}, {10, 11, 12, 20, 21, 22}},
         DXGI_FORMAT_R8G8B8A8_UNORM,
         32,
         {20, 21, 22, 255, 10, 11, 12, 255}},
    };
    for (const auto& c : cases) {
        ScratchImage image;
        TexMetadata meta{};
        ASSERT_EQ(LoadExact(EncodePng(c.png), image, &meta), S_OK) << c.name;
        EXPECT_EQ(meta.format, c.format) << c.name;
        EXPECT_EQ(BitsPerPixel(meta.format), c.bitsPerPixel) << c.name;
        EXPECT_EQ(meta.width, c.png.width) << c.name;
        EXPECT_EQ(meta.height, c.png.height) << c.name;
        EXPECT_EQ(meta.dimension, TEX_DIMENSION_TEXTURE2D) << c.name;
        ASSERT_EQ(image.GetImageCount(), 1u) << c.name;
        EXPECT_EQ(ImageBytes(image.GetImages()[0]), c.pixels) << c.name;
    }
}

TEST(WICReader, EmptyPngDataChunksAreSkipped)
{
    Bytes png = EncodePng({2, 1, 8, 0, {10, 20}, {}});
    const Bytes emptyData = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    png.insert(png.begin() + 33, emptyData.begin(), emptyData.end()); // right after IHDR
    ScratchImage image;
    ASSERT_EQ(LoadExact(png, image), S_OK);
    EXPECT_EQ(ImageBytes(image.GetImages()[0]), (Bytes{10, 20}));
}

TEST(WICReader, BmpGifAndJpegLoadAsRGBATopRowFirst)
{
    ScratchImage bmp;
    ASSERT_EQ(LoadExact(EncodeBmp24(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), bmp), S_OK);
    EXPECT_EQ(bmp.GetMetadata().format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(ImageBytes(bmp.GetImages()[0]), (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));

    ScratchImage gif;
    ASSERT_EQ(LoadExact(EncodeGif(2, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {1, 2, 3, 0}), gif), S_OK);
    EXPECT_EQ(gif.GetMetadata().format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(ImageBytes(gif.GetImages()[0]), (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}));

    Bytes rgb;
    for (int i = 0; i < 64; ++i)
        Append(rgb, {200, 100, 50});
    ScratchImage jpeg;
    ASSERT_EQ(LoadExact(EncodeJpeg(8, 8, rgb), jpeg), S_OK);
    EXPECT_EQ(jpeg.GetMetadata().format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const uint8_t* p = jpeg.GetImages()[0].pixels;
    EXPECT_NEAR(p[0], 200, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[2], 50, 4);
    EXPECT_EQ(p[3], 255);
}

TEST(WICReader, OnlyTheFourContainersAreAccepted)
{
    // Content stb_image could decode but which this reader does not stand for.
    Bytes tga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 7};
    Bytes hdr;
    PutText(hdr, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n");
    Append(hdr, {1, 2, 3, 128});
    Bytes pgm;
    PutText(pgm, "P5 1 1 255\n");
    PutU8(pgm, 7);
    for (const Bytes& file : {tga, hdr, pgm, Bytes{'D', 'D', 'S', ' ', 0, 0}}) {
        ScratchImage image;
        EXPECT_EQ(LoadExact(file, image), TextureErrors::UnknownImageFormat);
    }
}

TEST(WICReader, CorruptImagesFail)
{
    const Bytes png = EncodePng({2, 2, 8, 2, Sequence(12), {}});
    const Bytes gif = EncodeGif(2, 2, Sequence(12), {0, 1, 2, 3});
    const Bytes bmp = EncodeBmp24(2, 2, Sequence(12));

    Bytes wideIhdr = png;
    wideIhdr[16] = 0x01; // width 2 -> 16777218, beyond the decoder's limit
    Bytes badDepth = png;
    badDepth[24] = 7;
    Bytes badDeflate = png;
    badDeflate[41] ^= 0x06; // stored-block header of IDAT becomes an invalid block type
    Bytes bmpHuge = bmp;
    bmpHuge[18] = 0xff;
    bmpHuge[19] = 0xff;
    bmpHuge[20] = 0xff;
    // A Huffman table declaring more than 256 codes once made the JPEG decoder
    // write past its tables.
    Bytes jpegOverfullTable = EncodeJpeg(8, 8, Bytes(8 * 8 * 3, 90));
    for (size_t i = 0; i + 21 < jpegOverfullTable.size(); ++i) {
        if (jpegOverfullTable[i] == 0xFF && jpegOverfullTable[i + 1] == 0xC4) {
            std::fill_n(jpegOverfullTable.begin() + static_cast<long>(i) + 5, 16, uint8_t{0x20});
            break;
        }
    }
    const Bytes cases[] = {wideIhdr, badDepth,          badDeflate,
                           bmpHuge,  jpegOverfullTable, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}};
    for (const Bytes& file : cases) {
        ScratchImage image;
        EXPECT_TRUE(FAILED(LoadExact(file, image)));
        EXPECT_EQ(image.GetImageCount(), 0u);
    }

    // A 79-byte PNG whose data chunk claims 1.8 GB: the decoder would reserve that much before
    // noticing the file is short, so the reader refuses it first.
    const Bytes hugeDataChunk = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
                                 0x00, 0xbd, 0x95, 0x01, 0x00, 0x70, 0x60, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9c, 0x63, 0x60, 0x60, 0x64, 0x62, 0x66, 0x61, 0x65, 0x60, 0x63, 0xe7, 0xe0, 0xe4,
                                 0xe2, 0x0e, 0x00, 0x01, 0x3b, 0x00, 0x43, 0xc2, 0x5d, 0xd5, 0x4b, 0x00, 0x00, 0x00,
                                 0x00, 0x49, 0x45, 0x4e, 0x44, 0xaa, 0x42, 0x60, 0x82};
    // An empty data chunk cut short after its type: the decoder would copy it into a null pointer.
    const Bytes cutEmptyDataChunk = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00,
                                     0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                                     0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54, 0x78};
    for (const Bytes& file : {hugeDataChunk, cutEmptyDataChunk}) {
        ScratchImage refused;
        EXPECT_EQ(LoadExact(file, refused), TextureErrors::EndOfFile);
    }

    // Every cut that loses image data fails. Files missing only what follows
    // the image (the end chunk's checksum, the GIF trailer) still load.
    const std::pair<Bytes, size_t> truncatable[] = {{png, 4}, {gif, 1}, {bmp, 0}};
    for (const auto& [file, harmlessTail] : truncatable) {
        for (size_t length = 0; length < file.size() - harmlessTail; ++length) {
            ScratchImage image;
            const Bytes prefix(file.begin(), file.begin() + static_cast<long>(length));
            EXPECT_TRUE(FAILED(LoadExact(prefix, image))) << "length " << length << " of " << file.size();
        }
    }
}

} // namespace
