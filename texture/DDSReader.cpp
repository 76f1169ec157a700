// DDS reader: the legacy header (pixel format by FourCC or channel masks) and the
// extended header that names a DXGI format, with mip chains, arrays, cube maps and
// volumes. Sizes are computed from the format, never from the header's pitch field,
// and checked against the bytes actually present before anything is copied.
#include "DirectXTex.h"

#include "texture/ReaderSupport.h"
#include "texture/TextureErrors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace DirectX {

namespace {

// The first letter goes into the lowest byte, matching how the file's four bytes read as a
// little-endian number: "DDS " is 0x20534444. Each char passes through uint8_t first, so one above
// 0x7f cannot spread its sign bit over the others. Being constexpr, it can serve as a case label.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t DdsMagic = MakeFourCC('D', 'D', 'S', ' ');
// Does not count the four magic bytes in front: pixels start at 4 + 124 = 128, or at 148 when the
// extended header follows.
constexpr size_t HeaderSize = 124;
constexpr size_t PixelFormatSize = 32;
constexpr size_t ExtendedHeaderSize = 20;

// Header flags
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_DEPTH = 0x800000;
// Pixel format flags
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;
// caps2
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
// Six bits, one per cube face.
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
// Extended header
constexpr uint32_t ResourceDimension1D = 2;
constexpr uint32_t ResourceDimension2D = 3;
constexpr uint32_t ResourceDimension3D = 4;
constexpr uint32_t ResourceMiscTextureCube = 0x4;

// How stored pixels become the pixels of the loaded image.
enum class Conversion {
    Copy,
    ExpandBGR24,     // 24-bit B,G,R bytes -> R8G8B8A8 with opaque alpha
    SwizzleBGRA,     // B8G8R8A8 -> R8G8B8A8
    SwizzleBGRX,     // B8G8R8X8 -> R8G8B8A8 with opaque alpha
    OpaqueAlpha8888, // R8G8B8X8 -> R8G8B8A8 with opaque alpha
    OpaqueAlpha5551, // X1R5G5B5 -> B5G5R5A1 with the alpha bit set
};

// DecodeHeader fills this by position from consecutive header words, so the order of the fields
// must not change.
struct PixelFormat {
    uint32_t flags, fourCC, bitCount, rMask, gMask, bMask, aMask;

    // Compares all four masks exactly; a 0 demands that the channel is absent.
    bool Masks(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const
    {
        return rMask == r && gMask == g && bMask == b && aMask == a;
    }
};

// What DecodeHeader hands to the later steps. `metadata` describes the image as it will be loaded,
// `conversion` how the stored pixels differ from that, and `dataOffset` where the first pixel byte
// lies.
struct Decoded {
    TexMetadata metadata{};
    Conversion conversion = Conversion::Copy;
    size_t dataOffset = 0;
};

// Writes `alphaMode` for the premultiplied codes alone, so the caller must set a default first. An
// unknown code leaves `format` untouched.
HRESULT FormatFromFourCC(uint32_t fourCC, DXGI_FORMAT& format, uint32_t& alphaMode)
{
    switch (fourCC) {
    case MakeFourCC('D', 'X', 'T', '1'):
        format = DXGI_FORMAT_BC1_UNORM;
        return S_OK;
    // DXT2 shares its block layout with DXT3, and DXT4 with DXT5. They differ only in having
    // colours already multiplied by alpha, so that fact has to travel in the alpha mode.
    case MakeFourCC('D', 'X', 'T', '2'):
        format = DXGI_FORMAT_BC2_UNORM;
        alphaMode = TEX_ALPHA_MODE_PREMULTIPLIED;
        return S_OK;
    case MakeFourCC('D', 'X', 'T', '3'):
        format = DXGI_FORMAT_BC2_UNORM;
        return S_OK;
    case MakeFourCC('D', 'X', 'T', '4'):
        format = DXGI_FORMAT_BC3_UNORM;
        alphaMode = TEX_ALPHA_MODE_PREMULTIPLIED;
        return S_OK;
    case MakeFourCC('D', 'X', 'T', '5'):
        format = DXGI_FORMAT_BC3_UNORM;
        return S_OK;
    case MakeFourCC('A', 'T', 'I', '1'):
    case MakeFourCC('B', 'C', '4', 'U'):
        format = DXGI_FORMAT_BC4_UNORM;
        return S_OK;
    case MakeFourCC('B', 'C', '4', 'S'):
        format = DXGI_FORMAT_BC4_SNORM;
        return S_OK;
    case MakeFourCC('A', 'T', 'I', '2'):
    case MakeFourCC('B', 'C', '5', 'U'):
        format = DXGI_FORMAT_BC5_UNORM;
        return S_OK;
    case MakeFourCC('B', 'C', '5', 'S'):
        format = DXGI_FORMAT_BC5_SNORM;
        return S_OK;
    case MakeFourCC('R', 'G', 'B', 'G'):
        format = DXGI_FORMAT_R8G8_B8G8_UNORM;
        return S_OK;
    case MakeFourCC('G', 'R', 'G', 'B'):
        format = DXGI_FORMAT_G8R8_G8B8_UNORM;
        return S_OK;
    case MakeFourCC('Y', 'U', 'Y', '2'):
        format = DXGI_FORMAT_YUY2;
        return S_OK;
    // Numeric codes of the older API's format enumeration.
    case 36:
        format = DXGI_FORMAT_R16G16B16A16_UNORM;
        return S_OK;
    case 110:
        format = DXGI_FORMAT_R16G16B16A16_SNORM;
        return S_OK;
    case 111:
        format = DXGI_FORMAT_R16_FLOAT;
        return S_OK;
    case 112:
        format = DXGI_FORMAT_R16G16_FLOAT;
        return S_OK;
    case 113:
        format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        return S_OK;
    case 114:
        format = DXGI_FORMAT_R32_FLOAT;
        return S_OK;
    case 115:
        format = DXGI_FORMAT_R32G32_FLOAT;
        return S_OK;
    case 116:
        format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        return S_OK;
    default:
        return TextureErrors::NotSupported;
    }
}

// The first kind flag that is set decides the branch, and a failed match inside it does not fall
// through to the other kinds. Masks must match exactly; anything else is not supported.
HRESULT FormatFromMasks(const PixelFormat& pf, DDS_FLAGS flags, DXGI_FORMAT& format, Conversion& conversion)
{
    // Governs the 24-bit and X1R5G5B5 layouts. With expansion forbidden they end as not supported.
    const bool expansionAllowed = (flags & DDS_FLAGS_NO_LEGACY_EXPANSION) == 0;
    if (pf.flags & DDPF_RGB) {
        switch (pf.bitCount) {
        case 32:
            if (pf.Masks(0xff, 0xff00, 0xff0000, 0xff000000)) {
                format = DXGI_FORMAT_R8G8B8A8_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xff0000, 0xff00, 0xff, 0xff000000)) {
                format = DXGI_FORMAT_B8G8R8A8_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xff0000, 0xff00, 0xff, 0)) {
                format = DXGI_FORMAT_B8G8R8X8_UNORM;
                return S_OK;
            }
            // DXGI has B8G8R8X8 but no R8G8B8X8, so these pixels load as R8G8B8A8 and the unused
            // byte is overwritten with 0xff.
            if (pf.Masks(0xff, 0xff00, 0xff0000, 0)) {
                format = DXGI_FORMAT_R8G8B8A8_UNORM;
                conversion = Conversion::OpaqueAlpha8888;
                return S_OK;
            }
            if (pf.Masks(0x3ff, 0xffc00, 0x3ff00000, 0xc0000000)) {
                format = DXGI_FORMAT_R10G10B10A2_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xffff, 0xffff0000, 0, 0)) {
                format = DXGI_FORMAT_R16G16_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xffffffff, 0, 0, 0)) {
                format = DXGI_FORMAT_R32_FLOAT;
                return S_OK;
            }
            break;
        case 24:
            // DXGI has no 24-bit colour format, so each pixel must grow from three bytes to four.
            if (pf.Masks(0xff0000, 0xff00, 0xff, 0) && expansionAllowed) {
                format = DXGI_FORMAT_R8G8B8A8_UNORM;
                conversion = Conversion::ExpandBGR24;
                return S_OK;
            }
            break;
        case 16:
            if (pf.Masks(0x7c00, 0x3e0, 0x1f, 0x8000)) {
                format = DXGI_FORMAT_B5G5R5A1_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xf800, 0x7e0, 0x1f, 0)) {
                format = DXGI_FORMAT_B5G6R5_UNORM;
                return S_OK;
            }
            if (pf.Masks(0x7c00, 0x3e0, 0x1f, 0) && expansionAllowed) {
                format = DXGI_FORMAT_B5G5R5A1_UNORM;
                conversion = Conversion::OpaqueAlpha5551;
                return S_OK;
            }
            if (pf.Masks(0xf00, 0xf0, 0xf, 0xf000)) {
                format = DXGI_FORMAT_B4G4R4A4_UNORM;
                return S_OK;
            }
            // The alpha byte takes the second channel of R8G8 and is therefore read as green after
            // loading.
            if (pf.Masks(0xff, 0, 0, 0xff00)) {
                format = DXGI_FORMAT_R8G8_UNORM;
                return S_OK;
            }
            if (pf.Masks(0xffff, 0, 0, 0)) {
                format = DXGI_FORMAT_R16_UNORM;
                return S_OK;
            }
            break;
        case 8:
            if (pf.Masks(0xff, 0, 0, 0)) {
                format = DXGI_FORMAT_R8_UNORM;
                return S_OK;
            }
            break;
        default:
            break;
        }
    } else if (pf.flags & DDPF_LUMINANCE) {
        if (pf.bitCount == 8 && pf.Masks(0xff, 0, 0, 0)) {
            format = DXGI_FORMAT_R8_UNORM;
            return S_OK;
        }
        if (pf.bitCount == 16 && pf.Masks(0xffff, 0, 0, 0)) {
            format = DXGI_FORMAT_R16_UNORM;
            return S_OK;
        }
        if (pf.bitCount == 16 && pf.Masks(0xff, 0, 0, 0xff00)) {
            format = DXGI_FORMAT_R8G8_UNORM;
            return S_OK;
        }
    } else if (pf.flags & DDPF_ALPHA) {
        // Only the bit count is examined here, not the masks.
        if (pf.bitCount == 8) {
            format = DXGI_FORMAT_A8_UNORM;
            return S_OK;
        }
    } else if (pf.flags & DDPF_BUMPDUDV) {
        if (pf.bitCount == 16 && pf.Masks(0xff, 0xff00, 0, 0)) {
            format = DXGI_FORMAT_R8G8_SNORM;
            return S_OK;
        }
        // The same masks as R8G8B8A8_UNORM above; the bump flag alone makes the channels signed.
        if (pf.bitCount == 32 && pf.Masks(0xff, 0xff00, 0xff0000, 0xff000000)) {
            format = DXGI_FORMAT_R8G8B8A8_SNORM;
            return S_OK;
        }
        if (pf.bitCount == 32 && pf.Masks(0xffff, 0xffff0000, 0, 0)) {
            format = DXGI_FORMAT_R16G16_SNORM;
            return S_OK;
        }
    }
    return TextureErrors::NotSupported;
}

// The 8-bit BGR formats load as their RGB counterparts when the caller asks for RGB order.
void ApplyForceRGB(Decoded& decoded)
{
    // An image carries one conversion, so setting another would lose the first. None is needed
    // either: the others already yield RGBA order or B5G5R5A1, which this switch does not cover.
    if (decoded.conversion != Conversion::Copy)
        return;
    // A reference, so the assignments below change the format the image will be allocated with.
    DXGI_FORMAT& format = decoded.metadata.format;
    switch (format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        format = DXGI_FORMAT_R8G8B8A8_UNORM;
        decoded.conversion = Conversion::SwizzleBGRA;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        decoded.conversion = Conversion::SwizzleBGRA;
        break;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
        decoded.conversion = Conversion::SwizzleBGRA;
        break;
    // The X formats have no alpha while the target does, so they take the swizzle that also fills
    // alpha with 0xff.
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        format = DXGI_FORMAT_R8G8B8A8_UNORM;
        decoded.conversion = Conversion::SwizzleBGRX;
        break;
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        decoded.conversion = Conversion::SwizzleBGRX;
        break;
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
        format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
        decoded.conversion = Conversion::SwizzleBGRX;
        break;
    default:
        break;
    }
}

// Counts the halvings of the largest side down to 1: 256 x 64 gives 9 levels (256, 128, ... 1),
// and 5 gives 3 (5, 2, 1).
size_t FullMipChain(size_t width, size_t height, size_t depth)
{
    size_t largest = std::max({width, height, depth});
    size_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

HRESULT DecodeHeader(const uint8_t* data, size_t size, DDS_FLAGS flags, Decoded& out)
{
    using Detail::LoadU32;
    // A short buffer that begins with the magic is a truncated DDS; any other is not a DDS at all.
    // The length is tested first because LoadU32 reads four bytes.
    if (size < 4 + HeaderSize)
        return size >= 4 && LoadU32(data) == DdsMagic ? TextureErrors::EndOfFile : TextureErrors::InvalidData;
    if (LoadU32(data) != DdsMagic)
        return TextureErrors::InvalidData;

    // All offsets below count from here, just past the magic.
    const uint8_t* h = data + 4;
    if (LoadU32(h + 0) != HeaderSize || LoadU32(h + 72) != PixelFormatSize)
        return TextureErrors::InvalidData;

    const uint32_t headerFlags = LoadU32(h + 4);
    const uint32_t height = LoadU32(h + 8);
    const uint32_t width = LoadU32(h + 12);
    const uint32_t depth = LoadU32(h + 20);
    const uint32_t mipCount = LoadU32(h + 24);
    const PixelFormat pf{LoadU32(h + 76), LoadU32(h + 80), LoadU32(h + 84), LoadU32(h + 88),
                         LoadU32(h + 92), LoadU32(h + 96), LoadU32(h + 100)};
    const uint32_t caps2 = LoadU32(h + 108);

    TexMetadata& m = out.metadata;
    m = TexMetadata{};
    m.width = width;
    m.height = height;
    m.depth = 1;
    m.arraySize = 1;
    // A count of 0 means that only the base image is stored.
    m.mipLevels = mipCount == 0 ? 1 : mipCount;
    out.dataOffset = 4 + HeaderSize;

    // The code "DX10" names no format itself but announces the extended header, which then
    // supplies format, dimension and array size.
    if ((pf.flags & DDPF_FOURCC) && pf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        if (size < 4 + HeaderSize + ExtendedHeaderSize)
            return TextureErrors::EndOfFile;
        const uint8_t* ext = h + HeaderSize;
        out.dataOffset += ExtendedHeaderSize;
        const uint32_t dxgiFormat = LoadU32(ext + 0);
        const uint32_t dimension = LoadU32(ext + 4);
        const uint32_t miscFlag = LoadU32(ext + 8);
        const uint32_t arraySize = LoadU32(ext + 12);
        m.miscFlags2 = LoadU32(ext + 16) & TEX_MISC2_ALPHA_MODE_MASK;

        m.format = static_cast<DXGI_FORMAT>(dxgiFormat);
        // The number comes straight from the file, so it is checked before any size is computed
        // from it. Planar formats and those without a bit count are refused too.
        if (!IsValid(m.format) || IsPlanar(m.format) || BitsPerPixel(m.format) == 0)
            return TextureErrors::NotSupported;
        if (arraySize == 0)
            return TextureErrors::InvalidData;
        m.arraySize = arraySize;

        switch (dimension) {
        case ResourceDimension1D:
            // The height counts only when its flag is set. It is then forced to 1, so a 1D texture
            // with an unflagged height of 0 still passes the zero check below.
            if ((headerFlags & DDSD_HEIGHT) && height != 1)
                return TextureErrors::InvalidData;
            m.height = 1;
            m.dimension = TEX_DIMENSION_TEXTURE1D;
            break;
        case ResourceDimension2D:
            if (miscFlag & ResourceMiscTextureCube) {
                m.miscFlags |= TEX_MISC_TEXTURECUBE;
                // The file counts whole cubes, the metadata single faces: 2 cubes become 12 array
                // items.
                m.arraySize *= 6;
            }
            m.dimension = TEX_DIMENSION_TEXTURE2D;
            break;
        case ResourceDimension3D:
            if (!(headerFlags & DDSD_DEPTH))
                return TextureErrors::InvalidData;
            if (arraySize > 1)
                return TextureErrors::NotSupported;
            m.depth = depth;
            m.dimension = TEX_DIMENSION_TEXTURE3D;
            break;
        default:
            return TextureErrors::InvalidData;
        }
    } else {
        // Stays 0 unless FormatFromFourCC finds a premultiplied code.
        uint32_t alphaMode = 0;
        HRESULT hr = (pf.flags & DDPF_FOURCC) ? FormatFromFourCC(pf.fourCC, m.format, alphaMode)
                                              : FormatFromMasks(pf, flags, m.format, out.conversion);
        if (FAILED(hr))
            return hr;
        m.miscFlags2 = alphaMode;

        // The depth flag takes precedence: with it set, the cube map bits are not looked at.
        if (headerFlags & DDSD_DEPTH) {
            m.depth = depth;
            m.dimension = TEX_DIMENSION_TEXTURE3D;
        } else {
            if (caps2 & DDSCAPS2_CUBEMAP) {
                // Cube maps with only some faces present cannot be represented.
                if ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
                    return TextureErrors::NotSupported;
                m.arraySize = 6;
                m.miscFlags |= TEX_MISC_TEXTURECUBE;
            }
            m.dimension = TEX_DIMENSION_TEXTURE2D;
        }
    }

    // Shared by both header kinds and placed after them, because height and depth may have been
    // replaced above.
    if (m.width == 0 || m.height == 0 || m.depth == 0)
        return TextureErrors::InvalidData;
    // Besides rejecting impossible chains, such as 10 levels for 256 x 256, this bounds the mip
    // loops that follow.
    if (m.mipLevels > FullMipChain(m.width, m.height, m.IsVolumemap() ? m.depth : 1))
        return TextureErrors::InvalidData;

    // Last, once either header has settled the format and any conversion.
    if (flags & DDS_FLAGS_FORCE_RGB)
        ApplyForceRGB(out);
    return S_OK;
}

// Bytes one stored image occupies in the file.
bool StoredSize(const Decoded& d, size_t width, size_t height, size_t& rowPitch, size_t& slicePitch)
{
    // Here the stored size differs from the loaded one. Rows are packed at three bytes per pixel
    // without padding: 5 pixels take 15 bytes in the file and 20 once loaded. The other
    // conversions keep the pixel size, so the loaded format gives the right answer for them.
    if (d.conversion == Conversion::ExpandBGR24) {
        if (__builtin_mul_overflow(width, size_t{3}, &rowPitch))
            return false;
        return !__builtin_mul_overflow(rowPitch, height, &slicePitch);
    }
    return SUCCEEDED(ComputePitch(d.metadata.format, width, height, rowPitch, slicePitch));
}

// Checks that the file holds every image, without allocating. Each image takes
// at least one byte, so the walk ends within `available` steps.
HRESULT CheckDataSize(const Decoded& d, size_t available)
{
    const TexMetadata& m = d.metadata;
    size_t total = 0;
    auto add = [&](size_t w, size_t h) -> HRESULT {
        size_t rowPitch = 0, slicePitch = 0;
        // The order matters: the size must be valid before it is added, and the sum must not have
        // wrapped before it is compared. Each of the three failures means the file cannot hold the
        // data it declares.
        if (!StoredSize(d, w, h, rowPitch, slicePitch) || __builtin_add_overflow(total, slicePitch, &total) ||
            total > available)
            return TextureErrors::EndOfFile;
        return S_OK;
    };
    if (m.IsVolumemap()) {
        size_t w = m.width, h = m.height, depth = m.depth;
        for (size_t mip = 0; mip < m.mipLevels; ++mip) {
            // A volume stores all slices of a level before the next level, and the depth shrinks
            // along with the other sides. For 4 x 4 x 4 at four bytes per pixel that is 256 + 32 +
            // 4 = 292 bytes.
            for (size_t slice = 0; slice < depth; ++slice)
                if (HRESULT hr = add(w, h); FAILED(hr))
                    return hr;
            // Stops at 1, since a long, narrow image still has levels left after its short side
            // has run out.
            w = std::max<size_t>(1, w / 2);
            h = std::max<size_t>(1, h / 2);
            depth = std::max<size_t>(1, depth / 2);
        }
        return S_OK;
    }
    // Every array item or cube face brings its own complete mip chain.
    for (size_t item = 0; item < m.arraySize; ++item) {
        size_t w = m.width, h = m.height;
        for (size_t mip = 0; mip < m.mipLevels; ++mip) {
            if (HRESULT hr = add(w, h); FAILED(hr))
                return hr;
            w = std::max<size_t>(1, w / 2);
            h = std::max<size_t>(1, h / 2);
        }
    }
    return S_OK;
}

// Converts one image from `src` (stored layout) into `dst` (loaded layout).
// Returns the number of source bytes consumed.
size_t ConvertImage(Conversion conversion, const uint8_t* src, const Image& dst)
{
    // Nothing below checks the end of `src`; CheckDataSize has to have passed for the same image
    // description.
    const size_t pixelsPerRow = dst.width;
    switch (conversion) {
    case Conversion::Copy:
        std::memcpy(dst.pixels, src, dst.slicePitch);
        return dst.slicePitch;
    case Conversion::ExpandBGR24:
        for (size_t y = 0; y < dst.height; ++y) {
            // Source rows are tightly packed while the destination advances by its own row pitch,
            // so the two offsets are computed apart.
            const uint8_t* s = src + y * pixelsPerRow * 3;
            uint8_t* o = dst.pixels + y * dst.rowPitch;
            for (size_t x = 0; x < pixelsPerRow; ++x, s += 3, o += 4) {
                o[0] = s[2];
                o[1] = s[1];
                o[2] = s[0];
                o[3] = 0xff;
            }
        }
        // The packed source size, not `slicePitch`: a 2 x 2 image consumes 12 bytes though it
        // fills 16. Returning the larger number would shift every following image.
        return pixelsPerRow * 3 * dst.height;
    case Conversion::SwizzleBGRA:
    case Conversion::SwizzleBGRX:
    case Conversion::OpaqueAlpha8888: {
        // Stored and loaded sizes are equal here, so the image is walked as one run of four-byte
        // pixels.
        const size_t count = dst.slicePitch / 4;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* s = src + i * 4;
            uint8_t* o = dst.pixels + i * 4;
            const bool swap = conversion != Conversion::OpaqueAlpha8888;
            o[0] = swap ? s[2] : s[0];
            o[1] = s[1];
            o[2] = swap ? s[0] : s[2];
            // Only SwizzleBGRA has a stored alpha worth keeping.
            o[3] = conversion == Conversion::SwizzleBGRA ? s[3] : 0xff;
        }
        return dst.slicePitch;
    }
    case Conversion::OpaqueAlpha5551: {
        const size_t count = dst.slicePitch / 2;
        for (size_t i = 0; i < count; ++i) {
            dst.pixels[i * 2] = src[i * 2];
            // The high byte of a little-endian 16-bit pixel, where 0x80 is bit 15, the alpha: the
            // bytes 00 7C (0x7C00, red) become 00 FC (0xFC00, opaque red).
            dst.pixels[i * 2 + 1] = static_cast<uint8_t>(src[i * 2 + 1] | 0x80);
        }
        return dst.slicePitch;
    }
    }
    return 0;
}

} // namespace

HRESULT LoadFromDDSMemory(const void* source, size_t size, DDS_FLAGS flags, TexMetadata* metadata,
                          ScratchImage& image) noexcept
{
    // Done before any check, so a rejected input does not leave the caller with the previous
    // picture.
    image.Release();
    if (!source || size == 0)
        return E_INVALIDARG;

    const auto* data = static_cast<const uint8_t*>(source);
    Decoded decoded;
    if (HRESULT hr = DecodeHeader(data, size, flags, decoded); FAILED(hr))
        return hr;
    // Runs before the allocation, so a tiny file that declares huge dimensions is refused without
    // reserving memory for them. The subtraction cannot wrap, because DecodeHeader has confirmed
    // that the headers fit into `size`.
    if (HRESULT hr = CheckDataSize(decoded, size - decoded.dataOffset); FAILED(hr))
        return hr;
    if (HRESULT hr = image.Initialize(decoded.metadata); FAILED(hr))
        return hr;

    // Follows the images in the order of the scratch image, item by item with their mips or level
    // by level with their slices, moving on by the bytes each one consumed.
    const uint8_t* src = data + decoded.dataOffset;
    for (size_t i = 0; i < image.GetImageCount(); ++i)
        src += ConvertImage(decoded.conversion, src, image.GetImages()[i]);

    // Optional, and written on success only.
    if (metadata)
        *metadata = image.GetMetadata();
    return S_OK;
}

HRESULT LoadFromDDSFile(const wchar_t* szFile, DDS_FLAGS flags, TexMetadata* metadata, ScratchImage& image) noexcept
{
    // Needed here too, since a failed read returns before LoadFromDDSMemory could release the
    // image.
    image.Release();
    std::vector<uint8_t> bytes;
    if (HRESULT hr = Detail::ReadWholeFile(szFile, bytes); FAILED(hr))
        return hr;
    // An empty file counts as truncated. Passed on, it would be reported as a bad argument
    // instead.
    if (bytes.empty())
        return TextureErrors::EndOfFile;
    return LoadFromDDSMemory(bytes.data(), bytes.size(), flags, metadata, image);
}

} // namespace DirectX
