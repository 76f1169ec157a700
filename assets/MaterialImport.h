#pragma once
// Turning an Assimp material into a Material: its colours and scalars, and one texture per
// slot found through the texture path lookup and loaded on the caller's command list.

#include "assets/Material.h"

#include <filesystem>
#include <memory>
#include <string>

struct aiMaterial;
struct aiScene;
class CommandList;

// Where a model's textures come from: files found from the paths its materials store, and the
// images the model file itself embeds.
struct TextureSource {
    std::filesystem::path modelDirectory;
    const aiScene* scene = nullptr; // the embedded images; none without a scene
    std::string modelPath;          // embedded image i is cached as "<modelPath>*i"
};

// The material's colours and scalars over the defaults; TextureFlags stays 0.
MaterialProperties ReadMaterialProperties(const aiMaterial& material);

// Where a texture path stored in a model names a file: the path itself (from the working
// directory), else under the model's directory, else its file name under "data/textures/";
// empty when none of them is a regular file. Each is resolved as Windows would open it
// (backslashes, case; see ContentPath.h).
std::filesystem::path ResolveTexturePath(const std::string& storedPath, const std::filesystem::path& modelDirectory);

// The whole material, with bit 0x400 of TextureFlags set from invertNormalY. A stored path that
// names an embedded image ("*N", or the image's own file name) loads that image; otherwise the
// path is resolved to a file. A texture file or embedded image that cannot be decoded throws the
// texture loader's error.
std::shared_ptr<Material> ImportMaterial(CommandList& commandList, const aiMaterial& material,
                                         const TextureSource& source, bool invertNormalY);
