#pragma once
// Registries of the instanced mesh nodes: nodes sharing a name form a group that is drawn
// with one instanced draw. Each group keeps its nodes, one instance record per node (parallel
// to the nodes), the records on the GPU as a structured buffer with its shader-resource view,
// and the list of members that survived this frame's cull. MeshManager holds MeshNodes,
// SkinnedMeshManager AnimatedMeshNodes.

#include "scene/MeshNode.h"

#include <DirectXMath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Device;
class StructuredBuffer;
class ShaderResourceView;

// What the instanced shaders read per instance (192 bytes, matrices stored row by row).
struct InstanceRecord {
    DirectX::XMFLOAT4X4 world;        // transpose of the node's ToRoot
    DirectX::XMFLOAT4X4 inverseWorld; // inverse of the node's ToRoot
    DirectX::XMFLOAT4X4 third;        // identity
};
static_assert(sizeof(InstanceRecord) == 192);

struct VisibleInstance {
    uint32_t index = 0; // of the node within its group
    uint32_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(VisibleInstance) == 16);

InstanceRecord MakeInstanceRecord(const SceneNode& node);

template <class NodeType>
class InstanceRegistry {
public:
    using Group = std::vector<std::shared_ptr<NodeType>>;

    virtual ~InstanceRegistry() = default;

    // The device whose copy queue uploads the instance buffers. Without one (a scene with no
    // renderer) the records are kept and no buffer or view is made.
    void SetDevice(std::shared_ptr<Device> gpuDevice) { device = std::move(gpuDevice); }
    const std::shared_ptr<Device>& GetDevice() const { return device; }

    // Registers every node of the kind in the subtree (pre-order), whatever its Instanced flag.
    void AddNode(const std::shared_ptr<SceneNode>& node);
    // Unregisters every node of the kind in the subtree; later members move down.
    void RemoveNode(const std::shared_ptr<SceneNode>& node);
    bool HasGroup(const std::string& name) const { return groups.count(name) != 0; }
    // Uploads the group's records into a new structured buffer through the copy queue, waits
    // for the copy, and makes the view the instanced effects bind. An empty group gets no
    // buffer and an empty view: it draws nothing.
    void RebuildInstanceBuffer(const std::string& name);

    const std::unordered_map<std::string, Group>& GetGroups() const { return groups; }
    const std::vector<InstanceRecord>& GetRecords(const std::string& name) { return records[name]; }
    // Filled by the rendering pass each frame.
    std::vector<VisibleInstance>& GetVisibleList(const std::string& name) { return visibleLists[name]; }
    // Empty for an empty group or without a device.
    const std::shared_ptr<StructuredBuffer>& GetInstanceBuffer(const std::string& name) { return buffers[name]; }
    const std::shared_ptr<ShaderResourceView>& GetInstanceView(const std::string& name) { return views[name]; }

protected:
    // Recomputes the group's records from the nodes' current ToRoot and rebuilds its buffer.
    void RefreshRecords(const std::string& name);

    std::unordered_map<std::string, Group> groups;
    std::unordered_map<std::string, std::vector<InstanceRecord>> records;
    std::unordered_map<std::string, std::vector<VisibleInstance>> visibleLists;
    std::unordered_map<std::string, std::shared_ptr<StructuredBuffer>> buffers;
    std::unordered_map<std::string, std::shared_ptr<ShaderResourceView>> views;
    std::shared_ptr<Device> device;
};

class MeshManager : public InstanceRegistry<MeshNode> {
public:
    // Recomputes every group's records.
    void RefreshAll();
};

class SkinnedMeshManager : public InstanceRegistry<AnimatedMeshNode> {
public:
    // Recomputes one group's records; nothing for an unknown name.
    void RefreshGroup(const std::string& name);
};
