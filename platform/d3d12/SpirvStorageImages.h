#pragma once
// The storage-image fix-up that SPIR-V from glslang's HLSL front end needs before Vulkan
// runs it. glslang gives every RWTexture2D<float4> the storage format Rgba32f, which does
// not match the R8G8B8A8_UNORM (or other) views a program binds. Vulkan accepts a storage
// image of Unknown format for writing when the module declares
// StorageImageWriteWithoutFormat, so the fix-up:
//   - sets the format of every storage image type that is only written to Unknown;
//   - leaves storage image types that are read (OpImageRead) or used atomically
//     (OpImageTexelPointer) alone, as reading without a format is not available;
//   - adds OpCapability StorageImageWriteWithoutFormat when it changed anything.
//
// It runs in two places, on purpose: the shader build (tools/spirv-patch) applies it so
// that spirv-val checks exactly the module that will run and the .cso files are final;
// the Direct3D 12 runtime applies it again to every module it is given, because a program
// may hand it bytecode that did not come through our build (tests, tools, hand-compiled
// shaders). On an already fixed module it changes nothing.
//
// Plain C++ without Vulkan, so that the build tool can compile it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin::spirv {

struct StorageImagePatch {
    size_t patchedTypes = 0;
    // Storage image types (result ids) that keep their format because they are read.
    std::vector<uint32_t> keptReadTypes;
};

// Patches the module in place. False with a message when the words are not a
// well-formed SPIR-V module (the words are then unchanged).
bool MakeWrittenStorageImagesFormatless(std::vector<uint32_t>& words, StorageImagePatch& result, std::string& error);

} // namespace standin::spirv
