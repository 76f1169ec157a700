#pragma once
// The base of every scene-graph node: its place in the tree, the four transforms, the dirty
// bits and the bounding volumes that are kept current at every structural change.

#include <DirectXCollision.h>
#include <DirectXMath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IVisitor;

// Pending changes of a node, acted on by the kinds' OnUpdate and cleared by OnUpdate/Accept.
enum DirtyFlags : uint32_t {
    DirtyFlags_LightChanged = 1u << 0,
    DirtyFlags_MeshChanged = 1u << 1,
    DirtyFlags_TransformChanged = 1u << 2,
    DirtyFlags_CameraChanged = 1u << 3,
    DirtyFlags_All = 0xF,
};

struct SceneNodeProps {
    SceneNodeProps(std::string nodeName, int32_t groupId);

    std::string name;
    DirectX::XMFLOAT4X4 ToParent;
    DirectX::XMFLOAT4X4 FromParent;
    DirectX::XMFLOAT4X4 ToRoot;
    DirectX::XMFLOAT4X4 FromRoot; // the view matrix of a camera
    uint32_t DirtyFlags = DirtyFlags_All;
    int32_t Generation = 0;
    int32_t Group = 0;
    DirectX::BoundingBox AABB;
    DirectX::BoundingSphere Sphere;
    DirectX::BoundingBox AABBCumulative;
    DirectX::BoundingSphere SphereCumulative;
    DirectX::BoundingBox AABBMerged;
    DirectX::BoundingSphere SphereMerged;
};

class SceneNode : public std::enable_shared_from_this<SceneNode> {
public:
    using Children = std::vector<std::shared_ptr<SceneNode>>;

    explicit SceneNode(std::string name);
    SceneNode(std::string name, int32_t group);
    // A null matrix gives identity.
    SceneNode(std::string name, const DirectX::XMFLOAT4X4* toParent);
    SceneNode(std::string name, DirectX::FXMMATRIX toParent);

    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;
    virtual ~SceneNode();

    // Visits this node, clears its dirty bits, then visits the children (pre-order).
    // Throws std::bad_weak_ptr when the node is not owned by a shared pointer.
    virtual void Accept(IVisitor& visitor);
    virtual int32_t OnRestore();
    // Refreshes transforms and bounds when TransformChanged is set, recurses, clears the bits.
    virtual int32_t OnUpdate();
    virtual int32_t OnRelease();
    // False for null, a child already attached here, or a node that would close a cycle
    // (this node itself or a node whose subtree holds this node).
    virtual bool AddChild(std::shared_ptr<SceneNode> child);
    // Searches the direct children only.
    virtual bool RemoveChild(std::shared_ptr<SceneNode> child);
    virtual const Children& GetChildren() const { return children; }

    // Null pointers give identity for toParent and the inverse of toParent for fromParent.
    void SetTransform(const DirectX::XMFLOAT4X4* toParent, const DirectX::XMFLOAT4X4* fromParent);
    // Moves this node under newParent (null detaches it and makes it its own root). A move that
    // would put the node under itself or one of its descendants changes nothing.
    void SetParent(std::shared_ptr<SceneNode> newParent);
    std::shared_ptr<SceneNode> GetParent() const { return parent.lock(); }

    // Recomputes ToRoot, FromRoot and the cumulative bounds here and below, and the merged
    // bounds of this node from its own and its direct children's cumulative boxes.
    void UpdateTransforms();
    // Recomputes this node's merged bounds and grows every ancestor's to cover them.
    void UpdateMergedBounds();

    // True when `node` is this node or lies anywhere in its subtree.
    bool Contains(const SceneNode* node) const;

    const std::string& GetName() const { return props.name; }
    void SetName(std::string name) { props.name = std::move(name); }
    const DirectX::XMFLOAT4X4& GetToParent() const { return props.ToParent; }
    const DirectX::XMFLOAT4X4& GetFromParent() const { return props.FromParent; }
    const DirectX::XMFLOAT4X4& GetToRoot() const { return props.ToRoot; }
    const DirectX::XMFLOAT4X4& GetFromRoot() const { return props.FromRoot; }
    uint32_t GetDirtyFlags() const { return props.DirtyFlags; }
    void AddDirtyFlags(uint32_t flags) { props.DirtyFlags |= flags; }
    int32_t GetGeneration() const { return props.Generation; }
    int32_t GetGroup() const { return props.Group; }
    const DirectX::BoundingBox& GetAABB() const { return props.AABB; }
    const DirectX::BoundingSphere& GetSphere() const { return props.Sphere; }
    const DirectX::BoundingBox& GetAABBCumulative() const { return props.AABBCumulative; }
    const DirectX::BoundingSphere& GetSphereCumulative() const { return props.SphereCumulative; }
    const DirectX::BoundingBox& GetAABBMerged() const { return props.AABBMerged; }
    const DirectX::BoundingSphere& GetSphereMerged() const { return props.SphereMerged; }
    const SceneNodeProps& GetProps() const { return props; }

protected:
    // The merged bounds from this node's cumulative box and its direct children's.
    void MergeChildBounds();

    // Appends a child without setting its parent or recomputing anything (group nodes).
    void AppendChildDirect(std::shared_ptr<SceneNode> child) { children.push_back(std::move(child)); }
    // Sets the local box, derives the local sphere and the cumulative volumes from ToRoot.
    void SetLocalBounds(const DirectX::BoundingBox& box);

    Children children;
    std::weak_ptr<SceneNode> parent;
    SceneNodeProps props;
};
