#include "scene/MeshManager.h"

#include <algorithm>

using namespace DirectX;

InstanceRecord MakeInstanceRecord(const SceneNode& node)
{
    const XMMATRIX toRoot = XMLoadFloat4x4(&node.GetToRoot());
    InstanceRecord record;
    XMStoreFloat4x4(&record.world, XMMatrixTranspose(toRoot));
    XMStoreFloat4x4(&record.inverseWorld, XMMatrixInverse(nullptr, toRoot));
    XMStoreFloat4x4(&record.third, XMMatrixIdentity());
    return record;
}

template <class NodeType>
void InstanceRegistry<NodeType>::AddNode(const std::shared_ptr<SceneNode>& node)
{
    if (!node)
        return;
    if (auto member = std::dynamic_pointer_cast<NodeType>(node))
    {
        const std::string& name = member->GetName();
        Group& group = groups[name];
        if (std::find(group.begin(), group.end(), member) == group.end())
        {
            group.push_back(member);
            records[name].push_back(MakeInstanceRecord(*member));
            RebuildInstanceBuffer(name);
        }
    }
    for (const auto& child : node->GetChildren())
        AddNode(child);
}

template <class NodeType>
void InstanceRegistry<NodeType>::RemoveNode(const std::shared_ptr<SceneNode>& node)
{
    if (!node)
        return;
    if (auto member = std::dynamic_pointer_cast<NodeType>(node))
    {
        const std::string& name = member->GetName();
        Group& group = groups[name];
        auto found = std::find(group.begin(), group.end(), member);
        if (found != group.end())
        {
            const auto k = found - group.begin();
            std::vector<InstanceRecord>& groupRecords = records[name];
            if (k < static_cast<std::ptrdiff_t>(groupRecords.size()))
                groupRecords.erase(groupRecords.begin() + k);
            group.erase(found);
            RebuildInstanceBuffer(name);
        }
    }
    for (const auto& child : node->GetChildren())
        RemoveNode(child);
}

template <class NodeType>
void InstanceRegistry<NodeType>::RebuildInstanceBuffer(const std::string& name)
{
    ++revisions[name];
}

template <class NodeType>
uint64_t InstanceRegistry<NodeType>::GetRevision(const std::string& name) const
{
    auto found = revisions.find(name);
    return found == revisions.end() ? 0 : found->second;
}

template <class NodeType>
void InstanceRegistry<NodeType>::SetInstanceBuffer(const std::string& name, std::shared_ptr<StructuredBuffer> buffer,
                                                   std::shared_ptr<ShaderResourceView> view)
{
    buffers[name] = std::move(buffer);
    views[name] = std::move(view);
}

template <class NodeType>
void InstanceRegistry<NodeType>::RefreshRecords(const std::string& name)
{
    const Group& group = groups[name];
    std::vector<InstanceRecord>& groupRecords = records[name];
    groupRecords.resize(group.size());
    for (size_t i = 0; i < group.size(); ++i)
        groupRecords[i] = MakeInstanceRecord(*group[i]);
    RebuildInstanceBuffer(name);
}

template class InstanceRegistry<MeshNode>;
template class InstanceRegistry<AnimatedMeshNode>;

void MeshManager::RefreshAll()
{
    for (const auto& [name, group] : groups)
        RefreshRecords(name);
}

void SkinnedMeshManager::RefreshGroup(const std::string& name)
{
    if (HasGroup(name))
        RefreshRecords(name);
}
