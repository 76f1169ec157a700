#pragma once
// The index checks a scene must pass before it is post-processed and again before it is built:
// the cache is read without Assimp's own validation, and a skinned import does not request it
// either, so an index into a list (a face's vertex, a mesh's material, a node's mesh, a bone's
// vertex) is checked here once instead of being trusted where it is used, by Assimp's steps or
// by ours. A scene without a root node, or a mesh without vertices, is refused as well.

#include <string>

struct aiScene;

// A description of the first broken index, or "" when every index lies inside its list.
std::string FindSceneFault(const aiScene& scene);

// For a scene whose bones are given their armature (aiProcess_PopulateArmatureData), a
// description of the first bone that the step cannot place, or "": each bone must name a node
// of the scene, and some node above that one must not be a bone (the armature's root). The
// step aborts the process on a bone it cannot place. Expects a scene FindSceneFault passed.
std::string FindArmatureFault(const aiScene& scene);
