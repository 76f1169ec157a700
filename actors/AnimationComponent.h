#pragma once
// The actor's skinned, animated model: a clone of the model's node tree under the base node.
// Each model path is imported once per process; the importing component keeps the skeleton
// and clips and, every tick, poses every clone of the path (its own and other actors') with
// the first clip. All clones of a path share one list of bone matrices.

#include "actors/BaseSceneNodeComponent.h"

#include <string>
#include <vector>

class SkinnedData;

class AnimationComponent : public BaseSceneNodeComponent {
public:
    static constexpr const char* sk_Name = "AnimationComponent";

    // Gives up this component's use of its model path; the last user takes the path's
    // cached tree, clones list and bone matrices with it.
    ~AnimationComponent() override;
    const std::string& GetName() const override;

    const std::shared_ptr<SceneNode>& GetModelRoot() const { return modelRoot; }
    const std::string& GetMeshPath() const { return meshPath; }
    const std::string& GetMeshDirectory() const { return meshDirectory; }
    bool IsInstanced() const { return instanced; }

    // The skeleton and clips; set by the skinned importer in the component that ran the
    // import, empty in the components that found the model in the cache.
    void SetSkinnedData(std::shared_ptr<SkinnedData> data) { skinnedData = std::move(data); }
    const std::shared_ptr<SkinnedData>& GetSkinnedData() const { return skinnedData; }

    // Number of components using the path, and whether its tree is cached (tests, menus).
    static uint32_t GetModelUsers(const std::string& path);
    static std::shared_ptr<SceneNode> GetCachedModel(const std::string& path);
    // The cached model paths, and dropping one so that the next component imports it again.
    static std::vector<std::string> GetCachedModelPaths();
    static void ForgetCachedModel(const std::string& path);

protected:
    // IsInstanced, IsInvYNormalTexture and Mesh; false for an empty path or a model that
    // cannot be loaded (with a message on stderr naming the file).
    bool InitNode(pugi::xml_node element) override;
    void AttachNode() override;
    // Poses every clone of the path at the tick's time in the first clip (only in the
    // component holding the skinned data), then marks the model root MeshChanged in a tick
    // that moved it.
    void UpdateNode(const GameTimerDelta& timing) override;

private:
    std::shared_ptr<SceneNode> modelRoot;
    std::string meshPath;
    std::string meshDirectory;
    bool instanced = false;
    std::shared_ptr<SkinnedData> skinnedData;
    // The cache key this component counts as a user of; empty when none.
    std::string usedKey;
};
