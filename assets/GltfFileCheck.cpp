#include "assets/GltfFileCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// The binary container: a 12-byte header (magic, version, total length), then chunks of
// (length, type, data); the first chunk holds the JSON.
constexpr uint32_t kGlbMagic = 0x46546C67;     // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A; // "JSON"
constexpr size_t kGlbHeaderSize = 12;
constexpr size_t kGlbChunkHeaderSize = 8;

uint32_t LittleEndianAt(const std::array<unsigned char, kGlbHeaderSize + kGlbChunkHeaderSize>& bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::optional<std::string> ReadGltfText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The JSON chunk of a ".glb"; nothing when the container is not sound (Assimp says why).
std::optional<std::string> ReadGlbJson(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, kGlbHeaderSize + kGlbChunkHeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return std::nullopt;
    const uint32_t jsonLength = LittleEndianAt(header, kGlbHeaderSize);
    std::error_code error;
    const uintmax_t fileSize = std::filesystem::file_size(file, error);
    if (error || LittleEndianAt(header, 0) != kGlbMagic ||
        LittleEndianAt(header, kGlbHeaderSize + 4) != kGlbJsonChunk || jsonLength > fileSize - header.size())
        return std::nullopt;
    std::string json(jsonLength, '\0');
    if (!in.read(json.data(), jsonLength))
        return std::nullopt;
    return json;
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

} // namespace

std::string FindGltfFileFault(const std::filesystem::path& file)
{
    const std::string extension = LowerExtension(file);
    std::optional<std::string> json;
    if (extension == ".gltf")
        json = ReadGltfText(file);
    else if (extension == ".glb")
        json = ReadGlbJson(file);
    if (!json)
        return {};
    const nlohmann::json gltf = nlohmann::json::parse(*json, nullptr, false);
    return gltf.is_discarded() ? std::string() : SkinFault(gltf);
}
