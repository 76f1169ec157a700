// Storage for the images of one texture, laid out the way the readers fill it.
#include "DirectXTex.h"

#include <algorithm>
#include <new>

namespace DirectX {

namespace {

// Number of levels in a full mip chain for the largest of the dimensions.
size_t FullMipChain(size_t width, size_t height, size_t depth) noexcept
{
    size_t largest = std::max({width, height, depth});
    // Counts the starting level plus one per halving: 300 x 200 goes 300, 150, 75, 37, 18, 9, 4,
    // 2, 1, which is 9 levels.
    size_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// On overflow the result holds the wrapped value, so callers must test the return value before
// using it.
bool CheckedAdd(size_t a, size_t b, size_t& result) noexcept
{
    return !__builtin_add_overflow(a, b, &result);
}

bool CheckedMultiply(size_t a, size_t b, size_t& result) noexcept
{
    return !__builtin_mul_overflow(a, b, &result);
}

// Walks the images of a texture in image order, calling visit(width, height, rowPitch, slicePitch)
// once per image. Returns false when a pitch cannot be computed.
template <typename Visit>
bool ForEachImage(const TexMetadata& m, Visit&& visit) noexcept
{
    // Volumes are ordered by mip, then slice, and the depth halves with each mip: depth 4 with
    // three levels gives 4 + 2 + 1 = 7 images. ComputeIndex relies on this order, so the two must
    // change together.
    if (m.dimension == TEX_DIMENSION_TEXTURE3D) {
        size_t w = m.width, h = m.height, d = m.depth;
        for (size_t mip = 0; mip < m.mipLevels; ++mip) {
            size_t rowPitch = 0, slicePitch = 0;
            if (FAILED(ComputePitch(m.format, w, h, rowPitch, slicePitch)))
                return false;
            for (size_t slice = 0; slice < d; ++slice)
                if (!visit(w, h, rowPitch, slicePitch))
                    return false;
            w = std::max<size_t>(1, w / 2);
            h = std::max<size_t>(1, h / 2);
            d = std::max<size_t>(1, d / 2);
        }
        return true;
    }
    // Arrays are ordered by item, then mip, so the whole mip chain of one item comes before the
    // next item.
    for (size_t item = 0; item < m.arraySize; ++item) {
        size_t w = m.width, h = m.height;
        for (size_t mip = 0; mip < m.mipLevels; ++mip) {
            size_t rowPitch = 0, slicePitch = 0;
            if (FAILED(ComputePitch(m.format, w, h, rowPitch, slicePitch)))
                return false;
            if (!visit(w, h, rowPitch, slicePitch))
                return false;
            // Halving rounds down but stops at 1, so a long thin texture keeps a valid size while
            // its longer side shrinks.
            w = std::max<size_t>(1, w / 2);
            h = std::max<size_t>(1, h / 2);
        }
    }
    return true;
}

} // namespace

size_t TexMetadata::ComputeIndex(size_t mip, size_t item, size_t slice) const noexcept
{
    // The largest size_t, so GetImage rejects it with the same comparison that catches an index
    // past the end.
    constexpr size_t invalid = static_cast<size_t>(-1);
    if (mip >= mipLevels)
        return invalid;
    switch (dimension) {
    case TEX_DIMENSION_TEXTURE1D:
    case TEX_DIMENSION_TEXTURE2D:
        if (slice > 0 || item >= arraySize)
            return invalid;
        // With 4 levels, item 2 at mip 1 is image 2 * 4 + 1 = 9.
        return item * mipLevels + mip;
    case TEX_DIMENSION_TEXTURE3D: {
        if (item > 0)
            return invalid;
        // Skips the slices of the larger levels first. For depth 8, mip 2 and slice 1 this is 8 +
        // 4 + 1 = 13.
        size_t index = 0;
        size_t d = depth;
        for (size_t level = 0; level < mip; ++level) {
            index += d;
            d = std::max<size_t>(1, d / 2);
        }
        // d is now the depth of the requested level, so a slice valid at mip 0 may be out of range
        // here.
        if (slice >= d)
            return invalid;
        return index + slice;
    }
    default:
        return invalid;
    }
}

ScratchImage::ScratchImage(ScratchImage&& other) noexcept
{
    *this = std::move(other);
}

// The pixel buffer changes owner but not address, so the pointers held in the image array stay
// valid. Releasing the source clears the plain fields that moving leaves behind, so its count and
// metadata do not describe storage it lost.
ScratchImage& ScratchImage::operator=(ScratchImage&& other) noexcept
{
    if (this != &other) {
        m_metadata = other.m_metadata;
        m_imageCount = other.m_imageCount;
        m_size = other.m_size;
        m_images = std::move(other.m_images);
        m_pixels = std::move(other.m_pixels);
        other.Release();
    }
    return *this;
}

void ScratchImage::Release() noexcept
{
    m_metadata = TexMetadata{};
    m_imageCount = 0;
    m_size = 0;
    m_images.reset();
    m_pixels.reset();
}

// Validates the description, measures it, allocates, then fills in the image table. Members are
// set only once both allocations have succeeded, so a failure leaves the object empty.
HRESULT ScratchImage::Initialize(const TexMetadata& metadata, CP_FLAGS) noexcept
{
    Release();

    TexMetadata m = metadata;
    if (m.width == 0 || m.height == 0 || m.depth == 0 || m.arraySize == 0)
        return E_INVALIDARG;
    if (IsPlanar(m.format) || BitsPerPixel(m.format) == 0)
        return E_INVALIDARG;
    switch (m.dimension) {
    case TEX_DIMENSION_TEXTURE1D:
        if (m.height != 1 || m.depth != 1 || m.IsCubemap())
            return E_INVALIDARG;
        break;
    case TEX_DIMENSION_TEXTURE2D:
        // Cube faces are stored as array items, six to a cube.
        if (m.depth != 1 || (m.IsCubemap() && m.arraySize % 6 != 0))
            return E_INVALIDARG;
        break;
    case TEX_DIMENSION_TEXTURE3D:
        if (m.arraySize != 1 || m.IsCubemap())
            return E_INVALIDARG;
        break;
    default:
        return E_INVALIDARG;
    }
    // Depth lengthens the chain only for volumes. Zero levels asks for the full chain, and more
    // than the full chain is refused.
    const size_t fullChain = FullMipChain(m.width, m.height, m.IsVolumemap() ? m.depth : 1);
    if (m.mipLevels == 0)
        m.mipLevels = fullChain;
    else if (m.mipLevels > fullChain)
        return E_INVALIDARG;

    // First pass: count images and bytes without overflowing.
    size_t count = 0, total = 0;
    // The walk also stops when a pitch cannot be computed, so that case shares the out-of-memory
    // result with overflow.
    const bool sized = ForEachImage(m, [&](size_t, size_t, size_t, size_t slicePitch) {
        return CheckedAdd(count, 1, count) && CheckedAdd(total, slicePitch, total);
    });
    size_t imageBytes = 0;
    if (!sized || !CheckedMultiply(count, sizeof(Image), imageBytes))
        return E_OUTOFMEMORY;

    // The function is noexcept, so these allocations return null instead of throwing.
    std::unique_ptr<Image[]> images(new (std::nothrow) Image[count]);
    // The trailing parentheses zero the pixels.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[std::max<size_t>(total, 1)]());
    if (!images || !pixels)
        return E_OUTOFMEMORY;

    size_t index = 0, offset = 0;
    // Repeats the walk of the first pass over the same metadata, so the index ends at count and
    // the offset at total. Images lie back to back: slice pitches of 64, 16 and 4 start at 0, 64
    // and 80.
    ForEachImage(m, [&](size_t w, size_t h, size_t rowPitch, size_t slicePitch) {
        images[index++] = Image{w, h, m.format, rowPitch, slicePitch, pixels.get() + offset};
        offset += slicePitch;
        return true;
    });

    // Stores the local copy because its mipLevels is resolved, where the caller's may still be 0.
    m_metadata = m;
    m_imageCount = count;
    m_size = total;
    m_images = std::move(images);
    m_pixels = std::move(pixels);
    return S_OK;
}

HRESULT ScratchImage::Initialize1D(DXGI_FORMAT fmt, size_t length, size_t arraySize, size_t mipLevels,
                                   CP_FLAGS flags) noexcept
{
    TexMetadata m;
    m.width = length;
    m.height = 1;
    m.depth = 1;
    m.arraySize = arraySize;
    m.mipLevels = mipLevels;
    m.format = fmt;
    m.dimension = TEX_DIMENSION_TEXTURE1D;
    return Initialize(m, flags);
}

HRESULT ScratchImage::Initialize2D(DXGI_FORMAT fmt, size_t width, size_t height, size_t arraySize, size_t mipLevels,
                                   CP_FLAGS flags) noexcept
{
    TexMetadata m;
    m.width = width;
    m.height = height;
    m.depth = 1;
    m.arraySize = arraySize;
    m.mipLevels = mipLevels;
    m.format = fmt;
    m.dimension = TEX_DIMENSION_TEXTURE2D;
    return Initialize(m, flags);
}

HRESULT ScratchImage::Initialize3D(DXGI_FORMAT fmt, size_t width, size_t height, size_t depth, size_t mipLevels,
                                   CP_FLAGS flags) noexcept
{
    TexMetadata m;
    m.width = width;
    m.height = height;
    m.depth = depth;
    m.arraySize = 1;
    m.mipLevels = mipLevels;
    m.format = fmt;
    m.dimension = TEX_DIMENSION_TEXTURE3D;
    return Initialize(m, flags);
}

// Builds a 2D array with the cube flag set, so 2 cubes become 12 items and a face is addressed as
// item cube * 6 + face.
HRESULT ScratchImage::InitializeCube(DXGI_FORMAT fmt, size_t width, size_t height, size_t nCubes, size_t mipLevels,
                                     CP_FLAGS flags) noexcept
{
    size_t arraySize = 0;
    if (nCubes == 0 || !CheckedMultiply(nCubes, 6, arraySize))
        return E_INVALIDARG;
    TexMetadata m;
    m.width = width;
    m.height = height;
    m.depth = 1;
    m.arraySize = arraySize;
    m.mipLevels = mipLevels;
    m.miscFlags = TEX_MISC_TEXTURECUBE;
    m.format = fmt;
    m.dimension = TEX_DIMENSION_TEXTURE2D;
    return Initialize(m, flags);
}

// Relabels the pixels without converting them. Equal bit size and matching compressed and packed
// kinds are required because the stored pitches are kept. The metadata and each image carry the
// format, so both are updated.
bool ScratchImage::OverrideFormat(DXGI_FORMAT fmt) noexcept
{
    if (!m_pixels || BitsPerPixel(fmt) != BitsPerPixel(m_metadata.format) ||
        IsCompressed(fmt) != IsCompressed(m_metadata.format) || IsPacked(fmt) != IsPacked(m_metadata.format))
        return false;
    m_metadata.format = fmt;
    for (size_t i = 0; i < m_imageCount; ++i)
        m_images[i].format = fmt;
    return true;
}

// The pointer refers to this object's own table and is valid only until the next Release or
// Initialize. Null is returned for an empty object or an index out of range.
const Image* ScratchImage::GetImage(size_t mip, size_t item, size_t slice) const noexcept
{
    if (!m_images)
        return nullptr;
    const size_t index = m_metadata.ComputeIndex(mip, item, slice);
    return index < m_imageCount ? &m_images[index] : nullptr;
}

} // namespace DirectX
