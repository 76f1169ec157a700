#pragma once
// The scene's root: sorts every attached node under a group node of the node's Group id.
// Group nodes are created on first use and are not given a parent reference, so each is the
// root of its own transform hierarchy.

#include "scene/SceneNode.h"

#include <unordered_map>

class QualifierNode : public SceneNode {
public:
    // Creates the group-0 node "GroupID0".
    explicit QualifierNode(std::string name);

    // Attaches the child under the group node of its Group (creating "GroupID<g>" first).
    bool AddChild(std::shared_ptr<SceneNode> child) override;
    // True when one of the group nodes had the node as a direct child.
    bool RemoveChild(std::shared_ptr<SceneNode> child) override;
    // Empty for a group id without a node.
    std::shared_ptr<SceneNode> GetGroupNode(uint32_t groupId) const;

private:
    std::shared_ptr<SceneNode> CreateGroupNode(uint32_t groupId);

    std::unordered_map<uint32_t, uint32_t> GroupIndex;
};
