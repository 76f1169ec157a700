#pragma once
// Turning an Assimp material into a Material: its colours and scalars, and one texture per
// slot found through the texture path lookup and loaded on the caller's command list.

#include "assets/Material.h"

#include <filesystem>
#include <memory>
#include <string>

struct aiMaterial;
class CommandList;

// The material's colours and scalars over the defaults; TextureFlags stays 0.
MaterialProperties ReadMaterialProperties(const aiMaterial& material);

// Where a texture path stored in a model names a file: the path itself (from the working
// directory), else under the model's directory, else its file name under "data/textures/";
// empty when none of them is a regular file.
std::filesystem::path ResolveTexturePath(const std::string& storedPath, const std::filesystem::path& modelDirectory);

// The whole material, with bit 0x400 of TextureFlags set from invertNormalY. A texture file
// that exists but cannot be decoded throws the texture loader's error.
std::shared_ptr<Material> ImportMaterial(CommandList& commandList, const aiMaterial& material,
                                         const std::filesystem::path& modelDirectory, bool invertNormalY);
