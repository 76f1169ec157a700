// Checks shared by the texture reader fuzzers: a successful load must describe
// images that lie inside the scratch image's storage and agree with the metadata.
#pragma once

#include "DirectXTex.h"

#include <cstddef>
#include <cstdint>

inline void CheckLoadedImage(HRESULT hr, const DirectX::TexMetadata& meta, const DirectX::ScratchImage& image)
{
    if (FAILED(hr)) {
        if (image.GetImageCount() != 0 || image.GetPixels() != nullptr)
            __builtin_trap(); // a failed load leaves nothing behind
        return;
    }
    const DirectX::TexMetadata& held = image.GetMetadata();
    if (held.width != meta.width || held.height != meta.height || held.format != meta.format ||
        held.mipLevels != meta.mipLevels || held.arraySize != meta.arraySize)
        __builtin_trap();
    if (image.GetImageCount() == 0 || DirectX::BitsPerPixel(meta.format) == 0)
        __builtin_trap();

    const uint8_t* begin = image.GetPixels();
    const uint8_t* end = begin + image.GetPixelsSize();
    unsigned checksum = 0;
    for (size_t i = 0; i < image.GetImageCount(); ++i) {
        const DirectX::Image& img = image.GetImages()[i];
        if (img.pixels < begin || img.slicePitch > static_cast<size_t>(end - img.pixels) || img.rowPitch == 0 ||
            img.slicePitch < img.rowPitch || img.format != meta.format)
            __builtin_trap();
        // Touch every byte so that the sanitizers see any stray pointer or size.
        for (size_t b = 0; b < img.slicePitch; ++b)
            checksum += img.pixels[b];
    }
    volatile unsigned sink = checksum;
    (void)sink;
}
