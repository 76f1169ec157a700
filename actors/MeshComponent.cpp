/*
 * Gives an actor its own tree of nodes while the meshes in that tree are shared through one
 * process-wide cache. InitNode takes the prototype for the Mesh path from the cache and clones it,
 * AttachNode hands the clone to the base class, and UpdateNode flags it after a move. Each
 * successful InitNode counts one use of the path, which the next successful or failed load, or the
 * destructor, gives back. The static functions query or drop entries of that same cache.
 */
#include "actors/MeshComponent.h"

#include "actors/ModelCache.h"
#include "assets/ModelImporter.h"
#include "scene/MeshNode.h"

using namespace DirectX;

namespace {

// The process-wide cache of static model trees.
ModelCache& StaticModels()
{
    static ModelCache cache;
    return cache;
}

// A MeshNode sharing the prototype's meshes, drawn instanced or not; empty for other kinds.
std::shared_ptr<SceneNode> CloneMeshNode(const SceneNode& prototype, bool instanced)
{
    // An empty result makes CloneModelTree put a plain SceneNode here, so nodes without meshes
    // keep their place and transform in the clone.
    const auto* mesh = dynamic_cast<const MeshNode*>(&prototype);
    if (!mesh)
        return {};
    auto clone = std::make_shared<MeshNode>(mesh->GetName(), XMLoadFloat4x4(&mesh->GetToParent()));
    for (const auto& shared : mesh->GetMeshes())
        clone->AddMesh(shared);
    clone->SetInstanced(instanced);
    return clone;
}

} // namespace

MeshComponent::~MeshComponent()
{
    if (!usedKey.empty())
        StaticModels().Release(usedKey);
}

uint32_t MeshComponent::GetModelUsers(const std::string& path)
{
    return StaticModels().GetUsers(path);
}

std::shared_ptr<SceneNode> MeshComponent::GetCachedModel(const std::string& path)
{
    return StaticModels().GetPrototype(path);
}

std::vector<std::string> MeshComponent::GetCachedModelPaths()
{
    return StaticModels().GetPaths();
}

void MeshComponent::ForgetCachedModel(const std::string& path)
{
    StaticModels().Forget(path);
}

const std::string& MeshComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

bool MeshComponent::InitNode(pugi::xml_node element)
{
    const ModelElement model = ReadModelElement(element);
    instanced = model.instanced;
    meshPath = model.path;
    if (meshPath.empty())
        return false;
    meshDirectory = model.directory;

    const std::string& key = model.key;
    const bool invertNormalY = model.invertNormalY;
    // When this component is the only user and the key is unchanged, the count goes 1, 2, 1 and
    // never reaches the 0 that erases the tree.
    const std::shared_ptr<SceneNode> prototype = StaticModels().Acquire(key, [&] {
        return LoadModel(sk_Name, key,
                         [&](CommandList& commandList) { return ImportStaticModel(commandList, key, invertNormalY); });
    });
    // A re-initialised component gives up its earlier model after taking the new one, so
    // that a model used by this component alone is not imported again.
    if (!usedKey.empty())
        StaticModels().Release(usedKey);
    // Acquire counts no user when it fails, so the key stays empty then and the destructor
    // releases nothing.
    usedKey = prototype ? key : std::string();
    if (!prototype) {
        modelRoot.reset();
        return false;
    }
    modelRoot = CloneModelTree(*prototype, [this](const SceneNode& node) { return CloneMeshNode(node, instanced); });
    return true;
}

void MeshComponent::AttachNode()
{
    AttachOwnNode(modelRoot);
}

void MeshComponent::UpdateNode(const GameTimerDelta&)
{
    if (transformSynced && modelRoot)
        modelRoot->AddDirtyFlags(DirtyFlags_MeshChanged);
}
