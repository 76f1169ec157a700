/*
 * Keeps a tree of nodes consistent by recomputing at once: a change of transform or parent runs
 * UpdateTransforms, which walks down from the changed node, then UpdateMergedBounds, which walks
 * up to the root. The downward walk needs the parent's ToRoot to be current, and the upward walk
 * needs the cumulative boxes written on the way down, so the order matters. Children are held by
 * shared pointers and the parent by a weak one, so ownership runs downward only.
 */
#include "scene/SceneNode.h"

#include "scene/IVisitor.h"

#include <algorithm>

using namespace DirectX;

namespace {
XMFLOAT4X4 Identity()
{
    XMFLOAT4X4 identity;
    XMStoreFloat4x4(&identity, XMMatrixIdentity());
    return identity;
}

BoundingBox DefaultLocalBox()
{
    return BoundingBox(XMFLOAT3(0.0f, 0.0f, 0.0f), XMFLOAT3(0.1f, 0.1f, 0.1f));
}

BoundingSphere SphereFrom(const BoundingBox& box)
{
    BoundingSphere sphere;
    BoundingSphere::CreateFromBoundingBox(sphere, box);
    return sphere;
}
} // namespace

// Members are initialised in declaration order, so AABB is ready when Sphere is derived from it.
// The default half-sizes of 0.1 give a sphere radius of about 0.17.
SceneNodeProps::SceneNodeProps(std::string nodeName, int32_t groupId)
    : name(std::move(nodeName))
    , ToParent(Identity())
    , FromParent(Identity())
    , ToRoot(Identity())
    , FromRoot(Identity())
    , Group(groupId)
    , AABB(DefaultLocalBox())
    , Sphere(SphereFrom(AABB))
    , AABBCumulative(AABB)
    , SphereCumulative(Sphere)
    , AABBMerged(XMFLOAT3(0.0f, 0.0f, 0.0f), XMFLOAT3(1.0f, 1.0f, 1.0f))
    , SphereMerged(XMFLOAT3(0.0f, 0.0f, 0.0f), 1.0f)
{}

SceneNode::SceneNode(std::string name)
    : props(std::move(name), 0)
{
    UpdateTransforms();
    UpdateMergedBounds();
}

SceneNode::SceneNode(std::string name, int32_t group)
    : props(std::move(name), group)
{
    UpdateTransforms();
    UpdateMergedBounds();
}

SceneNode::SceneNode(std::string name, const XMFLOAT4X4* toParent)
    : props(std::move(name), 0)
{
    SetTransform(toParent, nullptr);
}

SceneNode::SceneNode(std::string name, FXMMATRIX toParent)
    : props(std::move(name), 0)
{
    XMStoreFloat4x4(&props.ToParent, toParent);
    XMStoreFloat4x4(&props.FromParent, XMMatrixInverse(nullptr, toParent));
    UpdateTransforms();
    UpdateMergedBounds();
}

SceneNode::~SceneNode() = default;

void SceneNode::Accept(IVisitor& visitor)
{
    visitor.Visit(shared_from_this());
    // Cleared after the visit, so the visitor can still read what changed. Children keep their
    // bits until their own turn.
    props.DirtyFlags = 0;
    for (const auto& child : children)
        child->Accept(visitor);
}

int32_t SceneNode::OnRestore()
{
    for (const auto& child : children)
        child->OnRestore();
    return 0;
}

int32_t SceneNode::OnUpdate()
{
    // UpdateTransforms already covers the whole subtree, so this one bit is enough to bring the
    // descendants' matrices up to date.
    if (props.DirtyFlags & DirtyFlags_TransformChanged) {
        UpdateTransforms();
        UpdateMergedBounds();
    }
    for (const auto& child : children)
        child->OnUpdate();
    props.DirtyFlags = 0;
    return 0;
}

int32_t SceneNode::OnRelease()
{
    for (const auto& child : children)
        child->OnRelease();
    return 0;
}

bool SceneNode::Contains(const SceneNode* node) const
{
    if (node == this)
        return true;
    return std::any_of(children.begin(), children.end(),
                       [node](const std::shared_ptr<SceneNode>& child) { return child->Contains(node); });
}

bool SceneNode::AddChild(std::shared_ptr<SceneNode> child)
{
    if (!child || std::find(children.begin(), children.end(), child) != children.end())
        return false;
    // A node holding this one in its subtree would make the transform walk recurse forever.
    if (child->Contains(this))
        return false;

    std::shared_ptr<SceneNode> self = shared_from_this();
    // The parent link comes first because UpdateTransforms reads the parent's ToRoot through it.
    // push_back then empties `child`, and the merge has to follow so that the new box counts.
    child->parent = self;
    child->UpdateTransforms();
    children.push_back(std::move(child));
    UpdateMergedBounds();
    return true;
}

bool SceneNode::RemoveChild(std::shared_ptr<SceneNode> child)
{
    if (!child)
        return false;
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return false;

    // Without a parent, UpdateTransforms makes the child its own root, with ToRoot equal to
    // ToParent. `child` is a by-value pointer, so the node outlives the erase.
    child->parent.reset();
    child->UpdateTransforms();
    children.erase(found);
    UpdateMergedBounds();
    return true;
}

void SceneNode::SetTransform(const XMFLOAT4X4* toParent, const XMFLOAT4X4* fromParent)
{
    props.ToParent = toParent ? *toParent : Identity();
    if (fromParent)
        props.FromParent = *fromParent;
    else
        XMStoreFloat4x4(&props.FromParent, XMMatrixInverse(nullptr, XMLoadFloat4x4(&props.ToParent)));
    UpdateTransforms();
    UpdateMergedBounds();
}

void SceneNode::SetParent(std::shared_ptr<SceneNode> newParent)
{
    std::shared_ptr<SceneNode> self = shared_from_this();
    // Tested before anything is detached, so a refused move leaves the old parent in place.
    if (newParent && Contains(newParent.get()))
        return;

    if (std::shared_ptr<SceneNode> oldParent = parent.lock()) {
        // Naming the current parent again moves the node to the end of the list: a, b, c becomes
        // b, c, a when a is moved.
        oldParent->RemoveChild(self);
        parent.reset();
    }
    if (newParent)
        newParent->AddChild(self);
    else
        parent.reset();
    UpdateTransforms();
    UpdateMergedBounds();
}

void SceneNode::UpdateTransforms()
{
    const std::shared_ptr<SceneNode> parentNode = parent.lock();
    if (parentNode) {
        // Vectors are rows, so the local matrix stands on the left. A node at x = 2 under a parent
        // at x = 10 gets ToRoot x = 12 and FromRoot x = -12.
        const XMMATRIX toRoot =
            XMMatrixMultiply(XMLoadFloat4x4(&props.ToParent), XMLoadFloat4x4(&parentNode->props.ToRoot));
        XMStoreFloat4x4(&props.ToRoot, toRoot);
        XMStoreFloat4x4(&props.FromRoot, XMMatrixInverse(nullptr, toRoot));
    } else {
        props.ToRoot = props.ToParent;
        props.FromRoot = props.FromParent;
    }

    // Always refitted from the local box, so repeated updates do not inflate it. The result is
    // axis-aligned: a cube of half-size 1 turned 45° about y gets about 1.41 in x and z.
    props.AABB.Transform(props.AABBCumulative, XMLoadFloat4x4(&props.ToRoot));
    BoundingSphere::CreateFromBoundingBox(props.SphereCumulative, props.AABBCumulative);
    ++props.Generation;

    // Children run after ToRoot is stored, since they read it, and before the merge, which reads
    // their cumulative boxes.
    for (const auto& child : children)
        child->UpdateTransforms();
    MergeChildBounds();
}

// The merged bounds: this node's cumulative box grown by each child's.
void SceneNode::MergeChildBounds()
{
    BoundingBox box = props.AABBCumulative;
    // The cumulative boxes are all in root space, so they can be joined without another transform.
    for (const auto& child : children)
        BoundingBox::CreateMerged(box, box, child->props.AABBCumulative);
    props.AABBMerged = box;
    BoundingSphere::CreateFromBoundingBox(props.SphereMerged, box);
}

void SceneNode::UpdateMergedBounds()
{
    // A SetTransform call raises this node's Generation by 2, once in each update method, and a
    // descendant's by 1. Compare it for difference, not for an amount.
    ++props.Generation;
    MergeChildBounds();

    BoundingBox box = props.AABBMerged;
    // Each ancestor's enlarged box is carried to the next one up. A box spanning x 4 to 6 under a
    // parent spanning -1 to 1 makes the parent -1 to 6, and that span goes on to the grandparent.
    for (std::shared_ptr<SceneNode> ancestor = parent.lock(); ancestor; ancestor = ancestor->parent.lock()) {
        BoundingBox::CreateMerged(ancestor->props.AABBMerged, ancestor->props.AABBMerged, box);
        box = ancestor->props.AABBMerged;
        BoundingSphere::CreateFromBoundingBox(ancestor->props.SphereMerged, box);
    }
}

void SceneNode::SetLocalBounds(const BoundingBox& box)
{
    props.AABB = box;
    BoundingSphere::CreateFromBoundingBox(props.Sphere, box);
    // Uses the ToRoot already stored. The merged volumes are left alone here; UpdateMergedBounds
    // is what rebuilds them.
    props.AABB.Transform(props.AABBCumulative, XMLoadFloat4x4(&props.ToRoot));
    BoundingSphere::CreateFromBoundingBox(props.SphereCumulative, props.AABBCumulative);
}
