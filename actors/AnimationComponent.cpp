#include "actors/AnimationComponent.h"

#include "actors/ModelCache.h"
#include "assets/ModelImporter.h"
#include "assets/SkinnedData.h"
#include "events/GameTimerDelta.h"
#include "scene/MeshNode.h"

#include <cmath>
#include <unordered_map>
#include <vector>

using namespace DirectX;

namespace {

// The process-wide skinned models: cached trees with their users, and per path every clone's
// animated mesh node and the bone matrices they share.
struct SkinnedModels {
    ModelCache cache;
    std::unordered_map<std::string, std::vector<std::shared_ptr<AnimatedMeshNode>>> instances;
    std::unordered_map<std::string, std::shared_ptr<AnimatedMeshNode::BoneMatrixList>> boneMatrices;
};

SkinnedModels& Models()
{
    static SkinnedModels models;
    return models;
}

// The path's shared bone matrices, made with identity matrices on first use.
const std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& BoneMatricesOf(const std::string& key)
{
    std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& matrices = Models().boneMatrices[key];
    if (!matrices) {
        XMFLOAT4X4 identity;
        XMStoreFloat4x4(&identity, XMMatrixIdentity());
        matrices = std::make_shared<AnimatedMeshNode::BoneMatrixList>(SkinnedData::MaxBones, identity);
    }
    return matrices;
}

// An AnimatedMeshNode sharing the prototype's meshes and the path's bone matrices, listed
// among the path's clones; empty for other kinds.
std::shared_ptr<SceneNode> CloneAnimatedNode(const SceneNode& prototype, const std::string& key, bool instanced)
{
    const auto* animated = dynamic_cast<const AnimatedMeshNode*>(&prototype);
    if (!animated)
        return {};
    auto clone = std::make_shared<AnimatedMeshNode>(animated->GetName(), XMLoadFloat4x4(&animated->GetToParent()));
    for (const auto& shared : animated->GetMeshes())
        clone->AddMesh(shared);
    clone->SetInstanced(instanced);
    clone->SetBoneMatrices(BoneMatricesOf(key));
    Models().instances[key].push_back(clone);
    return clone;
}

void ReleaseModel(const std::string& key)
{
    if (!Models().cache.Release(key))
        return;
    Models().instances.erase(key);
    Models().boneMatrices.erase(key);
}

} // namespace

// The skinned importer hands the skeleton to the component that runs the import.
std::shared_ptr<SceneNode> ImportSkinnedModel(AnimationComponent& component, CommandList& commandList,
                                              const std::string& modelPath, bool invertNormalY)
{
    return ImportSkinnedModelInto(
        [&component](std::shared_ptr<SkinnedData> data) { component.SetSkinnedData(std::move(data)); }, commandList,
        modelPath, invertNormalY);
}

AnimationComponent::~AnimationComponent()
{
    if (!usedKey.empty())
        ReleaseModel(usedKey);
}

const std::string& AnimationComponent::GetName() const
{
    static const std::string name = sk_Name;
    return name;
}

uint32_t AnimationComponent::GetModelUsers(const std::string& path)
{
    return Models().cache.GetUsers(path);
}

std::shared_ptr<SceneNode> AnimationComponent::GetCachedModel(const std::string& path)
{
    return Models().cache.GetPrototype(path);
}

bool AnimationComponent::InitNode(pugi::xml_node element)
{
    const ModelElement model = ReadModelElement(element);
    instanced = model.instanced;
    meshPath = model.path;
    if (meshPath.empty())
        return false;
    meshDirectory = model.directory;

    const std::string& key = model.key;
    const bool invertNormalY = model.invertNormalY;
    // A new model path drops the skeleton of the old model: the new model's comes with its
    // import, and there is none when another component imported it or it has no animations.
    if (key != usedKey)
        skinnedData.reset();
    const std::shared_ptr<SceneNode> prototype = Models().cache.Acquire(key, [&] {
        return LoadModel(sk_Name, key, [&](CommandList& commandList) {
            return ImportSkinnedModel(*this, commandList, key, invertNormalY);
        });
    });
    // A re-initialised component gives up its earlier model after taking the new one, so
    // that a model used by this component alone is not imported again.
    if (!usedKey.empty())
        ReleaseModel(usedKey);
    usedKey = prototype ? key : std::string();
    if (!prototype) {
        modelRoot.reset();
        return false;
    }
    modelRoot = CloneModelTree(*prototype,
                               [this, &key](const SceneNode& node) { return CloneAnimatedNode(node, key, instanced); });
    return true;
}

void AnimationComponent::AttachNode()
{
    AttachOwnNode(modelRoot);
}

void AnimationComponent::UpdateNode(const GameTimerDelta& timing)
{
    // Only the importing component has the skeleton; it poses the clones of every user.
    if (skinnedData && !usedKey.empty()) {
        const std::string& clip = skinnedData->GetFirstClipName();
        const float end = skinnedData->GetClipEndTime(clip);
        const float seconds = static_cast<float>(timing.totalTime) / 1e9f;
        // A clip without length holds its first pose.
        const float clipTime = end > 0.0f ? std::fmod(seconds, end) : 0.0f;
        const AnimatedMeshNode::BoneMatrixList* posed = nullptr;
        for (const auto& node : Models().instances[usedKey]) {
            // Clones share one list: one pose computed serves them all.
            const std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& matrices = node->GetBoneMatrices();
            if (!matrices || matrices.get() == posed)
                continue;
            skinnedData->GetFinalTransforms(clip, clipTime, *matrices);
            posed = matrices.get();
        }
    }
    if (transformSynced && modelRoot)
        modelRoot->AddDirtyFlags(DirtyFlags_MeshChanged);
}
