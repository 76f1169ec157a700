/*
 * Rewrites storage image declarations in a SPIR-V word stream. The words are first split into a
 * list of instructions, which checks that each one lies inside the module. From that list come the
 * ids of the image types that are read or used atomically, and a last walk clears the format of
 * the remaining storage types in place. The list holds word offsets, so words may be inserted only
 * once nothing uses it any more.
 */
#include "platform/d3d12/SpirvStorageImages.h"

#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace standin::spirv {
namespace {

// Words are compared as they stand, so a module stored in the opposite byte order is rejected too.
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

// The first word of an instruction holds its length in the upper 16 bits and its opcode in the
// lower 16: 0x0004003B is a four-word OpVariable (59).
bool ListInstructions(const std::vector<uint32_t>& words, std::vector<Instruction>& out, std::string& error)
{
    if (words.size() < kHeaderWords || words[0] != kMagic) {
        error = "not a SPIR-V module";
        return false;
    }
    for (size_t at = kHeaderWords; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        // A length of 0 would keep the loop on the same word forever, and one past the end would
        // let later walks read outside the vector.
        if (count == 0 || at + count > words.size()) {
            error = "malformed instruction at word " + std::to_string(at);
            return false;
        }
        out.push_back({at, words[at] & 0xFFFF, count});
        at += count;
    }
    return true;
}

bool HasWriteWithoutFormat(const std::vector<uint32_t>& words, const std::vector<Instruction>& instructions)
{
    for (const Instruction& in : instructions)
        if (in.opcode == OpCapability && in.wordCount >= 2 &&
            words[in.offset + 1] == kCapabilityStorageImageWriteWithoutFormat)
            return true;
    return false;
}

// Image types that are read: follow the image operand back to its type (loads give
// the image type directly, texel pointers name a variable).
std::unordered_set<uint32_t> ReadImageTypes(const std::vector<uint32_t>& words,
                                            const std::vector<Instruction>& instructions)
{
    // Filled in a walk of their own, so the lookups below don't depend on instruction order.
    std::unordered_map<uint32_t, uint32_t> typeOfLoad, pointeeOfPointer, pointerOfVariable;
    for (const Instruction& in : instructions) {
        const uint32_t* w = &words[in.offset];
        if (in.wordCount < 4)
            continue;
        if (in.opcode == OpTypePointer)
            pointeeOfPointer[w[1]] = w[3];
        else if (in.opcode == OpVariable)
            pointerOfVariable[w[2]] = w[1];
        else if (in.opcode == OpLoad)
            typeOfLoad[w[2]] = w[1];
    }
    std::unordered_set<uint32_t> readTypes;
    for (const Instruction& in : instructions) {
        const uint32_t* w = &words[in.offset];
        if (in.opcode == OpImageRead && in.wordCount >= 4) {
            if (auto it = typeOfLoad.find(w[3]); it != typeOfLoad.end())
                readTypes.insert(it->second);
        } else if (in.opcode == OpImageTexelPointer && in.wordCount >= 4) {
            // Two steps: if variable 20 has pointer type 8, and type 8 points to image type 7,
            // then 7 is marked as read.
            if (auto var = pointerOfVariable.find(w[3]); var != pointerOfVariable.end())
                if (auto pointee = pointeeOfPointer.find(var->second); pointee != pointeeOfPointer.end())
                    readTypes.insert(pointee->second);
        }
    }
    return readTypes;
}

} // namespace

bool MakeWrittenStorageImagesFormatless(std::vector<uint32_t>& words, StorageImagePatch& result, std::string& error)
{
    std::vector<Instruction> instructions;
    if (!ListInstructions(words, instructions, error))
        return false;
    const std::unordered_set<uint32_t> readTypes = ReadImageTypes(words, instructions);

    // Cleared only after the module was split successfully, so a failed call leaves the caller's
    // result alone as well.
    result = {};
    size_t lastCapabilityEnd = kHeaderWords;
    for (const Instruction& in : instructions) {
        uint32_t* w = &words[in.offset];
        // SPIR-V puts capabilities before all other instructions, so the end of the last one is a
        // valid place for another. Without any, this stays just behind the header.
        if (in.opcode == OpCapability)
            lastCapabilityEnd = in.offset + in.wordCount;
        if (in.opcode != OpTypeImage || in.wordCount < 9)
            continue;
        const uint32_t resultId = w[1], sampled = w[7], format = w[8];
        if (sampled != kSampledStorage || format == kImageFormatUnknown)
            continue;
        if (readTypes.count(resultId)) {
            result.keptReadTypes.push_back(resultId);
            continue;
        }
        w[8] = kImageFormatUnknown;
        ++result.patchedTypes;
    }
    // Inserting shifts the words behind it and may reallocate, so this has to follow the loop and
    // the search for an existing capability.
    if (result.patchedTypes > 0 && !HasWriteWithoutFormat(words, instructions)) {
        const uint32_t capability[] = {(2u << 16) | OpCapability, kCapabilityStorageImageWriteWithoutFormat};
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(lastCapabilityEnd), std::begin(capability),
                     std::end(capability));
    }
    return true;
}

} // namespace standin::spirv
