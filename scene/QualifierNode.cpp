/*
 * Routes children to one group node per Group id, creating a group when its first child arrives.
 * GroupIndex stores positions in children, so the order of the group nodes must not change.
 */
#include "scene/QualifierNode.h"

QualifierNode::QualifierNode(std::string name)
    : SceneNode(std::move(name))
{
    CreateGroupNode(0);
}

std::shared_ptr<SceneNode> QualifierNode::CreateGroupNode(uint32_t groupId)
{
    // Read before the append, so the size is the new group's position: the constructor's group 0
    // gets 0, the next group 1.
    GroupIndex[groupId] = static_cast<uint32_t>(children.size());
    auto group = std::make_shared<SceneNode>("GroupID" + std::to_string(groupId), static_cast<int32_t>(groupId));
    AppendChildDirect(group);
    return group;
}

bool QualifierNode::AddChild(std::shared_ptr<SceneNode> child)
{
    if (!child)
        return false;
    const auto groupId = static_cast<uint32_t>(child->GetGroup());
    auto found = GroupIndex.find(groupId);
    std::shared_ptr<SceneNode> group = found == GroupIndex.end() ? CreateGroupNode(groupId) : children[found->second];
    return group->AddChild(std::move(child));
}

bool QualifierNode::RemoveChild(std::shared_ptr<SceneNode> child)
{
    bool removed = false;
    // RemoveChild stands before the || so that every group is asked, even after one has succeeded.
    for (const auto& group : children)
        removed = group->RemoveChild(child) || removed;
    return removed;
}

std::shared_ptr<SceneNode> QualifierNode::GetGroupNode(uint32_t groupId) const
{
    auto found = GroupIndex.find(groupId);
    if (found == GroupIndex.end())
        return {};
    return children[found->second];
}
