/*
 * Checks how the DDS, HDR, TGA and generic image readers behave when given a path on disk.
 * LoadWith turns a reader number into one call, so the same bad paths can go through the four
 * readers in a loop. Fixtures are written to disk first and their UTF-8 names widened before the
 * call. Failures must leave the image empty.
 */
#include "DirectXTex.h"
#include "TextureTestSupport.h"
#include "texture/TextureErrors.h"

#include <gtest/gtest.h>

using namespace DirectX;
using namespace TextureTest;

namespace {

// Readers 0, 1 and 2 are DDS, HDR and TGA; other numbers reach the generic reader. A null meta
// means the caller does not want the metadata.
HRESULT LoadWith(int reader, const std::wstring& path, ScratchImage& image, TexMetadata* meta = nullptr)
{
    switch (reader) {
    case 0:
        return LoadFromDDSFile(path.c_str(), DDS_FLAGS_FORCE_RGB, meta, image);
    case 1:
        return LoadFromHDRFile(path.c_str(), meta, image);
    case 2:
        return LoadFromTGAFile(path.c_str(), TGA_FLAGS_NONE, meta, image);
    default:
        return LoadFromWICFile(path.c_str(), WIC_FLAGS_FORCE_RGB | WIC_FLAGS_IGNORE_SRGB, meta, image);
    }
}

TEST(TextureFiles, MissingFilesDirectoriesAndEmptyFilesFailForEveryReader)
{
    const auto directory = WriteTestFile("placeholder", {}).parent_path();
    const auto empty = WriteTestFile("empty.bin", {});
    for (int reader = 0; reader < 4; ++reader) {
        ScratchImage image;
        EXPECT_EQ(LoadWith(reader, L"no/such/texture.file", image), TextureErrors::FileNotFound) << reader;
        EXPECT_EQ(LoadWith(reader, Widen(directory.string()), image), TextureErrors::FileNotFound) << reader;
        // An empty file exists, so it must not be confused with a missing one; the exact error may
        // differ between readers.
        EXPECT_TRUE(FAILED(LoadWith(reader, Widen(empty.string()), image))) << reader;
        EXPECT_EQ(LoadWith(reader, L"", image), E_INVALIDARG) << reader;
        // A high surrogate with no partner has no valid UTF-8 form, so the path itself is rejected
        // as an argument.
        const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
        EXPECT_EQ(LoadWith(reader, loneSurrogate, image), E_INVALIDARG) << reader;
        EXPECT_EQ(image.GetImageCount(), 0u);
    }
}

TEST(TextureFiles, ReadersTakeNonAsciiWidePaths)
{
    // A 1x1 grey TGA and a 1x1 RGB PNG whose names need more than one UTF-8 byte per character.
    const Bytes tga = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20, 77};
    const auto tgaPath = WriteTestFile("gr\xc3\xbcn \xe2\x9c\x93.tga", tga);
    ScratchImage image;
    TexMetadata meta{};
    ASSERT_EQ(LoadWith(2, Widen(tgaPath.string()), image, &meta), S_OK);
    EXPECT_EQ(meta.format, DXGI_FORMAT_R8_UNORM);
    EXPECT_EQ(image.GetImages()[0].pixels[0], 77);

    // The generic reader goes by content: a PNG named ".dds" still loads.
    const auto pngPath = WriteTestFile("\xf0\x9f\x8e\xa8.dds", EncodePng({1, 1, 8, 2, {9, 8, 7}, {}}));
    // The image still holds the TGA pixel, so this load also shows that old contents are replaced.
    ASSERT_EQ(LoadWith(3, Widen(pngPath.string()), image, &meta), S_OK);
    EXPECT_EQ(meta.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(ImageBytes(image.GetImages()[0]), (Bytes{9, 8, 7, 255}));
    // ... and the DDS reader refuses it.
    EXPECT_EQ(LoadWith(0, Widen(pngPath.string()), image), TextureErrors::InvalidData);
}

} // namespace
