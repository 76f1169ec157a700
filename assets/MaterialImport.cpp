#include "assets/MaterialImport.h"

#include "d3d12/CommandList.h"
#include "d3d12/Texture.h"

#include <DirectXTex.h>
#include <assimp/material.h>

#include <array>

using namespace DirectX;

namespace {

void ReadColor(const aiMaterial& material, const char* key, unsigned type, unsigned index, XMFLOAT4& out)
{
    aiColor4D color;
    if (aiGetMaterialColor(&material, key, type, index, &color) == aiReturn_SUCCESS)
        out = XMFLOAT4(color.r, color.g, color.b, color.a);
}

void ReadScalar(const aiMaterial& material, const char* key, unsigned type, unsigned index, float& out)
{
    ai_real value = 0;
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

// Texture 0 of the type, or empty when its file is not found.
std::shared_ptr<Texture> LoadTexture(CommandList& commandList, const aiMaterial& material, aiTextureType type,
                                     const std::filesystem::path& modelDirectory)
{
    aiString storedPath;
    if (material.GetTexture(type, 0, &storedPath) != aiReturn_SUCCESS)
        return nullptr;
    const std::filesystem::path file = ResolveTexturePath(storedPath.C_Str(), modelDirectory);
    if (file.empty())
        return nullptr;
    return commandList.LoadTextureFromFile(file.wstring());
}

// A height map of 24 bits per pixel or more is a normal map in disguise (OBJ files only have
// "bump" for both); a narrower one, or one whose file is missing, is a bump map.
void ImportNormalOrBump(CommandList& commandList, const aiMaterial& source, const std::filesystem::path& modelDirectory,
                        Material& material)
{
    if (HasTexture(source, aiTextureType_NORMALS)) {
        material.SetTexture(TextureType::NormalTexture,
                            LoadTexture(commandList, source, aiTextureType_NORMALS, modelDirectory));
        return;
    }
    if (!HasTexture(source, aiTextureType_HEIGHT))
        return;
    std::shared_ptr<Texture> height = LoadTexture(commandList, source, aiTextureType_HEIGHT, modelDirectory);
    const size_t bitsPerPixel = height ? BitsPerPixel(height->GetD3D12ResourceDesc().Format) : 0;
    material.SetTexture(bitsPerPixel >= 24 ? TextureType::NormalTexture : TextureType::BumpTexture, height);
}

} // namespace

MaterialProperties ReadMaterialProperties(const aiMaterial& material)
{
    MaterialProperties properties;
    ReadColor(material, AI_MATKEY_COLOR_DIFFUSE, properties.Diffuse);
    ReadColor(material, AI_MATKEY_COLOR_SPECULAR, properties.Specular);
    ReadColor(material, AI_MATKEY_COLOR_EMISSIVE, properties.Emissive);
    ReadColor(material, AI_MATKEY_COLOR_AMBIENT, properties.Ambient);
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
    const std::filesystem::path stored(storedPath);
    if (std::filesystem::is_regular_file(stored))
        return stored;
    if (const std::filesystem::path besideModel = modelDirectory / stored;
        std::filesystem::is_regular_file(besideModel))
        return besideModel;
    if (const std::filesystem::path shared = std::filesystem::path("data/textures") / stored.filename();
        std::filesystem::is_regular_file(shared))
        return shared;
    return {};
}

std::shared_ptr<Material> ImportMaterial(CommandList& commandList, const aiMaterial& source,
                                         const std::filesystem::path& modelDirectory, bool invertNormalY)
{
    auto material = std::make_shared<Material>(ReadMaterialProperties(source));
    material->SetInvertNormalY(invertNormalY);
    if (const aiString name = source.GetName(); name.length > 0)
        material->SetName(name.C_Str());

    for (const SlotSource& slotSource : slotSources) {
        for (aiTextureType type : slotSource.types) {
            if (type != aiTextureType_NONE && HasTexture(source, type)) {
                material->SetTexture(slotSource.slot, LoadTexture(commandList, source, type, modelDirectory));
                break;
            }
        }
    }
    ImportNormalOrBump(commandList, source, modelDirectory, *material);
    return material;
}
