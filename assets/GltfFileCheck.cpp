#include "assets/GltfFileCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// The binary container: a 12-byte header (magic, version, total length), then chunks of
// (length, type, data), the JSON first and the binary buffer after it. Version 1 containers
// keep the JSON's length at the same place, with a format code after it.
constexpr uint32_t kGlbMagic = 0x46546C67;     // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A; // "JSON"
constexpr size_t kGlbHeaderSize = 12;
constexpr size_t kGlbChunkHeaderSize = 8;
// The chunks Assimp's reader reserves memory for, by the lengths they declare: the JSON and
// the binary buffer (version 1 has no chunks after its JSON, only the buffer's bytes).
constexpr int kGlbChunksRead = 2;

uint32_t LittleEndianAt(const std::string& bytes, size_t offset)
{
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The JSON of a binary container, or a fault. A file that is not such a container at all
// (no magic) gives neither: the reader says what it is not.
struct GlbJson {
    std::optional<std::string> json;
    std::string fault;
};

GlbJson ReadGlbJson(const std::string& bytes)
{
    if (bytes.size() < kGlbHeaderSize + kGlbChunkHeaderSize || LittleEndianAt(bytes, 0) != kGlbMagic)
        return {};
    // The reader reserves each chunk's declared length before it reads the chunk, so a damaged
    // length in a small file costs gigabytes: each chunk it reads must lie within the file.
    const bool chunked = LittleEndianAt(bytes, 4) == 2;
    size_t offset = kGlbHeaderSize;
    for (int chunk = 0; chunk < (chunked ? kGlbChunksRead : 1) && bytes.size() - offset >= kGlbChunkHeaderSize;
         ++chunk) {
        const uint32_t length = LittleEndianAt(bytes, offset);
        if (length > bytes.size() - offset - kGlbChunkHeaderSize)
            return {std::nullopt, "chunk " + std::to_string(chunk) + " of the binary container declares " +
                                      std::to_string(length) + " bytes, more than the file holds"};
        offset += kGlbChunkHeaderSize + length;
    }
    if (!chunked || LittleEndianAt(bytes, kGlbHeaderSize + 4) != kGlbJsonChunk)
        return {}; // an older container, or no JSON first: the reader says so
    return {bytes.substr(kGlbHeaderSize + kGlbChunkHeaderSize, LittleEndianAt(bytes, kGlbHeaderSize)), {}};
}

std::string LowerExtension(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension;
}

std::string SkinFault(const nlohmann::json& gltf)
{
    const auto skins = gltf.find("skins");
    if (skins == gltf.end() || !skins->is_array())
        return {};
    for (size_t s = 0; s < skins->size(); ++s) {
        const nlohmann::json& skin = (*skins)[s];
        if (skin.is_object() && !skin.contains("inverseBindMatrices"))
            return "skin " + std::to_string(s) + " has no inverse bind matrices, which the glTF reader requires";
    }
    return {};
}

// glTF is JSON in UTF-8. Assimp's JSON parser does not check the encoding, and its glTF reader
// goes on to read members through null pointers when a damaged byte spoils a member's name,
// so the JSON is parsed strictly here first.
std::string JsonFault(const std::string& json)
{
    try {
        return SkinFault(nlohmann::json::parse(json));
    } catch (const nlohmann::json::parse_error& error) {
        // The parser's own text quotes the bytes it stopped at, which may be anything.
        return "its JSON is malformed at byte " + std::to_string(error.byte);
    } catch (const nlohmann::json::exception&) {
        // The parser's only other failure: a number beyond the range of a double.
        return "its JSON holds a number out of range";
    }
}

} // namespace

std::string FindGltfFileFault(const std::filesystem::path& file)
{
    const std::string extension = LowerExtension(file);
    if (extension != ".gltf" && extension != ".glb")
        return {};
    const std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes)
        return {};
    if (extension == ".gltf")
        return JsonFault(*bytes);
    const GlbJson glb = ReadGlbJson(*bytes);
    return glb.json ? JsonFault(*glb.json) : glb.fault;
}
