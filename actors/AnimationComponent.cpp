#include "actors/AnimationComponent.h"

#include "actors/ModelCache.h"
#include "assets/ModelImporter.h"
#include "assets/SkinnedData.h"
#include "events/GameTimerDelta.h"
#include "scene/MeshNode.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace DirectX;

namespace {

// What the users of one skinned model path share: every clone's animated mesh node, the bone
// matrices they share, the skeleton and clips of the last import and the tick they were last
// posed at.
struct SkinnedPath {
    std::vector<std::shared_ptr<AnimatedMeshNode>> clones;
    std::shared_ptr<AnimatedMeshNode::BoneMatrixList> boneMatrices;
    std::shared_ptr<SkinnedData> skinnedData;
    std::optional<int64_t> posedAt;

    // True once per tick: whether the caller is the first to pose the path's clones.
    bool PoseDue(int64_t tick)
    {
        if (posedAt == tick)
            return false;
        posedAt = tick;
        return true;
    }
};

// The process-wide skinned models: cached trees with their users, and what each path's users
// share.
struct SkinnedModels {
    ModelCache cache;
    std::unordered_map<std::string, SkinnedPath> paths;
};

SkinnedModels& Models()
{
    static SkinnedModels models;
    return models;
}

// The path's shared bone matrices, made with identity matrices on first use.
const std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& BoneMatricesOf(const std::string& key)
{
    std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& matrices = Models().paths[key].boneMatrices;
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
    std::vector<std::shared_ptr<AnimatedMeshNode>>& clones = Models().paths[key].clones;
    // Clones that only this list still holds belong to components that are gone (a world
    // reload keeps the path in use while the old actors go): they are posed no more.
    std::erase_if(clones, [](const std::shared_ptr<AnimatedMeshNode>& node) { return node.use_count() == 1; });
    clones.push_back(clone);
    return clone;
}

void ReleaseModel(const std::string& key)
{
    if (!Models().cache.Release(key))
        return;
    Models().paths.erase(key);
}

} // namespace

// The skinned importer hands the skeleton to the component that runs the import.
std::shared_ptr<SceneNode> ImportSkinnedModel(AnimationComponent& component, CommandList& commandList,
                                              const std::string& modelPath, bool invertNormalY)
{
    return ImportSkinnedModelInto(
        [&component, &modelPath](std::shared_ptr<SkinnedData> data) {
            Models().paths[modelPath].skinnedData = data;
            component.SetSkinnedData(std::move(data));
        },
        commandList, modelPath, invertNormalY);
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

std::vector<std::string> AnimationComponent::GetCachedModelPaths()
{
    return Models().cache.GetPaths();
}

void AnimationComponent::ForgetCachedModel(const std::string& path)
{
    Models().cache.Forget(path);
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
    // The first user updated in a tick poses the clones of every user, with its own skeleton or
    // else that of the path's import: the importing component may be gone while others still
    // use the path.
    const auto found = usedKey.empty() ? Models().paths.end() : Models().paths.find(usedKey);
    SkinnedPath* path = found == Models().paths.end() ? nullptr : &found->second;
    const std::shared_ptr<SkinnedData>& skeleton = skinnedData || !path ? skinnedData : path->skinnedData;
    if (skeleton && path && path->PoseDue(timing.totalTime)) {
        const std::string& clip = skeleton->GetFirstClipName();
        const float end = skeleton->GetClipEndTime(clip);
        const float seconds = static_cast<float>(timing.totalTime) / 1e9f;
        // A clip without length holds its first pose.
        const float clipTime = end > 0.0f ? std::fmod(seconds, end) : 0.0f;
        const AnimatedMeshNode::BoneMatrixList* posed = nullptr;
        for (const auto& node : path->clones) {
            // Clones share one list: one pose computed serves them all.
            const std::shared_ptr<AnimatedMeshNode::BoneMatrixList>& matrices = node->GetBoneMatrices();
            if (!matrices || matrices.get() == posed)
                continue;
            skeleton->GetFinalTransforms(clip, clipTime, *matrices);
            posed = matrices.get();
        }
    }
    if (transformSynced && modelRoot)
        modelRoot->AddDirtyFlags(DirtyFlags_MeshChanged);
}
