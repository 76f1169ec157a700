#pragma once
// A look at a glTF model (".gltf" text or ".glb" container) before Assimp reads it, for what
// Assimp's glTF reader cannot survive, so that such a model is refused instead:
// - JSON that is malformed, in particular not UTF-8 (the reader's parser lets that through and
//   the reader then follows null pointers);
// - a skin without inverse bind matrices, which glTF allows (they are then identity matrices)
//   but which the reader takes for granted;
// - a binary container whose JSON or buffer chunk declares more bytes than the file holds (the
//   reader reserves the declared size first).

#include <filesystem>
#include <string>

// A description of the first such fault, or "" when there is none. A file that is not glTF by
// its extension, cannot be opened, or is a ".glb" without the container's magic gives "":
// Assimp reports on it itself.
std::string FindGltfFileFault(const std::filesystem::path& file);
