#pragma once
// Small model files written by the tests themselves: OBJ/MTL static models with their
// textures, a glTF two-bone chain, and scenes built in memory and saved as a model cache.

#include <assimp/scene.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ModelFixtures {

// A fresh empty directory under the system's temporary folder, removed again on destruction;
// while it lives it is the working directory (the texture lookup reads "data/textures/" there).
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name);
    ~ScratchDirectory();
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
    std::filesystem::path previousWorkingDirectory;
};

void WriteText(const std::filesystem::path& file, const std::string& text);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Uncompressed 1 × 1 TGA files: 24-bit colour and 8-bit grey.
void WriteTgaRgb(const std::filesystem::path& file);
void WriteTgaGrey(const std::filesystem::path& file);

// "models/multi.obj" with three materials (see the .cpp for their slots) and its textures,
// some beside the model, some only under "data/textures/", some missing.
std::string WriteMultiMaterialObj();

// "models/chain/chain.gltf" (+ .bin): bones Root (at the origin) and Child (1 above it), four
// vertices: (0,0,0) on Root, (0,1,0) and (1,1,0) on Child, (1,0,0) half on each; one clip
// "Bend" with keys on Child only at 0, 1 and 2 s turning it 0, 45 and 90 degrees about Z.
std::string WriteTwoBoneChainGltf();

// A textured quad as glTF whose base colour image (the bytes of an image file) is held in the
// model file itself: "models/embedded/quad.glb" (a binary container, the image in a buffer view)
// or "models/datauri/quad.gltf" (buffer and image as base64 data URIs).
std::string WriteEmbeddedGlb(const std::vector<uint8_t>& image);
std::string WriteDataUriGltf(const std::vector<uint8_t>& image);

// "models/win/Box.obj" as a Windows tool may write it: "mtllib BOX.MTL" for the file "box.mtl",
// whose material names ".\Textures\WOOD.TGA" (the file is "textures/wood.tga") and
// "textures\spec.tga".
std::string WriteWindowsPathsObj();

// A scene with one material and one mesh of the given vertices and faces under its root node.
std::unique_ptr<aiScene> MakeScene(const std::vector<aiVector3D>& positions,
                                   const std::vector<std::vector<unsigned>>& faces);
// Writes the scene as the cache of `modelPath` (the model itself need not exist).
void SaveAsCache(const aiScene& scene, const std::string& modelPath);

} // namespace ModelFixtures
