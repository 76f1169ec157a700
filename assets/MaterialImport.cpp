#include "assets/MaterialImport.h"

#include "d3d12/CommandList.h"
#include "d3d12/Texture.h"

#include "assets/ContentPath.h"

#include <DirectXTex.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <array>
#include <cctype>

using namespace DirectX;

namespace {

// Leaves out untouched when the key is absent, which is how the defaults of MaterialProperties
// survive. The AI_MATKEY_ macros expand to the three arguments key, type and index.
void ReadColor(const aiMaterial& material, const char* key, unsigned type, unsigned index, XMFLOAT4& out)
{
    aiColor4D color;
    if (aiGetMaterialColor(&material, key, type, index, &color) == aiReturn_SUCCESS)
        out = XMFLOAT4(color.r, color.g, color.b, color.a);
}

void ReadScalar(const aiMaterial& material, const char* key, unsigned type, unsigned index, float& out)
{
    ai_real value = 0;
    // In and out: the room in value on the way in, the number of floats read on the way out. Like
    // ReadColor, a failed read leaves the default in place.
    unsigned count = 1;
    if (aiGetMaterialFloatArray(&material, key, type, index, &value, &count) == aiReturn_SUCCESS && count == 1)
        out = static_cast<float>(value);
}

// A slot and the Assimp texture types that fill it, the first present type winning
// (aiTextureType_NONE marks an unused choice).
struct SlotSource {
    TextureType slot;
    std::array<aiTextureType, 2> types;
};

// Slots 5 and 6 (normal and bump maps) are decided by the image itself, see ImportNormalOrBump.
const SlotSource slotSources[] = {
    {TextureType::AmbientTexture, {aiTextureType_AMBIENT_OCCLUSION, aiTextureType_AMBIENT}},
    {TextureType::EmissiveTexture, {aiTextureType_EMISSIVE, aiTextureType_NONE}},
    {TextureType::DiffuseTexture, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}},
    {TextureType::SpecularTexture, {aiTextureType_SPECULAR, aiTextureType_NONE}},
    {TextureType::SpecularPowerTexture, {aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_SHININESS}},
    {TextureType::OpacityTexture, {aiTextureType_OPACITY, aiTextureType_NONE}},
    {TextureType::DisplacementTexture, {aiTextureType_DISPLACEMENT, aiTextureType_NONE}},
    {TextureType::MetalnessTexture, {aiTextureType_METALNESS, aiTextureType_REFLECTION}},
};

bool HasTexture(const aiMaterial& material, aiTextureType type)
{
    return material.GetTextureCount(type) > 0;
}

// The file extension an embedded image's format hint stands for (".png" for "png"), which
// chooses its reader as a file's extension does.
std::wstring ExtensionOfHint(const aiTexture& texture)
{
    std::wstring extension = L".";
    for (size_t i = 0; i < sizeof(texture.achFormatHint) && texture.achFormatHint[i] != '\0'; ++i)
        extension += static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(texture.achFormatHint[i])));
    return extension;
}

// The largest side of a texture the device creates.
constexpr unsigned MaxTextureSide = 16384;

// Uncompressed embedded texels (b, g, r, a bytes each) as an R8G8B8A8 image; an empty image
// when the sizes are absurd or no texels are there.
ScratchImage ImageOfTexels(const aiTexture& texture)
{
    ScratchImage image;
    if (!texture.pcData || texture.mWidth > MaxTextureSide || texture.mHeight > MaxTextureSide ||
        FAILED(image.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, texture.mWidth, texture.mHeight, 1, 1)))
        return {};
    const Image& target = *image.GetImage(0, 0, 0);
    for (size_t y = 0; y < texture.mHeight; ++y) {
        uint8_t* row = target.pixels + y * target.rowPitch;
        for (size_t x = 0; x < texture.mWidth; ++x) {
            const aiTexel& texel = texture.pcData[y * texture.mWidth + x];
            row[4 * x + 0] = texel.r;
            row[4 * x + 1] = texel.g;
            row[4 * x + 2] = texel.b;
            row[4 * x + 3] = texel.a;
        }
    }
    return image;
}

// An embedded image, compressed (a file's bytes: mHeight 0, mWidth bytes) or as texels.
std::shared_ptr<Texture> LoadEmbeddedTexture(CommandList& commandList, const aiTexture& texture, int index,
                                             const std::string& modelPath)
{
    const std::wstring name = std::filesystem::path(modelPath + "*" + std::to_string(index)).wstring();
    if (texture.mHeight == 0)
        return commandList.LoadTextureFromMemory(name, ExtensionOfHint(texture), texture.pcData,
                                                 texture.pcData ? texture.mWidth : 0);
    return commandList.LoadTextureFromImage(name, ImageOfTexels(texture));
}

// Texture 0 of the type, or empty when it names neither an embedded image nor a file.
std::shared_ptr<Texture> LoadTexture(CommandList& commandList, const aiMaterial& material, aiTextureType type,
                                     const TextureSource& source)
{
    aiString storedPath;
    if (material.GetTexture(type, 0, &storedPath) != aiReturn_SUCCESS)
        return nullptr;
    if (source.scene) {
        if (const auto [embedded, index] = source.scene->GetEmbeddedTextureAndIndex(storedPath.C_Str()); embedded)
            return LoadEmbeddedTexture(commandList, *embedded, index, source.modelPath);
    }
    const std::filesystem::path file = ResolveTexturePath(storedPath.C_Str(), source.modelDirectory);
    if (file.empty())
        return nullptr;
    return commandList.LoadTextureFromFile(file.wstring());
}

// A height map of 24 bits per pixel or more is a normal map in disguise (OBJ files only have
// "bump" for both); a narrower one, or one whose file is missing, is a bump map.
void ImportNormalOrBump(CommandList& commandList, const aiMaterial& material, const TextureSource& source,
                        Material& target)
{
    if (HasTexture(material, aiTextureType_NORMALS)) {
        target.SetTexture(TextureType::NormalTexture,
                          LoadTexture(commandList, material, aiTextureType_NORMALS, source));
        return;
    }
    if (!HasTexture(material, aiTextureType_HEIGHT))
        return;
    std::shared_ptr<Texture> height = LoadTexture(commandList, material, aiTextureType_HEIGHT, source);
    const size_t bitsPerPixel = height ? BitsPerPixel(height->GetD3D12ResourceDesc().Format) : 0;
    target.SetTexture(bitsPerPixel >= 24 ? TextureType::NormalTexture : TextureType::BumpTexture, height);
}

} // namespace

MaterialProperties ReadMaterialProperties(const aiMaterial& material)
{
    MaterialProperties properties;
    ReadColor(material, AI_MATKEY_COLOR_DIFFUSE, properties.Diffuse);
    ReadColor(material, AI_MATKEY_COLOR_SPECULAR, properties.Specular);
    ReadColor(material, AI_MATKEY_COLOR_EMISSIVE, properties.Emissive);
    ReadColor(material, AI_MATKEY_COLOR_AMBIENT, properties.Ambient);
    // One Assimp scalar is spread over all four components; without the key the default 0 is
    // written back.
    float reflectivity = properties.Reflectance.x;
    ReadScalar(material, AI_MATKEY_REFLECTIVITY, reflectivity);
    properties.Reflectance = XMFLOAT4(reflectivity, reflectivity, reflectivity, reflectivity);
    ReadScalar(material, AI_MATKEY_OPACITY, properties.Opacity);
    ReadScalar(material, AI_MATKEY_SHININESS, properties.SpecularPower);
    ReadScalar(material, AI_MATKEY_REFRACTI, properties.IndexOfRefraction);
    ReadScalar(material, AI_MATKEY_BUMPSCALING, properties.BumpIntensity);
    return properties;
}

std::filesystem::path ResolveTexturePath(const std::string& storedPath, const std::filesystem::path& modelDirectory)
{
    const std::filesystem::path stored = ContentPathOf(storedPath);
    for (const std::filesystem::path& candidate :
         {std::filesystem::path(storedPath), modelDirectory / stored, "data/textures" / stored.filename()}) {
        if (std::filesystem::path file = ResolveContentPath(candidate.string()); !file.empty())
            return file;
    }
    return {};
}

std::shared_ptr<Material> ImportMaterial(CommandList& commandList, const aiMaterial& material,
                                         const TextureSource& source, bool invertNormalY)
{
    auto imported = std::make_shared<Material>(ReadMaterialProperties(material));
    imported->SetInvertNormalY(invertNormalY);
    if (const aiString name = material.GetName(); name.length > 0)
        imported->SetName(name.C_Str());

    for (const SlotSource& slotSource : slotSources) {
        for (aiTextureType type : slotSource.types) {
            if (type != aiTextureType_NONE && HasTexture(material, type)) {
                imported->SetTexture(slotSource.slot, LoadTexture(commandList, material, type, source));
                break;
            }
        }
    }
    ImportNormalOrBump(commandList, material, source, *imported);
    return imported;
}
