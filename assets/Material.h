#pragma once
// A material: the 112-byte constant block the effects upload unchanged, and one texture per
// slot. Setting a texture keeps the slot's bit in TextureFlags in step with it.

#include <DirectXMath.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Texture;

// Texture slots, in the order of their TextureFlags bits (the bit of slot s is 1 << s, except
// the shadow slot, whose bit is 0x800 because 0x400 marks an inverted-Y normal map).
enum class TextureType : int32_t {
    AmbientTexture = 0,
    EmissiveTexture = 1,
    DiffuseTexture = 2,
    SpecularTexture = 3,
    SpecularPowerTexture = 4,
    NormalTexture = 5,
    BumpTexture = 6,
    OpacityTexture = 7,
    DisplacementTexture = 8,
    MetalnessTexture = 9,
    ShadowTexture = 10,
    NumTypes = 11,
};

enum TextureFlagBits : uint32_t {
    TextureFlag_Ambient = 0x1,
    TextureFlag_Emissive = 0x2,
    TextureFlag_Diffuse = 0x4,
    TextureFlag_Specular = 0x8,
    TextureFlag_SpecularPower = 0x10,
    TextureFlag_Normal = 0x20,
    TextureFlag_Bump = 0x40,
    TextureFlag_Opacity = 0x80,
    TextureFlag_Displacement = 0x100,
    TextureFlag_Metalness = 0x200,
    TextureFlag_InvertNormalY = 0x400, // not a slot: the normal map's green channel points down
    TextureFlag_Shadow = 0x800,
};

// The flag bit of a slot; 0 for a value outside the slots.
uint32_t TextureFlagOf(TextureType type);

struct alignas(16) MaterialProperties {
    DirectX::XMFLOAT4 Diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    DirectX::XMFLOAT4 Specular{1.0f, 1.0f, 1.0f, 1.0f};
    DirectX::XMFLOAT4 Emissive{0.0f, 0.0f, 0.0f, 1.0f};
    DirectX::XMFLOAT4 Ambient{0.0f, 0.0f, 0.0f, 1.0f};
    DirectX::XMFLOAT4 Reflectance{0.0f, 0.0f, 0.0f, 0.0f};
    float Opacity = 1.0f;
    float SpecularPower = 128.0f;
    float IndexOfRefraction = 1.45f;
    float BumpIntensity = 1.0f;
    uint32_t TextureFlags = 0;
    uint32_t Padding[3] = {0, 0, 0};
};

static_assert(sizeof(MaterialProperties) == 112);
static_assert(alignof(MaterialProperties) == 16);
static_assert(offsetof(MaterialProperties, Reflectance) == 64);
static_assert(offsetof(MaterialProperties, Opacity) == 80);
static_assert(offsetof(MaterialProperties, TextureFlags) == 96);

class Material {
public:
    using TextureMap = std::map<TextureType, std::shared_ptr<Texture>>;

    explicit Material(const MaterialProperties& properties = MaterialProperties());

    const MaterialProperties& GetMaterialProperties() const { return *properties; }
    void SetMaterialProperties(const MaterialProperties& newProperties) { *properties = newProperties; }

    // Stores the texture in the slot and sets the slot's bit, or clears it for an empty texture.
    // A value outside the slots is ignored.
    void SetTexture(TextureType type, const std::shared_ptr<Texture>& texture);
    // The slot's texture, or empty.
    std::shared_ptr<Texture> GetTexture(TextureType type) const;
    const TextureMap& GetTextures() const { return textures; }

    // Sets or clears the inverted-Y normal-map bit (0x400).
    void SetInvertNormalY(bool invert);

    void SetName(const std::string& materialName) { name = materialName; }
    const std::string& GetName() const { return name; }

    // Opaque unless its opacity is below 1 or it has an opacity map.
    bool IsTransparent() const;

private:
    std::unique_ptr<MaterialProperties> properties; // 16-byte aligned through aligned new
    TextureMap textures;
    std::string name;
};
