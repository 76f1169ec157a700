/*
 * Maps each texture slot to its bit in the TextureFlags word and updates map and word together as
 * textures come and go. SetMaterialProperties replaces the whole block, flags included, so
 * textures and the inverted-Y bit are set after it.
 */
#include "assets/Material.h"

#include "d3d12/Texture.h"

uint32_t TextureFlagOf(TextureType type)
{
    switch (type) {
    case TextureType::AmbientTexture:
        return TextureFlag_Ambient;
    case TextureType::EmissiveTexture:
        return TextureFlag_Emissive;
    case TextureType::DiffuseTexture:
        return TextureFlag_Diffuse;
    case TextureType::SpecularTexture:
        return TextureFlag_Specular;
    case TextureType::SpecularPowerTexture:
        return TextureFlag_SpecularPower;
    case TextureType::NormalTexture:
        return TextureFlag_Normal;
    case TextureType::BumpTexture:
        return TextureFlag_Bump;
    case TextureType::OpacityTexture:
        return TextureFlag_Opacity;
    case TextureType::DisplacementTexture:
        return TextureFlag_Displacement;
    case TextureType::MetalnessTexture:
        return TextureFlag_Metalness;
    case TextureType::ShadowTexture:
        return TextureFlag_Shadow;
    case TextureType::NumTypes:
        break;
    }
    return 0;
}

Material::Material(const MaterialProperties& initialProperties)
    : properties(std::make_unique<MaterialProperties>(initialProperties))
{}

void Material::SetTexture(TextureType type, const std::shared_ptr<Texture>& texture)
{
    const uint32_t flag = TextureFlagOf(type);
    if (flag == 0)
        return;
    // An empty texture is stored as well, so a walk over GetTextures can meet null pointers.
    textures[type] = texture;
    if (texture)
        properties->TextureFlags |= flag;
    else
        properties->TextureFlags &= ~flag;
}

std::shared_ptr<Texture> Material::GetTexture(TextureType type) const
{
    auto found = textures.find(type);
    return found == textures.end() ? nullptr : found->second;
}

void Material::SetInvertNormalY(bool invert)
{
    // SetTexture leaves this bit alone, so the two calls may come in either order: with a normal
    // map set, 0x20 becomes 0x420.
    if (invert)
        properties->TextureFlags |= TextureFlag_InvertNormalY;
    else
        properties->TextureFlags &= ~TextureFlag_InvertNormalY;
}

bool Material::IsTransparent() const
{
    // An opacity map counts even at full opacity: Opacity 1.0 with flags 0x84 is transparent.
    return properties->Opacity < 1.0f || (properties->TextureFlags & TextureFlag_Opacity) != 0;
}
