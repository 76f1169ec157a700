/*
 * Groups mesh nodes by name and mirrors each group into a GPU buffer for instanced drawing.
 * Members and records are parallel arrays: entry i of one belongs to entry i of the other, and
 * adding, removing and refreshing all keep it so. Each of these ends in RebuildInstanceBuffer,
 * which replaces the buffer and its view as a whole. A later move of a node reaches its record
 * only through RefreshAll or RefreshGroup.
 */
#include "scene/MeshManager.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/ShaderResourceView.h"
#include "d3d12/StructuredBuffer.h"

#include <algorithm>

using namespace DirectX;

InstanceRecord MakeInstanceRecord(const SceneNode& node)
{
    const XMMATRIX toRoot = XMLoadFloat4x4(&node.GetToRoot());
    InstanceRecord record;
    XMStoreFloat4x4(&record.world, XMMatrixTranspose(toRoot));
    // The determinant is not asked for, so ToRoot has to be invertible: a scale of zero on an axis
    // has no usable inverse and is not reported here.
    XMStoreFloat4x4(&record.inverseWorld, XMMatrixInverse(nullptr, toRoot));
    XMStoreFloat4x4(&record.third, XMMatrixIdentity());
    return record;
}

template <class NodeType>
void InstanceRegistry<NodeType>::AddNode(const std::shared_ptr<SceneNode>& node)
{
    if (!node)
        return;
    if (auto member = std::dynamic_pointer_cast<NodeType>(node)) {
        const std::string& name = member->GetName();
        Group& group = groups[name];
        // Scene::RegisterNode can offer the same node more than once, and a second entry would
        // draw it twice.
        if (std::find(group.begin(), group.end(), member) == group.end()) {
            group.push_back(member);
            records[name].push_back(MakeInstanceRecord(*member));
            // Every new member uploads the whole group again: adding three nodes of one name one
            // by one uploads 1, then 2, then 3 records.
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
    if (auto member = std::dynamic_pointer_cast<NodeType>(node)) {
        // The current name selects the group, so a node has to be removed under the name it was
        // added with.
        const std::string& name = member->GetName();
        Group& group = groups[name];
        auto found = std::find(group.begin(), group.end(), member);
        if (found != group.end()) {
            // The position is taken before either erase, since erasing from the group invalidates
            // the iterator. The same position then serves both arrays.
            const auto k = found - group.begin();
            std::vector<InstanceRecord>& groupRecords = records[name];
            if (k < static_cast<std::ptrdiff_t>(groupRecords.size()))
                groupRecords.erase(groupRecords.begin() + k);
            group.erase(found);
            // When the last member leaves, the group's entry stays in the map: HasGroup remains
            // true, but buffer and view are empty.
            RebuildInstanceBuffer(name);
        }
    }
    for (const auto& child : node->GetChildren())
        RemoveNode(child);
}

template <class NodeType>
void InstanceRegistry<NodeType>::RebuildInstanceBuffer(const std::string& name)
{
    const std::vector<InstanceRecord>& groupRecords = records[name];
    std::shared_ptr<StructuredBuffer>& buffer = buffers[name];
    std::shared_ptr<ShaderResourceView>& view = views[name];
    // The old buffer stays alive in the command lists that still draw with it.
    buffer.reset();
    // The view goes together with its buffer, so the early returns below leave both empty and not
    // one without the other.
    view.reset();
    if (groupRecords.empty()) {
        // Nothing to draw: the framework refuses empty buffers, and last frame's visible
        // indices would point past the group.
        visibleLists[name].clear();
        return;
    }
    if (!device)
        return;

    CommandQueue& copyQueue = device->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    std::shared_ptr<CommandList> commandList = copyQueue.GetCommandList();
    buffer = commandList->CopyStructuredBuffer(groupRecords.size(), groupRecords.data());
    // The effects bind the view from the next draw on, so the copy must be done by then.
    copyQueue.WaitForFenceValue(copyQueue.ExecuteCommandList(commandList));

    D3D12_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    // A structured buffer view has no format of its own; the stride describes the elements. A
    // group of three gives 3 elements of 192 bytes, 576 bytes in all.
    viewDesc.Format = DXGI_FORMAT_UNKNOWN;
    viewDesc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    viewDesc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    viewDesc.Buffer.FirstElement = 0;
    viewDesc.Buffer.NumElements = static_cast<UINT>(groupRecords.size());
    viewDesc.Buffer.StructureByteStride = sizeof(InstanceRecord);
    viewDesc.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_NONE;
    view = device->CreateShaderResourceView(buffer, &viewDesc);
}

template <class NodeType>
void InstanceRegistry<NodeType>::RefreshRecords(const std::string& name)
{
    const Group& group = groups[name];
    std::vector<InstanceRecord>& groupRecords = records[name];
    // Matches the record count to the members before every entry is rewritten, which restores the
    // parallel order whatever was there before.
    groupRecords.resize(group.size());
    for (size_t i = 0; i < group.size(); ++i)
        groupRecords[i] = MakeInstanceRecord(*group[i]);
    RebuildInstanceBuffer(name);
}

// The member templates are defined in this source file, so other files can link only against the
// kinds instantiated here. A registry for another node type needs its own line.
template class InstanceRegistry<MeshNode>;
template class InstanceRegistry<AnimatedMeshNode>;

void MeshManager::RefreshAll()
{
    // RefreshRecords looks the name up with operator[], which is harmless during this loop because
    // the key exists and nothing is inserted into groups.
    for (const auto& [name, group] : groups)
        RefreshRecords(name);
}

void SkinnedMeshManager::RefreshGroup(const std::string& name)
{
    // Without this check, operator[] in RefreshRecords would create an empty group for an unknown
    // name, and HasGroup would report it from then on.
    if (HasGroup(name))
        RefreshRecords(name);
}
