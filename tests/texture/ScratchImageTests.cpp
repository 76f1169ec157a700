/*
 * Pins down how ScratchImage lays out, indexes, rejects and hands over its pixel storage. Tests
 * build images through an Initialize call, then check metadata, the image table and the pixel
 * block against one another. Where a test goes on to index the table, initialization is asserted
 * rather than expected, so a failed setup stops the test before it reads images that do not exist.
 */
#include "DirectXTex.h"

#include <gtest/gtest.h>

using namespace DirectX;

namespace {

TEST(ScratchImage, ArrayImagesAreOrderedItemThenMipAndPackedContiguously)
{
    ScratchImage image;
    // The final 0 asks for the full mip chain, so two items of three levels give six images.
    ASSERT_EQ(image.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 2, 2, 0), S_OK);
    const TexMetadata& m = image.GetMetadata();
    EXPECT_EQ(m.mipLevels, 3u); // 4x2, 2x1, 1x1
    ASSERT_EQ(image.GetImageCount(), 6u);

    const size_t widths[] = {4, 2, 1, 4, 2, 1};
    const size_t heights[] = {2, 1, 1, 2, 1, 1};
    size_t offset = 0;
    for (size_t i = 0; i < 6; ++i) {
        const Image& img = image.GetImages()[i];
        EXPECT_EQ(img.width, widths[i]);
        EXPECT_EQ(img.height, heights[i]);
        EXPECT_EQ(img.rowPitch, widths[i] * 4);
        EXPECT_EQ(img.slicePitch, widths[i] * heights[i] * 4);
        // Each image must start where the previous one ended: offsets 0, 32, 40, 44, 76 and 84,
        // for a total of 88 bytes.
        EXPECT_EQ(img.pixels, image.GetPixels() + offset);
        offset += img.slicePitch;
    }
    EXPECT_EQ(image.GetPixelsSize(), offset);
    // The arguments are mip, item and slice: 1 * 3 + 1 = 4. The three lookups after it each go one
    // past the end in a single argument.
    EXPECT_EQ(image.GetImage(1, 1, 0), &image.GetImages()[4]);
    EXPECT_EQ(image.GetImage(3, 0, 0), nullptr);
    EXPECT_EQ(image.GetImage(0, 2, 0), nullptr);
    EXPECT_EQ(image.GetImage(0, 0, 1), nullptr);
}

TEST(ScratchImage, VolumeImagesAreOrderedMipThenSlice)
{
    ScratchImage image;
    ASSERT_EQ(image.Initialize3D(DXGI_FORMAT_R8_UNORM, 4, 4, 4, 0), S_OK);
    EXPECT_TRUE(image.GetMetadata().IsVolumemap());
    EXPECT_EQ(image.GetMetadata().mipLevels, 3u);
    ASSERT_EQ(image.GetImageCount(), 7u); // 4 + 2 + 1 slices
    // Mip 0 fills indices 0 to 3 and mip 1 fills 4 and 5, so its second slice is 5.
    EXPECT_EQ(image.GetImage(1, 0, 1), &image.GetImages()[5]);
    EXPECT_EQ(image.GetImage(1, 0, 1)->width, 2u);
    EXPECT_EQ(image.GetImage(2, 0, 0), &image.GetImages()[6]);
    EXPECT_EQ(image.GetImage(2, 0, 1), nullptr);
}

TEST(ScratchImage, CubeIsAnArrayOfSixFaces)
{
    ScratchImage image;
    ASSERT_EQ(image.InitializeCube(DXGI_FORMAT_BC1_UNORM, 8, 8, 1, 1), S_OK);
    EXPECT_TRUE(image.GetMetadata().IsCubemap());
    EXPECT_EQ(image.GetMetadata().arraySize, 6u);
    EXPECT_EQ(image.GetImageCount(), 6u);
    // BC1 packs a 4x4 block into 8 bytes, so an 8x8 face takes 2 * 2 * 8 = 32.
    EXPECT_EQ(image.GetImages()[5].slicePitch, 32u);
}

TEST(ScratchImage, RejectsInconsistentDescriptions)
{
    ScratchImage image;
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_R8_UNORM, 4, 4, 1, 4), E_INVALIDARG); // chain has 3 levels
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_R8_UNORM, 0, 4, 1, 1), E_INVALIDARG);
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_R8_UNORM, 4, 4, 0, 1), E_INVALIDARG);
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_UNKNOWN, 4, 4, 1, 1), E_INVALIDARG);
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_NV12, 4, 4, 1, 1), E_INVALIDARG);
    // The byte count overflows size_t; any failure code will do.
    EXPECT_NE(image.Initialize2D(DXGI_FORMAT_R32G32B32A32_FLOAT, SIZE_MAX / 4, SIZE_MAX / 4, 1, 1), S_OK);
    // One object went through all the failed calls, and none may leave images or storage behind.
    EXPECT_EQ(image.GetImageCount(), 0u);
    EXPECT_EQ(image.GetPixels(), nullptr);
}

TEST(ScratchImage, MoveTransfersOwnershipAndOverrideFormatKeepsPixelSize)
{
    ScratchImage a;
    ASSERT_EQ(a.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, 2, 2, 1, 1), S_OK);
    uint8_t* pixels = a.GetPixels();
    ScratchImage b(std::move(a));
    EXPECT_EQ(a.GetImageCount(), 0u);
    // An equal address shows that the block was handed over, not copied.
    EXPECT_EQ(b.GetPixels(), pixels);

    EXPECT_TRUE(b.OverrideFormat(MakeSRGB(b.GetMetadata().format)));
    EXPECT_EQ(b.GetImages()[0].format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // Going from 32 to 8 bits per pixel must be refused and leave the sRGB format in place.
    EXPECT_FALSE(b.OverrideFormat(DXGI_FORMAT_R8_UNORM));
    EXPECT_EQ(b.GetMetadata().format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
}

} // namespace
