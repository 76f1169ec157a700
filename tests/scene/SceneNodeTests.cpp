// The node base: parent/child rules, transforms, bounds, dirty bits and generations.

#include "tests/scene/SceneTestSupport.h"

#include "scene/IVisitor.h"
#include "scene/SceneNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace DirectX;
using namespace scenetest;

namespace {

// The matrix is taken by value, so its address stays good for the whole constructor call. The node
// is made by make_shared because attaching children and accepting visitors need an owning shared
// pointer.
std::shared_ptr<SceneNode> Node(const std::string& name, XMFLOAT4X4 toParent = Store(XMMatrixIdentity()))
{
    return std::make_shared<SceneNode>(name, &toParent);
}

// Boxes here are in root space and given as centre and half-extents. The test follows how a merged
// box grows up the chain on attaching, and how far a removal is allowed to shrink it.
TEST(SceneNodeTest, ChildOfTranslatedParentAndRemovalShrinkOnlyTheParent)
{
    auto grandparent = Node("grandparent");
    auto parent = Node("parent", Translation(10, 0, 0));
    ASSERT_TRUE(grandparent->AddChild(parent));

    auto child = Node("child");
    ASSERT_TRUE(parent->AddChild(child));
    // A plain node has a default box with half-extent 0.1 around its own origin. The parent's move
    // of 10 on x carries the child's box to (10, 0, 0).
    EXPECT_TRUE(BoxNear(child->GetAABBCumulative(), {10, 0, 0}, {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(BoxNear(parent->GetAABBMerged(), {10, 0, 0}, {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(MatrixNear(child->GetToRoot(), Translation(10, 0, 0)));
    EXPECT_TRUE(MatrixNear(child->GetFromRoot(), Translation(-10, 0, 0)));

    // A second child further out grows the parent and, through it, the grandparent.
    auto outlier = Node("outlier", Translation(0, 5, 0));
    ASSERT_TRUE(parent->AddChild(outlier));
    EXPECT_TRUE(BoxNear(outlier->GetAABBCumulative(), {10, 5, 0}, {0.1f, 0.1f, 0.1f}));
    // On y the two boxes span -0.1 to 5.1 together, which gives centre 2.5 and half-extent 2.6.
    EXPECT_TRUE(BoxNear(parent->GetAABBMerged(), {10, 2.5f, 0}, {0.1f, 2.6f, 0.1f}));
    // The grandparent adds its own box at the origin, so x spans -0.1 to 10.1: centre 5,
    // half-extent 5.1.
    EXPECT_TRUE(BoxNear(grandparent->GetAABBMerged(), {5, 2.5f, 0}, {5.1f, 2.6f, 0.1f}));
    // The merged sphere reaches the corners of the merged box, so its radius is the length of the
    // half-extents (0.1, 2.6, 0.1), about 2.604.
    EXPECT_NEAR(parent->GetSphereMerged().Radius, std::sqrt(0.1f * 0.1f * 2 + 2.6f * 2.6f), 1e-5f);

    // Removal recomputes the parent's own merged box; the grandparent's only ever grows.
    ASSERT_TRUE(parent->RemoveChild(outlier));
    EXPECT_TRUE(BoxNear(parent->GetAABBMerged(), {10, 0, 0}, {0.1f, 0.1f, 0.1f}));
    // The outlier is gone, yet this box still covers it. An ancestor's merged box may be larger
    // than its contents need, so do not rely on it being tight.
    EXPECT_TRUE(BoxNear(grandparent->GetAABBMerged(), {5, 2.5f, 0}, {5.1f, 2.6f, 0.1f}));
    EXPECT_FALSE(outlier->GetParent());
    // Once removed, a node is its own root, so the parent's 10 on x must no longer be part of its
    // root matrices.
    EXPECT_TRUE(MatrixNear(outlier->GetToRoot(), outlier->GetToParent()));
    EXPECT_TRUE(MatrixNear(outlier->GetFromRoot(), outlier->GetFromParent()));
}

// A node's ToRoot is its own transform followed by its parent's (row vectors: ToParent *
// parent ToRoot). With a parent that rotates and translates, the other order puts the
// child somewhere else.
TEST(SceneNodeTest, ChildTransformIsItsOwnThenItsParents)
{
    // With row vectors the product applies from left to right: first the turn, then the move.
    const XMMATRIX parentToRoot = XMMatrixRotationY(XM_PIDIV2) * XMMatrixTranslation(10, 0, 0);
    auto parent = Node("parent", Store(parentToRoot));
    auto child = Node("child", Translation(0, 0, 5));
    ASSERT_TRUE(parent->AddChild(child));

    // (0, 0, 5) turned a quarter about y is (5, 0, 0); then the parent's move adds 10 on x.
    XMFLOAT3 origin;
    // Sending the origin through ToRoot gives the child's position in root space. Multiplied the
    // other way round, the result would be (10, 0, 5) instead of (15, 0, 0).
    XMStoreFloat3(&origin, XMVector3TransformCoord(XMVectorZero(), XMLoadFloat4x4(&child->GetToRoot())));
    EXPECT_NEAR(origin.x, 15.0f, 1e-4f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-4f);
    EXPECT_TRUE(MatrixNear(child->GetToRoot(), Store(XMMatrixTranslation(0, 0, 5) * parentToRoot)));
    EXPECT_TRUE(
        MatrixNear(child->GetFromRoot(), Store(XMMatrixInverse(nullptr, XMMatrixTranslation(0, 0, 5) * parentToRoot))));
    EXPECT_TRUE(BoxNear(child->GetAABBCumulative(), {15, 0, 0}, {0.1f, 0.1f, 0.1f}));
}

// Both ways of linking nodes, AddChild and SetParent, must keep the tree a tree: one parent per
// node, no repeats and no cycles. A refused call leaves every link as it was.
TEST(SceneNodeTest, AttachRulesAndDetachment)
{
    auto grandparent = Node("grandparent");
    auto parent = Node("parent", Translation(1, 2, 3));
    auto child = Node("child");
    ASSERT_TRUE(grandparent->AddChild(parent));
    ASSERT_TRUE(parent->AddChild(child));

    EXPECT_FALSE(parent->AddChild(child)) << "the same child twice";
    EXPECT_EQ(parent->GetChildren().size(), 1u);
    EXPECT_FALSE(parent->AddChild(nullptr));
    // The child sits one level further down, below parent, so the grandparent does not find it and
    // the link stays.
    EXPECT_FALSE(grandparent->RemoveChild(child)) << "only direct children are searched";
    EXPECT_FALSE(grandparent->RemoveChild(nullptr));

    // Nodes that would close a cycle are refused and nothing moves.
    struct Case {
        // In each case newChild is to go below node, although it is that node itself or one of its
        // ancestors.
        const char* what;
        std::shared_ptr<SceneNode> node;
        std::shared_ptr<SceneNode> newChild;
    };
    const Case cycles[] = {
        {"itself", parent, parent},
        {"its parent", child, parent},
        {"its grandparent", child, grandparent},
    };
    for (const Case& c : cycles) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.node->AddChild(c.newChild));
        // The same link is tried from the other end. SetParent's refusal shows only in the
        // unchanged parents and child counts checked next.
        c.newChild->SetParent(c.node);
        EXPECT_EQ(parent->GetParent(), grandparent);
        EXPECT_EQ(child->GetParent(), parent);
        EXPECT_EQ(grandparent->GetChildren().size(), 1u);
        EXPECT_EQ(parent->GetChildren().size(), 1u);
    }

    // SetParent moves the node: the old parent lets go of it.
    child->SetParent(grandparent);
    EXPECT_TRUE(parent->GetChildren().empty());
    EXPECT_EQ(grandparent->GetChildren().size(), 2u);
    // Below the grandparent, which has no offset, the child loses the (1, 2, 3) it had from its
    // old parent. The move has to recompute the root matrix, not just relink the node.
    EXPECT_TRUE(MatrixNear(child->GetToRoot(), Store(XMMatrixIdentity())));

    // SetParent with null detaches and makes the node its own root.
    parent->SetParent(nullptr);
    EXPECT_FALSE(parent->GetParent());
    EXPECT_EQ(grandparent->GetChildren().size(), 1u);
    EXPECT_TRUE(MatrixNear(parent->GetToRoot(), Translation(1, 2, 3)));
}

// A null inverse is computed from the matrix, and a null matrix stands for identity. A given
// inverse is stored unchecked, so the caller answers for the pair matching.
TEST(SceneNodeTest, SetTransformFillsWhatIsMissing)
{
    const XMFLOAT4X4 m = Store(XMMatrixRotationY(0.5f) * XMMatrixTranslation(3, -1, 2));
    const XMFLOAT4X4 custom = Translation(7, 7, 7); // deliberately not the inverse: taken as given
    struct Case {
        const char* what;
        const XMFLOAT4X4* toParent;
        const XMFLOAT4X4* fromParent;
        XMFLOAT4X4 expectedTo;
        XMFLOAT4X4 expectedFrom;
    };
    const Case cases[] = {
        {"both null", nullptr, nullptr, Store(XMMatrixIdentity()), Store(XMMatrixIdentity())},
        {"matrix, null inverse", &m, nullptr, m, Store(XMMatrixInverse(nullptr, XMLoadFloat4x4(&m)))},
        {"both given", &m, &custom, m, custom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node starts with an offset of (4, 5, 6), so the case with two nulls passes only if
        // SetTransform really resets it to identity.
        auto node = Node("node", Translation(4, 5, 6));
        node->SetTransform(c.toParent, c.fromParent);
        EXPECT_TRUE(MatrixNear(node->GetToParent(), c.expectedTo));
        EXPECT_TRUE(MatrixNear(node->GetFromParent(), c.expectedFrom));
        EXPECT_TRUE(MatrixNear(node->GetToRoot(), c.expectedTo)) << "a root's ToRoot is its ToParent";
    }
}

// The generation lets a holder of a node notice that its transforms or bounds were computed again.
// Each of the two updates adds one to the node it ran on.
TEST(SceneNodeTest, GenerationCountsRecomputationsOfTheNodeItself)
{
    auto grandparent = Node("grandparent");
    auto parent = Node("parent");
    auto child = Node("child");
    EXPECT_EQ(child->GetGeneration(), 2) << "construction runs both updates once";
    ASSERT_TRUE(grandparent->AddChild(parent));

    // The steps run in order on the same three nodes: "attach" has to come first and "remove"
    // last, because the steps between them need the child in place. The three numbers are the
    // expected increases, not totals.
    struct Step {
        const char* what;
        std::function<void()> run;
        int child, parent, grandparent;
    };
    const Step steps[] = {
        {"attach", [&] { parent->AddChild(child); }, 1, 1, 0},
        {"UpdateTransforms on the parent", [&] { parent->UpdateTransforms(); }, 1, 1, 0},
        {"UpdateMergedBounds on the child", [&] { child->UpdateMergedBounds(); }, 1, 0, 0},
        {"SetTransform on the child", [&] { child->SetTransform(nullptr, nullptr); }, 2, 0, 0},
        {"remove", [&] { parent->RemoveChild(child); }, 1, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The counters are read anew for each step, so an expected number covers that step alone.
        // UpdateTransforms on the parent, for example, also raises the child by 1, while
        // SetTransform on the child raises only the child, by 2.
        const int before[3] = {child->GetGeneration(), parent->GetGeneration(), grandparent->GetGeneration()};
        step.run();
        EXPECT_EQ(child->GetGeneration() - before[0], step.child);
        EXPECT_EQ(parent->GetGeneration() - before[1], step.parent);
        EXPECT_EQ(grandparent->GetGeneration() - before[2], step.grandparent);
    }
}

// Records each node it meets with the dirty bits it had at that moment.
class RecordingVisitor : public IVisitor {
public:
    // Name and flags are copied during the visit, because Accept clears the flags afterwards and a
    // stored node would later show 0.
    void Visit(std::shared_ptr<SceneNode> node) override { seen.emplace_back(node->GetName(), node->GetDirtyFlags()); }
    std::vector<std::pair<std::string, uint32_t>> seen;
};

// Dirty bits tell a visitor what has changed since the last pass. Both Accept and OnUpdate end by
// clearing them, so a visitor has to act on the bits during its visit.
TEST(SceneNodeTest, DirtyBitsAreSeenByVisitorsAndClearedByAcceptAndUpdate)
{
    auto root = Node("root");
    auto a = Node("a");
    auto a1 = Node("a1");
    auto b = Node("b");
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(b);
    // A new node has all four low bits set, so the first visitor treats everything about it as
    // changed.
    EXPECT_EQ(root->GetDirtyFlags(), 15u);

    RecordingVisitor visitor;
    root->Accept(visitor);
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"root", 15u}, {"a", 15u}, {"a1", 15u}, {"b", 15u}};
    EXPECT_EQ(visitor.seen, expected) << "pre-order, flags seen before they are cleared";
    EXPECT_EQ(a1->GetDirtyFlags(), 0u);

    // OnUpdate recomputes only where TransformChanged is set, then clears every bit.
    a->AddDirtyFlags(DirtyFlags_TransformChanged | DirtyFlags_LightChanged);
    // b gets a bit other than TransformChanged, so its flags must be cleared without any
    // recomputation.
    b->AddDirtyFlags(DirtyFlags_MeshChanged);
    const int aBefore = a->GetGeneration();
    const int bBefore = b->GetGeneration();
    root->OnUpdate();
    // Two is one transform update plus one bounds update, the same pair that runs during
    // construction.
    EXPECT_EQ(a->GetGeneration() - aBefore, 2);
    EXPECT_EQ(b->GetGeneration(), bBefore);
    // The flags are joined with OR, so the result is 0 only if each of the three nodes is clear.
    EXPECT_EQ(a->GetDirtyFlags() | b->GetDirtyFlags() | root->GetDirtyFlags(), 0u);
}

TEST(SceneNodeTest, NodesNotOwnedBySharedPointersCannotBeVisitedOrAttachTo)
{
    // This node lives on the stack with no shared_ptr owning it, so asking it for a shared pointer
    // to itself throws std::bad_weak_ptr.
    SceneNode loose("loose");
    RecordingVisitor visitor;
    EXPECT_THROW(loose.Accept(visitor), std::bad_weak_ptr);
    // The throw must come before the child list is touched; the last check confirms that no
    // half-made link is left.
    EXPECT_THROW(loose.AddChild(Node("child")), std::bad_weak_ptr);
    EXPECT_FALSE(loose.AddChild(nullptr)) << "null is refused before ownership is needed";
    EXPECT_TRUE(loose.GetChildren().empty());
}

} // namespace
