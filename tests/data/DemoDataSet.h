#pragma once
// What the demo data set holds, as the data checks expect it: every texture with the reader
// the loader picks and the format it reads, and every model with its importer kind and, per
// material, the Assimp texture types of the file and the texture slots the engine fills.

#include "assets/Material.h"
#include "assets/ModelScene.h"

#include <DirectXTex.h>

#include <assimp/material.h>

#include <cstddef>
#include <string>
#include <vector>

namespace demodata {

inline const char* const TextureFolder = "data/textures";
inline const char* const WorldFiles[] = {"main_menu.xml", "World.xml"};

enum class Reader { Dds, Tga, Hdr, Wic };

struct TextureCase {
    const char* file;
    Reader reader;
    DXGI_FORMAT format; // as read, before the loader marks colour formats sRGB
    size_t width, height, mipLevels;
};

// Normal and height maps must stay linear: the 16-bit normal map reads as R16G16B16A16, the
// 8-bit height map as R8 (which also sends it to the bump slot rather than the normal slot).
// Grey maps for colour slots (specular, ambient) are stored as colour, since R8 samples as red.
inline const TextureCase Textures[] = {
    {"ground.dds", Reader::Dds, DXGI_FORMAT_R8G8B8A8_UNORM, 256, 256, 9},
    {"iron.dds", Reader::Dds, DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 7},
    {"crate.dds", Reader::Dds, DXGI_FORMAT_BC1_UNORM, 256, 256, 9},
    {"leaves.dds", Reader::Dds, DXGI_FORMAT_BC3_UNORM, 128, 128, 8},
    {"bark.tga", Reader::Tga, DXGI_FORMAT_R8G8B8A8_UNORM, 128, 128, 1},
    {"stalk.tga", Reader::Tga, DXGI_FORMAT_R8G8B8A8_UNORM, 64, 128, 1},
    {"crate_s.tga", Reader::Tga, DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1},
    {"glow.hdr", Reader::Hdr, DXGI_FORMAT_R32G32B32A32_FLOAT, 32, 32, 1},
    {"figure.png", Reader::Wic, DXGI_FORMAT_R8G8B8A8_UNORM, 128, 128, 1},
    {"stone.png", Reader::Wic, DXGI_FORMAT_R8G8B8A8_UNORM, 256, 256, 1},
    {"stone_n.png", Reader::Wic, DXGI_FORMAT_R16G16B16A16_UNORM, 256, 256, 1},
    {"ground_h.png", Reader::Wic, DXGI_FORMAT_R8_UNORM, 128, 128, 1},
    {"post_ao.png", Reader::Wic, DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1},
    {"orb.png", Reader::Wic, DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1},
};

struct MaterialCase {
    const char* name;
    std::vector<aiTextureType> fileTextures; // what the model file names
    uint32_t textureFlags;                   // what the engine's material carries
};

struct ModelCase {
    const char* path;
    ModelKind kind;
    bool invertNormalY;                  // as the descriptions using the model ask
    std::vector<MaterialCase> materials; // every material a mesh uses
};

inline const std::vector<ModelCase>& Models()
{
    static const std::vector<ModelCase> models = {
        {"data/models/ground/ground.obj",
         ModelKind::Static,
         false,
         {{"Meadow", {aiTextureType_DIFFUSE, aiTextureType_HEIGHT}, TextureFlag_Diffuse | TextureFlag_Bump}}},
        {"data/models/crate/crate.obj",
         ModelKind::Static,
         false,
         {{"CrateWood", {aiTextureType_DIFFUSE, aiTextureType_SPECULAR}, TextureFlag_Diffuse | TextureFlag_Specular}}},
        {"data/models/tree/tree.obj",
         ModelKind::Static,
         false,
         {{"Bark", {aiTextureType_DIFFUSE}, TextureFlag_Diffuse},
          {"Leaves", {aiTextureType_DIFFUSE}, TextureFlag_Diffuse}}},
        {"data/models/lamp/lamp.obj",
         ModelKind::Static,
         false,
         {{"Iron",
           {aiTextureType_DIFFUSE, aiTextureType_AMBIENT, aiTextureType_SHININESS, aiTextureType_DISPLACEMENT,
            aiTextureType_METALNESS},
           TextureFlag_Diffuse | TextureFlag_Ambient | TextureFlag_SpecularPower | TextureFlag_Displacement |
               TextureFlag_Metalness},
          {"Glow", {aiTextureType_EMISSIVE}, TextureFlag_Emissive}}},
        {"data/models/needle/needle.obj", ModelKind::Static, false, {{"Signal", {}, 0}}},
        {"data/models/orb/orb.obj",
         ModelKind::Static,
         false,
         {{"Shell", {aiTextureType_DIFFUSE}, TextureFlag_Diffuse}}},
        {"data/models/monolith/monolith.gltf",
         ModelKind::Static,
         true,
         {{"Granite",
           {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR, aiTextureType_NORMALS},
           TextureFlag_Diffuse | TextureFlag_Normal | TextureFlag_InvertNormalY}}},
        {"data/models/figure/figure.gltf",
         ModelKind::Skinned,
         false,
         {{"Clothes", {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}, TextureFlag_Diffuse}}},
        {"data/models/stalk/stalk.gltf",
         ModelKind::Skinned,
         false,
         {{"Stalk", {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}, TextureFlag_Diffuse}}},
    };
    return models;
}

} // namespace demodata
