// spirv-patch IN OUT
//
// Build-time fix-up of SPIR-V produced by glslang from HLSL. glslang gives every
// RWTexture2D<float4> the storage format Rgba32f, which does not match the
// R8G8B8A8_UNORM (or other) views the program binds. Vulkan accepts a storage
// image of Unknown format for writing when the module declares
// StorageImageWriteWithoutFormat, so this tool:
//   - sets the format of every storage image type that is only written to Unknown;
//   - leaves storage images that are read (OpImageRead) or used atomically
//     (OpImageTexelPointer) alone, as reading without a format is not available;
//   - adds OpCapability StorageImageWriteWithoutFormat when it changed anything.
// The output is the input unchanged when there is nothing to do.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;

enum Op : uint32_t {
    OpCapability = 17,
    OpTypeImage = 25,
    OpTypePointer = 32,
    OpVariable = 59,
    OpImageTexelPointer = 60,
    OpLoad = 61,
    OpImageRead = 98,
};
constexpr uint32_t kCapabilityStorageImageWriteWithoutFormat = 56;
constexpr uint32_t kImageFormatUnknown = 0;
constexpr uint32_t kSampledStorage = 2;

struct Instruction {
    size_t offset; // index of the first word
    uint32_t opcode;
    uint32_t wordCount;
};

bool Fail(const std::string& message) {
    std::fprintf(stderr, "spirv-patch: %s\n", message.c_str());
    return false;
}

bool ListInstructions(const std::vector<uint32_t>& words, std::vector<Instruction>& out) {
    if (words.size() < kHeaderWords || words[0] != kMagic) return Fail("not a SPIR-V module");
    for (size_t at = kHeaderWords; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size())
            return Fail("malformed instruction at word " + std::to_string(at));
        out.push_back({at, words[at] & 0xFFFF, count});
        at += count;
    }
    return true;
}

bool Patch(std::vector<uint32_t>& words, size_t& patchedTypes) {
    std::vector<Instruction> instructions;
    if (!ListInstructions(words, instructions)) return false;

    // Which image types are read? Follow the image operand back to its type:
    // loads give the image type directly, texel pointers name a variable.
    std::unordered_map<uint32_t, uint32_t> typeOfLoad, pointeeOfPointer, pointerOfVariable;
    std::unordered_set<uint32_t> readImageTypes;
    bool hasCapability = false;
    for (const Instruction& in : instructions) {
        const uint32_t* w = &words[in.offset];
        switch (in.opcode) {
        case OpCapability:
            if (in.wordCount >= 2 && w[1] == kCapabilityStorageImageWriteWithoutFormat) hasCapability = true;
            break;
        case OpTypePointer:
            if (in.wordCount >= 4) pointeeOfPointer[w[1]] = w[3];
            break;
        case OpVariable:
            if (in.wordCount >= 4) pointerOfVariable[w[2]] = w[1];
            break;
        case OpLoad:
            if (in.wordCount >= 4) typeOfLoad[w[2]] = w[1];
            break;
        default: break;
        }
    }
    for (const Instruction& in : instructions) {
        const uint32_t* w = &words[in.offset];
        if (in.opcode == OpImageRead && in.wordCount >= 4) {
            if (auto it = typeOfLoad.find(w[3]); it != typeOfLoad.end()) readImageTypes.insert(it->second);
        } else if (in.opcode == OpImageTexelPointer && in.wordCount >= 4) {
            if (auto var = pointerOfVariable.find(w[3]); var != pointerOfVariable.end())
                if (auto pointee = pointeeOfPointer.find(var->second); pointee != pointeeOfPointer.end())
                    readImageTypes.insert(pointee->second);
        }
    }

    size_t lastCapabilityEnd = kHeaderWords;
    patchedTypes = 0;
    for (const Instruction& in : instructions) {
        uint32_t* w = &words[in.offset];
        if (in.opcode == OpCapability) lastCapabilityEnd = in.offset + in.wordCount;
        if (in.opcode != OpTypeImage || in.wordCount < 9) continue;
        const uint32_t resultId = w[1], sampled = w[7], format = w[8];
        if (sampled != kSampledStorage || format == kImageFormatUnknown) continue;
        if (readImageTypes.count(resultId)) {
            std::fprintf(stderr, "spirv-patch: storage image type %%%u is read; its format is kept\n", resultId);
            continue;
        }
        w[8] = kImageFormatUnknown;
        ++patchedTypes;
    }
    if (patchedTypes > 0 && !hasCapability) {
        const uint32_t capability[] = {(2u << 16) | OpCapability, kCapabilityStorageImageWriteWithoutFormat};
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(lastCapabilityEnd), std::begin(capability),
                     std::end(capability));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: spirv-patch IN.spv OUT.spv\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail(std::string("cannot read ") + argv[1]), 1;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() % 4 != 0) return Fail(std::string(argv[1]) + ": size is not a multiple of 4"), 1;
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 * i + 3])) << 24;

    size_t patched = 0;
    if (!Patch(words, patched)) return Fail(std::string("in ") + argv[1]), 1;

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (uint32_t word : words) {
        const char le[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                            static_cast<char>(word >> 24)};
        out.write(le, 4);
    }
    if (!out) return Fail(std::string("cannot write ") + argv[2]), 1;
    return 0;
}
