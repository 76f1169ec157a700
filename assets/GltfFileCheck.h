#pragma once
// A look at a glTF model (".gltf" text or ".glb" container) before Assimp reads it, for what
// Assimp's glTF reader cannot survive. It takes the inverse bind matrices of every skin for
// granted and reads through a null reference when a skin leaves them out, which a glTF file may
// do (they are then identity matrices); such a model is refused instead.

#include <filesystem>
#include <string>

// A description of the first such fault, or "" when there is none. A file that is not glTF by
// its extension, or whose JSON cannot be read here, gives "": Assimp reports on it itself.
std::string FindGltfFileFault(const std::filesystem::path& file);
