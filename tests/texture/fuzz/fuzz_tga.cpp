// libFuzzer entry point for the TGA reader.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    DirectX::TexMetadata meta{};
    DirectX::ScratchImage image;
    const HRESULT hr = DirectX::LoadFromTGAMemory(data, size, DirectX::TGA_FLAGS_NONE, &meta, image);
    // The result is passed on unchecked because failed loads are tested too: they must leave no
    // images or pixels.
    CheckLoadedImage(hr, meta, image);
    return 0;
}
