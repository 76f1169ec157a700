#pragma once
// The actor's static model: a clone of the model's node tree under the base node. Each model
// path is imported once per process; later components of the path clone the cached tree and
// share its meshes. The cached tree goes with the last component using it.

#include "actors/BaseSceneNodeComponent.h"

#include <string>
#include <vector>

class MeshComponent : public BaseSceneNodeComponent {
public:
    static constexpr const char* sk_Name = "MeshComponent";

    // Gives up this component's use of its model path.
    ~MeshComponent() override;
    const std::string& GetName() const override;

    const std::shared_ptr<SceneNode>& GetModelRoot() const { return modelRoot; }
    const std::string& GetMeshPath() const { return meshPath; }
    const std::string& GetMeshDirectory() const { return meshDirectory; }
    bool IsInstanced() const { return instanced; }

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
    // Marks the model root MeshChanged in a tick that moved it.
    void UpdateNode(const GameTimerDelta& timing) override;

private:
    std::shared_ptr<SceneNode> modelRoot;
    std::string meshPath;
    std::string meshDirectory;
    bool instanced = false;
    // The cache key this component counts as a user of; empty when none.
    std::string usedKey;
};
