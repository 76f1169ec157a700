// spirv-patch IN OUT
//
// Build-time fix-up of SPIR-V produced by glslang from HLSL: storage images that are
// only written get format Unknown (see platform/d3d12/SpirvStorageImages.h for what and
// why; the Direct3D 12 runtime applies the same fix-up to every module it is given).
// The output is the input unchanged when there is nothing to do.

#include "platform/d3d12/SpirvStorageImages.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "spirv-patch: %s\n", message.c_str());
    return false;
}

bool Patch(std::vector<uint32_t>& words)
{
    standin::spirv::StorageImagePatch result;
    std::string error;
    if (!standin::spirv::MakeWrittenStorageImagesFormatless(words, result, error))
        return Fail(error);
    for (uint32_t kept : result.keptReadTypes)
        std::fprintf(stderr, "spirv-patch: storage image type %%%u is read; its format is kept\n", kept);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: spirv-patch IN.spv OUT.spv\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return Fail(std::string("cannot read ") + argv[1]), 1;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() % 4 != 0)
        return Fail(std::string(argv[1]) + ": size is not a multiple of 4"), 1;
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 3])) << 24;

    if (!Patch(words))
        return Fail(std::string("in ") + argv[1]), 1;

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (uint32_t word : words) {
        const char le[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                            static_cast<char>(word >> 24)};
        out.write(le, 4);
    }
    if (!out)
        return Fail(std::string("cannot write ") + argv[2]), 1;
    return 0;
}
