#pragma once
// Model import through Assimp into a node tree of GPU meshes with their materials. The
// post-processed scene is cached in a binary file beside the model (extension "assbin") and
// read in preference to the model from then on. Uploads are recorded on the given command
// list; the caller executes it and waits before the meshes are used.
//
// Node names are the model path immediately followed by the Assimp node name. A model that
// cannot be read, or whose indices point outside their lists, gives an empty result and a
// message on stderr naming the file.

#include <functional>
#include <memory>
#include <string>

class AnimationComponent;
class CommandList;
class SceneNode;
class SkinnedData;

// The root of the model's node tree, or empty when the model cannot be read.
std::shared_ptr<SceneNode> ImportStaticModel(CommandList& commandList, const std::string& modelPath,
                                             bool invertNormalY);

// As ImportStaticModel, with AnimatedMeshNodes for the mesh nodes; hands the skeleton and
// clips to the component (AnimationComponent::SetSkinnedData) when the model has animations.
std::shared_ptr<SceneNode> ImportSkinnedModel(AnimationComponent& component, CommandList& commandList,
                                              const std::string& modelPath, bool invertNormalY);

// Receives the skinned data of an imported model.
using SkinnedDataSink = std::function<void(std::shared_ptr<SkinnedData>)>;

// The skinned import itself: the sink is called once, after the whole tree was built, when the
// model has animations; never for a model that fails.
std::shared_ptr<SceneNode> ImportSkinnedModelInto(const SkinnedDataSink& sink, CommandList& commandList,
                                                  const std::string& modelPath, bool invertNormalY);
