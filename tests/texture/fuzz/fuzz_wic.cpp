// libFuzzer entry point for the generic (PNG/JPEG/BMP/GIF) reader.
#include "FuzzCheck.h"

#include <cstdlib>

namespace {

// Image size as the container header announces it (0 when unknown), read
// directly so that no decoder runs before the reader's own checks.
unsigned long long AnnouncedPixels(const uint8_t* d, size_t size)
{
    auto be32 = [&](size_t i) { return (unsigned long long)d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]; };
    auto le16 = [&](size_t i) { return (unsigned long long)(d[i] | d[i + 1] << 8); };
    auto le32s = [&](size_t i) {
        return std::llabs((int32_t)(d[i] | d[i + 1] << 8 | d[i + 2] << 16 | (uint32_t)d[i + 3] << 24));
    };
    if (size >= 24 && d[0] == 0x89)
        return be32(16) * be32(20);
    if (size >= 10 && d[0] == 'G')
        return le16(6) * le16(8);
    if (size >= 26 && d[0] == 'B')
        return (unsigned long long)le32s(18) * (unsigned long long)le32s(22);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Inputs announcing very large images only exercise the allocator and make
    // each run take seconds; keep the fuzzer on the decoding paths.
    if (AnnouncedPixels(data, size) > (1u << 20))
        return 0;
    DirectX::TexMetadata meta{};
    DirectX::ScratchImage image;
    const HRESULT hr = DirectX::LoadFromWICMemory(
        data, size, DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_IGNORE_SRGB, &meta, image);
    CheckLoadedImage(hr, meta, image);
    return 0;
}
