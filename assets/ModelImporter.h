#pragma once
// Model import through Assimp into a node tree of GPU meshes with their materials. The
// post-processed scene is cached in a binary file beside the model (extension "assbin") and
// read in preference to the model from then on. Uploads are recorded on the given command
// list; the caller executes it and waits before the meshes are used.

#include <memory>
#include <string>

class AnimationComponent;
class CommandList;
class SceneNode;

// The root of the model's node tree, or empty when the model cannot be read.
std::shared_ptr<SceneNode> ImportStaticModel(CommandList& commandList, const std::string& modelPath,
                                             bool invertNormalY);

// As ImportStaticModel, with AnimatedMeshNodes for the mesh nodes; hands the skeleton and
// clips to the component (AnimationComponent::SetSkinnedData) when the model has animations.
std::shared_ptr<SceneNode> ImportSkinnedModel(AnimationComponent& component, CommandList& commandList,
                                              const std::string& modelPath, bool invertNormalY);
