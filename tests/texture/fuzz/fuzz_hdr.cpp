// libFuzzer entry point for the HDR reader.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DirectX::TexMetadata meta{};
    DirectX::ScratchImage image;
    const HRESULT hr = DirectX::LoadFromHDRMemory(data, size, &meta, image);
    CheckLoadedImage(hr, meta, image);
    return 0;
}
