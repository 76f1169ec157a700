// Texture file readers and DXGI format helpers.
//
// Readers produce a TexMetadata record and a ScratchImage holding every image of
// the texture (mips, array items, cube faces, volume slices) in one tightly
// packed allocation. Image order: for each array item, each mip level; for a
// volume texture, each mip level and within it each depth slice.
//
// Readers:
//   DDS  - legacy and extended (DX10) headers, block-compressed and uncompressed formats
//   HDR  - Radiance RGBE (flat and run-length encoded scanlines) -> R32G32B32A32_FLOAT
//   TGA  - grey, true-colour and colour-mapped, raw or RLE, any origin -> top-left
//   WIC  - PNG, JPEG, BMP and GIF, chosen by the file's content
// Writer:
//   WIC  - PNG from 8-bit RGBA/BGRA images (SaveToWICFile)
// Paths are wide strings. Every reader returns an HRESULT: S_OK, or a failure code
// for missing, truncated, malformed or unsupported files. Readers never read
// beyond the end of the file.
#pragma once

#include <windows.h>
#include <dxgiformat.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace DirectX {

// ---------------------------------------------------------------------------
// Format helpers
// ---------------------------------------------------------------------------

// True for any value that names a DXGI_FORMAT enumerator other than UNKNOWN.
bool IsValid(DXGI_FORMAT fmt) noexcept;
// Block-compressed formats (BC1 to BC7, all variants).
bool IsCompressed(DXGI_FORMAT fmt) noexcept;
// Formats that store two pixels per element (R8G8_B8G8, G8R8_G8B8, YUY2, Y210, Y216).
bool IsPacked(DXGI_FORMAT fmt) noexcept;
// Planar video formats (NV12, P010, P016, 420_OPAQUE, NV11, P208, V208, V408).
bool IsPlanar(DXGI_FORMAT fmt) noexcept;
bool IsSRGB(DXGI_FORMAT fmt) noexcept;
bool IsTypeless(DXGI_FORMAT fmt) noexcept;

// Bits per pixel of the format; 0 for UNKNOWN and unknown values.
size_t BitsPerPixel(DXGI_FORMAT fmt) noexcept;

// R8G8B8A8, BC1, BC2, BC3, B8G8R8A8, B8G8R8X8 and BC7 (UNORM or TYPELESS) map to
// their _SRGB forms; every other format is returned unchanged.
DXGI_FORMAT MakeSRGB(DXGI_FORMAT fmt) noexcept;

enum CP_FLAGS : unsigned long {
    CP_FLAGS_NONE = 0x0,
};

// Row and slice pitch of a tightly packed image. Block-compressed formats count
// 4x4 blocks (at least one); packed formats count pixel pairs. Fails with
// E_INVALIDARG for unknown or planar formats and when the sizes overflow.
HRESULT ComputePitch(DXGI_FORMAT fmt, size_t width, size_t height, size_t& rowPitch, size_t& slicePitch,
                     CP_FLAGS flags = CP_FLAGS_NONE) noexcept;

// ---------------------------------------------------------------------------
// Texture description and images
// ---------------------------------------------------------------------------

enum TEX_DIMENSION {
    TEX_DIMENSION_TEXTURE1D = 2,
    TEX_DIMENSION_TEXTURE2D = 3,
    TEX_DIMENSION_TEXTURE3D = 4,
};

enum TEX_MISC_FLAG : unsigned long {
    TEX_MISC_TEXTURECUBE = 0x4L,
};

enum TEX_MISC_FLAG2 : unsigned long {
    TEX_MISC2_ALPHA_MODE_MASK = 0x7L,
};

enum TEX_ALPHA_MODE {
    TEX_ALPHA_MODE_UNKNOWN = 0,
    TEX_ALPHA_MODE_STRAIGHT = 1,
    TEX_ALPHA_MODE_PREMULTIPLIED = 2,
    TEX_ALPHA_MODE_OPAQUE = 3,
    TEX_ALPHA_MODE_CUSTOM = 4,
};

struct TexMetadata {
    size_t width = 0;
    size_t height = 0;    // 1 for 1-D textures
    size_t depth = 0;     // 1 unless a volume texture
    size_t arraySize = 0; // cube maps count 6 per cube
    size_t mipLevels = 0;
    uint32_t miscFlags = 0;
    uint32_t miscFlags2 = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    TEX_DIMENSION dimension = TEX_DIMENSION_TEXTURE2D;

    // Index of an image in the image list, or size_t(-1) if out of range.
    size_t ComputeIndex(size_t mip, size_t item, size_t slice) const noexcept;

    bool IsCubemap() const noexcept { return (miscFlags & TEX_MISC_TEXTURECUBE) != 0; }
    bool IsVolumemap() const noexcept { return dimension == TEX_DIMENSION_TEXTURE3D; }
    TEX_ALPHA_MODE GetAlphaMode() const noexcept
    {
        return static_cast<TEX_ALPHA_MODE>(miscFlags2 & TEX_MISC2_ALPHA_MODE_MASK);
    }
};

struct Image {
    size_t width;
    size_t height;
    DXGI_FORMAT format;
    size_t rowPitch;
    size_t slicePitch;
    uint8_t* pixels;
};

// Owns the pixel memory of every image of one texture. Move-only.
class ScratchImage {
public:
    ScratchImage() noexcept = default;
    ScratchImage(ScratchImage&& other) noexcept;
    ScratchImage& operator=(ScratchImage&& other) noexcept;
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;
    ~ScratchImage() = default;

    // Allocates zeroed storage for the texture the metadata describes. A
    // mipLevels of 0 means the full chain. Fails with E_INVALIDARG for
    // inconsistent descriptions and E_OUTOFMEMORY when the sizes are too large.
    HRESULT Initialize(const TexMetadata& metadata, CP_FLAGS flags = CP_FLAGS_NONE) noexcept;
    HRESULT Initialize1D(DXGI_FORMAT fmt, size_t length, size_t arraySize, size_t mipLevels,
                         CP_FLAGS flags = CP_FLAGS_NONE) noexcept;
    HRESULT Initialize2D(DXGI_FORMAT fmt, size_t width, size_t height, size_t arraySize, size_t mipLevels,
                         CP_FLAGS flags = CP_FLAGS_NONE) noexcept;
    HRESULT Initialize3D(DXGI_FORMAT fmt, size_t width, size_t height, size_t depth, size_t mipLevels,
                         CP_FLAGS flags = CP_FLAGS_NONE) noexcept;
    HRESULT InitializeCube(DXGI_FORMAT fmt, size_t width, size_t height, size_t nCubes, size_t mipLevels,
                           CP_FLAGS flags = CP_FLAGS_NONE) noexcept;

    void Release() noexcept;

    // Relabels the images with a format of the same bits per pixel (for example
    // UNORM to UNORM_SRGB). Returns false and changes nothing otherwise.
    bool OverrideFormat(DXGI_FORMAT fmt) noexcept;

    const TexMetadata& GetMetadata() const noexcept { return m_metadata; }
    // The image for a mip level, array item and (for volumes) depth slice, or nullptr.
    const Image* GetImage(size_t mip, size_t item, size_t slice) const noexcept;
    const Image* GetImages() const noexcept { return m_images.get(); }
    size_t GetImageCount() const noexcept { return m_imageCount; }
    uint8_t* GetPixels() const noexcept { return m_pixels.get(); }
    size_t GetPixelsSize() const noexcept { return m_size; }

private:
    TexMetadata m_metadata{};
    size_t m_imageCount = 0;
    size_t m_size = 0;
    std::unique_ptr<Image[]> m_images;
    std::unique_ptr<uint8_t[]> m_pixels;
};

// ---------------------------------------------------------------------------
// Reader flags
// ---------------------------------------------------------------------------

enum DDS_FLAGS : unsigned long {
    DDS_FLAGS_NONE = 0x0,
    // Accepted for compatibility; rows are always read tightly packed.
    DDS_FLAGS_LEGACY_DWORD = 0x1,
    // Legacy 24-bit RGB and 16-bit X1R5G5B5 files are rejected instead of expanded.
    DDS_FLAGS_NO_LEGACY_EXPANSION = 0x2,
    // Accepted for compatibility; no mask fix-up is performed.
    DDS_FLAGS_NO_R10B10G10A2_FIXUP = 0x4,
    // BGRA/BGRX 8-bit formats load as R8G8B8A8 (bytes swizzled, X becomes opaque alpha).
    DDS_FLAGS_FORCE_RGB = 0x8,
};

enum TGA_FLAGS : unsigned long {
    TGA_FLAGS_NONE = 0x0,
    // Keep 24/32-bit data as B8G8R8X8/B8G8R8A8 instead of swizzling to R8G8B8A8.
    TGA_FLAGS_BGR = 0x1,
    // Keep an all-zero alpha channel instead of making the image opaque.
    TGA_FLAGS_ALLOW_ALL_ZERO_ALPHA = 0x2,
    // Accepted for compatibility.
    TGA_FLAGS_IGNORE_SRGB = 0x10,
};

enum WIC_FLAGS : unsigned long {
    WIC_FLAGS_NONE = 0x0,
    // Colour images load as R8G8B8A8 (the decoder never yields BGR order, so this is the default).
    WIC_FLAGS_FORCE_RGB = 0x1,
    // Accepted for compatibility; colour-space metadata is never applied.
    WIC_FLAGS_IGNORE_SRGB = 0x20,
};

constexpr DDS_FLAGS operator|(DDS_FLAGS a, DDS_FLAGS b) noexcept
{
    return static_cast<DDS_FLAGS>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}
constexpr TGA_FLAGS operator|(TGA_FLAGS a, TGA_FLAGS b) noexcept
{
    return static_cast<TGA_FLAGS>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}
constexpr WIC_FLAGS operator|(WIC_FLAGS a, WIC_FLAGS b) noexcept
{
    return static_cast<WIC_FLAGS>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}
constexpr CP_FLAGS operator|(CP_FLAGS a, CP_FLAGS b) noexcept
{
    return static_cast<CP_FLAGS>(static_cast<unsigned long>(a) | static_cast<unsigned long>(b));
}

// Callback accepted by LoadFromWICFile for the container format; never called.
using WICMetadataCallback = void (*)(const void* containerFormat);

// ---------------------------------------------------------------------------
// Readers. `metadata` may be null. On failure `image` is released.
// ---------------------------------------------------------------------------

HRESULT LoadFromDDSMemory(const void* source, size_t size, DDS_FLAGS flags, TexMetadata* metadata,
                          ScratchImage& image) noexcept;
HRESULT LoadFromDDSFile(const wchar_t* szFile, DDS_FLAGS flags, TexMetadata* metadata, ScratchImage& image) noexcept;

HRESULT LoadFromHDRMemory(const void* source, size_t size, TexMetadata* metadata, ScratchImage& image) noexcept;
HRESULT LoadFromHDRFile(const wchar_t* szFile, TexMetadata* metadata, ScratchImage& image) noexcept;

HRESULT LoadFromTGAMemory(const void* source, size_t size, TGA_FLAGS flags, TexMetadata* metadata,
                          ScratchImage& image) noexcept;
HRESULT LoadFromTGAFile(const wchar_t* szFile, TGA_FLAGS flags, TexMetadata* metadata, ScratchImage& image) noexcept;

HRESULT LoadFromWICMemory(const void* source, size_t size, WIC_FLAGS flags, TexMetadata* metadata, ScratchImage& image,
                          WICMetadataCallback getMQR = nullptr) noexcept;
HRESULT LoadFromWICFile(const wchar_t* szFile, WIC_FLAGS flags, TexMetadata* metadata, ScratchImage& image,
                        WICMetadataCallback getMQR = nullptr) noexcept;

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

// Container formats of the generic image writer; only PNG is written.
enum WICCodecs {
    WIC_CODEC_BMP = 1,
    WIC_CODEC_JPEG,
    WIC_CODEC_PNG,
};

// The container format id of a codec, to pass to SaveToWICFile.
REFGUID GetWICCodec(WICCodecs codec) noexcept;

// Writes one image as a PNG file with 8-bit RGBA pixels. Accepted formats: R8G8B8A8 and
// B8G8R8A8 (UNORM or _SRGB; the bytes are stored as they are, in RGBA order), with rows
// `rowPitch` apart. Fails with E_INVALIDARG for an empty image, a null pixel pointer or a
// row pitch shorter than a row, NotSupported for another format or container, and the
// file system's error when the file cannot be written. The file is written beside its
// final name and renamed once complete, so a failure never leaves a partial image under
// that name.
HRESULT SaveToWICFile(const Image& image, WIC_FLAGS flags, REFGUID guidContainerFormat, const wchar_t* szFile) noexcept;

} // namespace DirectX
