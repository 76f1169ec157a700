// DXGI format classification, bits per pixel, sRGB mapping and pitches.
#include "DirectXTex.h"

#include "DxgiFormatNames.h"

#include <cstring>
#include <limits>

namespace DirectX {

// Accepts what the name table knows, so the set of valid formats grows with that table. strcmp is
// case sensitive and must see the exact fallback text of DXGIFormatName. A true result does not
// promise a pitch: NV12 is valid, yet ComputePitch rejects it.
bool IsValid(DXGI_FORMAT fmt) noexcept
{
    return fmt != DXGI_FORMAT_UNKNOWN && std::strcmp(DXGIFormatName(fmt), "unknown") != 0;
}

// ComputePitch relies on this to count in 4x4 blocks; a block format left out here would be
// measured as plain pixel rows.
bool IsCompressed(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_BC1_TYPELESS:
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
    case DXGI_FORMAT_BC2_TYPELESS:
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_TYPELESS:
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
    case DXGI_FORMAT_BC4_TYPELESS:
    case DXGI_FORMAT_BC4_UNORM:
    case DXGI_FORMAT_BC4_SNORM:
    case DXGI_FORMAT_BC5_TYPELESS:
    case DXGI_FORMAT_BC5_UNORM:
    case DXGI_FORMAT_BC5_SNORM:
    case DXGI_FORMAT_BC6H_TYPELESS:
    case DXGI_FORMAT_BC6H_UF16:
    case DXGI_FORMAT_BC6H_SF16:
    case DXGI_FORMAT_BC7_TYPELESS:
    case DXGI_FORMAT_BC7_UNORM:
    case DXGI_FORMAT_BC7_UNORM_SRGB:
        return true;
    default:
        return false;
    }
}

// These formats store two neighbouring pixels as one unit, so ComputePitch rounds their width up
// to whole pairs.
bool IsPacked(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
    case DXGI_FORMAT_YUY2:
    case DXGI_FORMAT_Y210:
    case DXGI_FORMAT_Y216:
        return true;
    default:
        return false;
    }
}

// Planar formats have a size in BitsPerPixel, but ComputePitch refuses them because it reports a
// single row pitch and a single slice pitch.
bool IsPlanar(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_P010:
    case DXGI_FORMAT_P016:
    case DXGI_FORMAT_420_OPAQUE:
    case DXGI_FORMAT_NV11:
    case DXGI_FORMAT_P208:
    case DXGI_FORMAT_V208:
    case DXGI_FORMAT_V408:
        return true;
    default:
        return false;
    }
}

// Holds the same seven formats that MakeSRGB can produce; keep the two lists in step.
bool IsSRGB(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    case DXGI_FORMAT_BC7_UNORM_SRGB:
        return true;
    default:
        return false;
    }
}

// Partly typeless views count too: R24_UNORM_X8_TYPELESS returns true although its 24-bit channel
// has a type.
bool IsTypeless(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R32G32_TYPELESS:
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R16G16_TYPELESS:
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
    case DXGI_FORMAT_R8G8_TYPELESS:
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_R8_TYPELESS:
    case DXGI_FORMAT_BC1_TYPELESS:
    case DXGI_FORMAT_BC2_TYPELESS:
    case DXGI_FORMAT_BC3_TYPELESS:
    case DXGI_FORMAT_BC4_TYPELESS:
    case DXGI_FORMAT_BC5_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_BC6H_TYPELESS:
    case DXGI_FORMAT_BC7_TYPELESS:
        return true;
    default:
        return false;
    }
}

// Sizes come first from the switch, which takes the formats that do not fit a numeric run, then
// from ranges of enumerator values. For packed formats the result is the size of the stored unit
// or more, not the average per pixel, so ComputePitch does not use it for their rows.
size_t BitsPerPixel(DXGI_FORMAT fmt) noexcept
{
    const auto value = static_cast<unsigned>(fmt);
    switch (fmt) {
    case DXGI_FORMAT_Y416:
    case DXGI_FORMAT_Y210:
    case DXGI_FORMAT_Y216:
        return 64;
    case DXGI_FORMAT_AYUV:
    case DXGI_FORMAT_Y410:
    case DXGI_FORMAT_YUY2:
        return 32;
    case DXGI_FORMAT_P010:
    case DXGI_FORMAT_P016:
    case DXGI_FORMAT_V408:
        return 24;
    case DXGI_FORMAT_A8P8:
    case DXGI_FORMAT_B4G4R4A4_UNORM:
    case DXGI_FORMAT_P208:
    case DXGI_FORMAT_V208:
    case DXGI_FORMAT_B5G6R5_UNORM:
    case DXGI_FORMAT_B5G5R5A1_UNORM:
        return 16;
    case DXGI_FORMAT_NV12:
    case DXGI_FORMAT_420_OPAQUE:
    case DXGI_FORMAT_NV11:
        return 12;
    case DXGI_FORMAT_AI44:
    case DXGI_FORMAT_IA44:
    case DXGI_FORMAT_P8:
        return 8;
    case DXGI_FORMAT_R1_UNORM:
        return 1;
    case DXGI_FORMAT_R9G9B9E5_SHAREDEXP:
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
        return 32;
    default:
        break;
    }
    // The remaining formats are numbered in runs of equal size.
    if (value >= 1 && value <= 4)
        return 128;
    if (value >= 5 && value <= 8)
        return 96;
    if (value >= 9 && value <= 22)
        return 64;
    if (value >= 23 && value <= 47)
        return 32;
    if (value >= 48 && value <= 59)
        return 16;
    if (value >= 60 && value <= 65)
        return 8;
    // A 4x4 block has 16 texels, so 4 bits each makes a 64-bit block, and 8 bits each makes a
    // 128-bit one.
    if (value >= 70 && value <= 72)
        return 4; // BC1
    if (value >= 73 && value <= 78)
        return 8; // BC2, BC3
    if (value >= 79 && value <= 81)
        return 4; // BC4
    if (value >= 82 && value <= 84)
        return 8; // BC5
    if (value >= 87 && value <= 93)
        return 32; // BGRA/BGRX and R10G10B10_XR_BIAS_A2
    if (value >= 94 && value <= 99)
        return 8; // BC6H, BC7
    // Zero means no known size, as for DXGI_FORMAT_UNKNOWN; ComputePitch turns it into
    // E_INVALIDARG.
    return 0;
}

// A format without an sRGB twin comes back unchanged, as does one that is already sRGB or
// typeless, so calling this twice is harmless and the result needs an IsSRGB test if sRGB is
// required.
DXGI_FORMAT MakeSRGB(DXGI_FORMAT fmt) noexcept
{
    switch (fmt) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    case DXGI_FORMAT_BC1_UNORM:
        return DXGI_FORMAT_BC1_UNORM_SRGB;
    case DXGI_FORMAT_BC2_UNORM:
        return DXGI_FORMAT_BC2_UNORM_SRGB;
    case DXGI_FORMAT_BC3_UNORM:
        return DXGI_FORMAT_BC3_UNORM_SRGB;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        return DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
    case DXGI_FORMAT_BC7_UNORM:
        return DXGI_FORMAT_BC7_UNORM_SRGB;
    default:
        return fmt;
    }
}

namespace {
// Returns false on overflow. The builtin still stores the wrapped product in result, so callers
// must not use it in that case.
bool CheckedMultiply(size_t a, size_t b, size_t& result) noexcept
{
    return !__builtin_mul_overflow(a, b, &result);
}
} // namespace

// Works in locals and writes the pitches only on success, so every failure leaves both at zero.
// Padding is limited to whole bytes, blocks or pairs; rows get no further alignment.
HRESULT ComputePitch(DXGI_FORMAT fmt, size_t width, size_t height, size_t& rowPitch, size_t& slicePitch,
                     CP_FLAGS) noexcept
{
    rowPitch = slicePitch = 0;
    if (IsPlanar(fmt) || BitsPerPixel(fmt) == 0)
        return E_INVALIDARG;

    size_t rows = height;
    size_t row = 0;
    if (IsCompressed(fmt)) {
        // The 4-bit formats, BC1 and BC4, use 8-byte blocks and the others 16.
        const size_t blockBytes = BitsPerPixel(fmt) == 4 ? 8 : 16;
        // Rounds up without adding 3 first, which could wrap for a huge width. Width 5 gives 2
        // blocks, and width 0 still takes one block.
        const size_t blocksWide = width > 0 ? (width / 4 + (width % 4 != 0)) : 1;
        rows = height > 0 ? (height / 4 + (height % 4 != 0)) : 1;
        if (!CheckedMultiply(blocksWide, blockBytes, row))
            return E_INVALIDARG;
    } else if (IsPacked(fmt)) {
        // Bytes per two pixels. YUY2 of width 5 needs 3 pairs, so 12 bytes.
        const size_t pairBytes = (fmt == DXGI_FORMAT_Y210 || fmt == DXGI_FORMAT_Y216) ? 8 : 4;
        const size_t pairs = width / 2 + (width % 2);
        if (!CheckedMultiply(pairs, pairBytes, row))
            return E_INVALIDARG;
    } else {
        size_t bits = 0;
        // The second test keeps the +7 below from wrapping.
        if (!CheckedMultiply(width, BitsPerPixel(fmt), bits) || bits > std::numeric_limits<size_t>::max() - 7)
            return E_INVALIDARG;
        // Rounds bits up to whole bytes: R1_UNORM at width 9 has 9 bits and takes 2 bytes.
        row = (bits + 7) / 8;
    }

    size_t slice = 0;
    // For block formats rows counts block rows, so BC1 at 5x5 gives 16 bytes per row and 32 per
    // slice.
    if (!CheckedMultiply(row, rows, slice))
        return E_INVALIDARG;
    rowPitch = row;
    slicePitch = slice;
    return S_OK;
}

} // namespace DirectX
