// libFuzzer entry point for the DDS reader.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The low bit of the last byte picks the load flags below, so an empty input has nothing to
    // choose with.
    if (size == 0)
        return 0;
    DirectX::TexMetadata meta{};
    DirectX::ScratchImage image;
    const HRESULT hr = DirectX::LoadFromDDSMemory(
        data, size, (data[size - 1] & 1) ? DirectX::DDS_FLAGS_FORCE_RGB : DirectX::DDS_FLAGS_NONE, &meta, image);
    CheckLoadedImage(hr, meta, image);
    return 0;
}
