/*
 * Feeds hand-built Radiance HDR files to LoadFromHDRMemory and checks the decoded floats or the
 * exact error. Hdr joins a text header to raw pixel bytes, and Floats copies the decoded image out
 * for comparison. Valid files cover flat pixels, run-length scanlines and old-style repeats.
 * Broken and truncated ones must fail.
 */
#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

using namespace DirectX;
using namespace TextureTest;

namespace {

// Adds nothing between the two parts, so the header must already hold the blank line and, where
// wanted, the resolution line with its newline.
Bytes Hdr(const std::string& header, const Bytes& pixels)
{
    Bytes b;
    PutText(b, header);
    Append(b, pixels);
    return b;
}

// Ends with the blank line that closes the header, so a test only has to append its resolution
// line.
const std::string standardHeader = "#?RADIANCE\n# made by a test\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n";

// Returns four floats per pixel, row after row, and so fits only float RGBA images. Channel c of
// pixel x in row y is at (y * width + x) * 4 + c.
std::vector<float> Floats(const Image& image)
{
    std::vector<float> out(image.slicePitch / sizeof(float));
    std::memcpy(out.data(), image.pixels, image.slicePitch);
    return out;
}

TEST(HDRReader, FlatPixelsDecodeToFloatRGBWithOpaqueAlpha)
{
    // RGBE (128, 64, 32, 129): mantissas scaled by 2^(129-136) = 1/128. Exponent 0 is black.
    const Bytes file = Hdr(standardHeader + "-Y 1 +X 2\n", {128, 64, 32, 129, 200, 200, 200, 0});
    ScratchImage image;
    TexMetadata meta{};
    ASSERT_EQ(LoadFromHDRMemory(file.data(), file.size(), &meta, image), S_OK);
    EXPECT_EQ(meta.format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    EXPECT_EQ(meta.width, 2u);
    EXPECT_EQ(meta.height, 1u);
    EXPECT_EQ(meta.mipLevels, 1u);
    EXPECT_EQ(BitsPerPixel(meta.format), 128u);
    // The second pixel has mantissas of 200 but exponent 0, so plain scaling would give tiny
    // nonzero values instead of exact black.
    EXPECT_EQ(Floats(image.GetImages()[0]), (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f, 0, 0, 0, 1.0f}));
}

TEST(HDRReader, RunLengthScanlinesDecodeLikeFlatOnes)
{
    // Two rows of width 8. Row 0: per-channel runs and literals. Row 1: old-style
    // repeat markers (1,1,1,n) after a first pixel.
    Bytes pixels = {2, 2, 0, 8};
    // The bytes 2, 2, 0, 8 announce a run-length scanline of width 0 * 256 + 8. After them a count
    // above 128 repeats the next byte count - 128 times, and a smaller count is followed by that
    // many literal bytes.
    Append(pixels, {128 + 8, 128});                   // R: eight times 128
    Append(pixels, {4, 0, 32, 64, 96, 128 + 4, 255}); // G: literals, then a run
    Append(pixels, {128 + 3, 0, 5, 1, 2, 3, 4, 5});   // B: run, then literals
    Append(pixels, {128 + 8, 130});                   // E: eight times 130
    // Exponent 136 makes the scale 2^0 = 1, so the floats equal the mantissas. The first pixel
    // plus 7 repeats fills the width of 8.
    Append(pixels, {10, 20, 30, 136, 1, 1, 1, 7});    // row 1: one pixel repeated 7 times
    const Bytes file = Hdr("#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n", pixels);
    ScratchImage image;
    ASSERT_EQ(LoadFromHDRMemory(file.data(), file.size(), nullptr, image), S_OK);
    const auto f = Floats(image.GetImages()[0]);
    const float s = 1.0f / 64; // 2^(130-136)
    const float g[8] = {0, 32, 64, 96, 255, 255, 255, 255};
    const float b[8] = {0, 0, 0, 1, 2, 3, 4, 5};
    // Row 1 starts at float 32, which is 8 pixels of 4 channels.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(f[x * 4 + 0], 128 * s) << x;
        EXPECT_EQ(f[x * 4 + 1], g[x] * s) << x;
        EXPECT_EQ(f[x * 4 + 2], b[x] * s) << x;
        EXPECT_EQ(f[32 + x * 4 + 0], 10.0f) << x;
        EXPECT_EQ(f[32 + x * 4 + 2], 30.0f) << x;
    }
}

TEST(HDRReader, MalformedFilesFail)
{
    const Bytes onePixel = {1, 2, 3, 128};
    struct Case {
        const char* name;
        Bytes file;
        HRESULT expected;
    };
    // Three faults in the pixel data: a run of 9 in a scanline of 8, a scanline that claims width
    // 9 in an image of width 8, and a repeat marker with no pixel before it. The first must be
    // reported as bad data even though the file also ends early.
    Bytes runTooLong = {2, 2, 0, 8, 128 + 9, 1};
    Bytes widthMismatch = {2, 2, 0, 9, 128 + 8, 1};
    Bytes repeatFirst = {1, 1, 1, 4};
    // The size limit is tested from both sides: 16385 is invalid data, while 16384 is accepted as
    // a size and fails only because 64 bytes cannot fill the image.
    const Case cases[] = {
        {"not radiance", Hdr("#?IMAGE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", onePixel), TextureErrors::InvalidData},
        {"no header end", Hdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", {}), TextureErrors::EndOfFile},
        {"no format line", Hdr("#?RADIANCE\n\n-Y 1 +X 1\n", onePixel), TextureErrors::InvalidData},
        {"XYZE data", Hdr("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", onePixel), TextureErrors::NotSupported},
        {"flipped rows", Hdr(standardHeader + "+Y 1 +X 1\n", onePixel), TextureErrors::NotSupported},
        {"transposed", Hdr(standardHeader + "-Y 1 -X 1\n", onePixel), TextureErrors::NotSupported},
        {"zero width", Hdr(standardHeader + "-Y 1 +X 0\n", onePixel), TextureErrors::InvalidData},
        {"sign in size", Hdr(standardHeader + "-Y -1 +X 1\n", onePixel), TextureErrors::InvalidData},
        {"width beyond texture limits", Hdr(standardHeader + "-Y 1 +X 16385\n", onePixel), TextureErrors::InvalidData},
        {"no resolution line", Hdr(standardHeader, {}), TextureErrors::EndOfFile},
        {"missing pixels", Hdr(standardHeader + "-Y 2 +X 1\n", onePixel), TextureErrors::EndOfFile},
        {"run past the scanline", Hdr(standardHeader + "-Y 1 +X 8\n", runTooLong), TextureErrors::InvalidData},
        {"scanline width mismatch", Hdr(standardHeader + "-Y 1 +X 8\n", widthMismatch), TextureErrors::InvalidData},
        {"repeat with nothing before it", Hdr(standardHeader + "-Y 1 +X 4\n", repeatFirst), TextureErrors::InvalidData},
        {"huge image from few bytes", Hdr(standardHeader + "-Y 16384 +X 16384\n", Bytes(64, 0)),
         TextureErrors::EndOfFile},
    };
    for (const auto& c : cases) {
        // A heap copy of the exact file size puts a read past the last byte outside the
        // allocation, where a memory checker can report it.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size()]);
        std::copy(c.file.begin(), c.file.end(), exact.get());
        ScratchImage image;
        EXPECT_EQ(LoadFromHDRMemory(exact.get(), c.file.size(), nullptr, image), c.expected) << c.name;
        EXPECT_EQ(image.GetImageCount(), 0u) << c.name;
    }
}

TEST(HDRReader, EveryTruncationOfAValidFileFails)
{
    // One scanline of width 8: a run for R, eight literals for G, then runs for B and E. The last
    // byte is the value of the final run, so even the longest prefix is incomplete.
    Bytes pixels = {2, 2, 0, 8, 128 + 8, 1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 128 + 8, 3, 128 + 8, 130};
    const Bytes file = Hdr(standardHeader + "-Y 1 +X 8\n", pixels);
    for (size_t length = 0; length < file.size(); ++length) {
        // The extra byte keeps the allocation nonempty at length 0; the reader is told only the
        // prefix length.
        const std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
        std::copy(file.begin(), file.begin() + static_cast<long>(length), prefix.get());
        ScratchImage image;
        EXPECT_TRUE(FAILED(LoadFromHDRMemory(prefix.get(), length, nullptr, image))) << "length " << length;
    }
    // The whole file has to load, or the failures above would say nothing about truncation.
    ScratchImage image;
    EXPECT_EQ(LoadFromHDRMemory(file.data(), file.size(), nullptr, image), S_OK);
}

} // namespace
