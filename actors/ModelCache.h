#pragma once
// What the mesh and skinned-mesh components share: a process-wide cache of imported model
// trees keyed by the model path with a count of the components using each, the model load on
// the renderer's copy queue, and the cloning of a cached tree into a component's own nodes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

class CommandList;
class SceneNode;

// The model element of a mesh or skinned-mesh component: IsInstanced, IsInvYNormalTexture
// and Mesh, with the model's directory and its cache key (the path's text form).
struct ModelElement {
    bool instanced = false;
    bool invertNormalY = false;
    std::string path;
    std::string directory;
    std::string key;
};
ModelElement ReadModelElement(pugi::xml_node element);

// Imports one model, recording its uploads on the given command list.
using ModelImport = std::function<std::shared_ptr<SceneNode>(CommandList& commandList)>;

// A model load's outcome: the imported tree, or why there is none.
struct ModelLoad {
    std::shared_ptr<SceneNode> root;
    std::string failure; // names the component and the file, and the cause when one is known
};

// Runs `import` on a command list of the engine renderer's copy queue, executes the list and
// waits until the GPU has finished the uploads. No tree, and the failure, when there is no
// device, the import throws or gives no tree.
ModelLoad LoadModel(const std::string& componentName, const std::string& path, const ModelImport& import);

// Makes the clone of one prototype node (its children are cloned by CloneModelTree).
using NodeCloner = std::function<std::shared_ptr<SceneNode>(const SceneNode& prototype)>;

// A copy of the tree in which each node is what `cloneNode` makes of it, or, when that is
// empty, a plain SceneNode with the prototype's name and ToParent; children keep their order.
std::shared_ptr<SceneNode> CloneModelTree(const SceneNode& prototype, const NodeCloner& cloneNode);

// Prototype trees by model path, with the number of components using each. A failed load is
// not cached, so the next component of that path tries again; its failure goes to stderr
// once, not again for each component that meets the same failure.
class ModelCache {
public:
    // The path's prototype, counting one more user: the cached tree, or the result of `load`
    // (cached when it is not empty). Empty, and no user counted, when the load failed.
    std::shared_ptr<SceneNode> Acquire(const std::string& path, const std::function<ModelLoad()>& load);
    // One user fewer; at zero the prototype is erased and the result is true.
    bool Release(const std::string& path);
    // Drops the path's prototype (its model file changed): its users keep their clones and
    // their count, and the next Acquire loads the model again.
    void Forget(const std::string& path);
    // The paths that have a prototype.
    std::vector<std::string> GetPaths() const;

    std::shared_ptr<SceneNode> GetPrototype(const std::string& path) const;
    uint32_t GetUsers(const std::string& path) const;

private:
    std::unordered_map<std::string, std::shared_ptr<SceneNode>> prototypes;
    std::unordered_map<std::string, uint32_t> users;
    std::unordered_map<std::string, std::string> reportedFailures; // the last failure told, by path
};
