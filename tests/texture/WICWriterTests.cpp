/*
 * Saves 3 x 2 images through SaveToWICFile and checks either the pixels that LoadFromWICFile reads
 * back or the error code and the absence of a file. Both tests take their pixels from PaddedPixels
 * and their file from OutputPath, which deletes any earlier file of that name. What a test finds
 * on disk was therefore written by that test. The images point straight into the byte vectors, so
 * a vector has to stay alive until the save returns.
 */
#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace DirectX;
using namespace TextureTest;

namespace {

std::wstring OutputPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "texture";
    std::filesystem::create_directories(dir);
    // A file that does not exist is no error here: remove then just returns false.
    std::filesystem::remove(dir / name);
    return Widen((dir / name).string());
}

// A 3 x 2 image with rows 16 bytes apart (4 bytes of padding the writer must skip).
Bytes PaddedPixels()
{
    return {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE,
            13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0xEE, 0xEE, 0xEE, 0xEE};
}

TEST(WICWriter, PngRoundTripsThroughTheReaderInRgbaOrderWhateverTheRowPitch)
{
    struct Case {
        DXGI_FORMAT format;
        Bytes expected;
    };
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // The first pixel, bytes 1, 2, 3, 4 in B, G, R, A order, has red 3, green 2 and blue 1, so it
    // reads back as 3, 2, 1, 4.
    const Bytes fromBgra = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24};
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, rgba},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, rgba},
        {DXGI_FORMAT_B8G8R8A8_UNORM, fromBgra},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, fromBgra},
    };
    for (const Case& c : cases) {
        Bytes pixels = PaddedPixels();
        const Image image{3, 2, c.format, 16, 32, pixels.data()};
        // Asked for inside the loop so that the file of the previous format is gone before the
        // next save.
        const std::wstring path = OutputPath("written.png");
        ASSERT_EQ(SaveToWICFile(image, WIC_FLAGS_NONE, GetWICCodec(WIC_CODEC_PNG), path.c_str()), S_OK) << c.format;

        ScratchImage loaded;
        TexMetadata meta{};
        ASSERT_EQ(LoadFromWICFile(path.c_str(), WIC_FLAGS_NONE, &meta, loaded), S_OK) << c.format;
        EXPECT_EQ(meta.width, 3u);
        EXPECT_EQ(meta.height, 2u);
        EXPECT_EQ(ImageBytes(loaded.GetImages()[0]), c.expected) << c.format;
    }
}

TEST(WICWriter, RefusedImagesAndUnwritablePathsFailAndLeaveNoFile)
{
    Bytes pixels = PaddedPixels();
    const Image good{3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 32, pixels.data()};
    const std::wstring path = OutputPath("refused.png");
    struct Case {
        const char* what;
        Image image;
        WICCodecs codec;
        HRESULT expected;
    };
    // Apart from the JPEG case, which changes just the codec, a case alters one field of the good
    // image. A pitch of 8, for example, is less than the 3 * 4 = 12 bytes of a row.
    const Case cases[] = {
        {"float pixels",
         {3, 2, DXGI_FORMAT_R32_FLOAT, 16, 32, pixels.data()},
         WIC_CODEC_PNG,
         TextureErrors::NotSupported},
        {"JPEG container", good, WIC_CODEC_JPEG, TextureErrors::NotSupported},
        {"row pitch shorter than a row",
         {3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 8, 16, pixels.data()},
         WIC_CODEC_PNG,
         E_INVALIDARG},
        {"no pixels", {3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 32, nullptr}, WIC_CODEC_PNG, E_INVALIDARG},
        {"zero width", {0, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 32, pixels.data()}, WIC_CODEC_PNG, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveToWICFile(c.image, WIC_FLAGS_NONE, GetWICCodec(c.codec), path.c_str()), c.expected) << c.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path))) << c.what;
    }

    const std::filesystem::path missingFolder =
        std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "texture" / "no such folder" / "frame.png";
    // Built without OutputPath, and the parent is checked below: the writer must fail and must not
    // create the folder itself.
    const std::wstring missing = Widen(missingFolder.string());
    EXPECT_TRUE(FAILED(SaveToWICFile(good, WIC_FLAGS_NONE, GetWICCodec(WIC_CODEC_PNG), missing.c_str())));
    EXPECT_FALSE(std::filesystem::exists(missingFolder.parent_path()));
    EXPECT_EQ(SaveToWICFile(good, WIC_FLAGS_NONE, GetWICCodec(WIC_CODEC_PNG), L""), E_INVALIDARG);
}

} // namespace
