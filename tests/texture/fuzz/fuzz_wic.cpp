// libFuzzer entry point for the WIC reader.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DirectX::TexMetadata meta{};
    DirectX::ScratchImage image;
    const HRESULT hr = DirectX::LoadFromWICMemory(data, size, DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_IGNORE_SRGB, &meta, image);
    CheckLoadedImage(hr, meta, image);
    return 0;
}
