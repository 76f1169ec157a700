// The instancing registries on the GPU: each group's records uploaded through the copy queue
// into a structured buffer of 192-byte elements with its shader-resource view, kept in step
// with registration, removal and refresh.

#include "tests/d3d12/FrameworkTestDevice.h"

#include "d3d12/ShaderResourceView.h"
#include "d3d12/StructuredBuffer.h"
#include "scene/MeshManager.h"
#include "scene/MeshNode.h"

#include <cstring>

using namespace DirectX;

namespace {

// Checks that the instance records a registry keeps on the CPU also reach the GPU. A test adds,
// removes or moves nodes through the registry, then reads the group's buffer back and compares the
// translations found in it. Each crate has its own x translation, so a record's x tells which node
// it came from and whether its placement is current. Moving a node alone is not expected to change
// the buffer, so the tests call a refresh before reading.
std::shared_ptr<MeshNode> Crate(float x)
{
    auto node = std::make_shared<MeshNode>("crate", XMMatrixTranslation(x, 0, 0));
    node->SetInstanced(true);
    return node;
}

class InstanceBufferTest : public FrameworkTest {
protected:
    // The pointer given to the registry comes from the aliasing constructor with an empty owner.
    // It points at the test device but owns nothing, so destroying the registry never deletes the
    // device.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The registry shares the device; the test device outlives every test.
        meshes.SetDevice(std::shared_ptr<Device>(std::shared_ptr<Device>(), &TestDevice()));
    }

    // What the GPU holds for the group, as instance records.
    std::vector<InstanceRecord> Uploaded(const std::string& name)
    {
        // A group without a buffer yields an empty vector, so callers assert the size before they
        // index. The bytes are copied straight over InstanceRecord, which works only while that
        // struct matches the element layout in the buffer.
        const std::shared_ptr<StructuredBuffer>& buffer = meshes.GetInstanceBuffer(name);
        if (!buffer)
            return {};
        const size_t size = buffer->GetNumElements() * sizeof(InstanceRecord);
        const std::vector<uint8_t> bytes = ReadBack(buffer->GetD3D12Resource().Get(), size);
        std::vector<InstanceRecord> records(buffer->GetNumElements());
        std::memcpy(records.data(), bytes.data(), size);
        return records;
    }

    // DirectXMath keeps translation in the fourth row (_41). The record's world matrix is stored
    // transposed, so x is found in _14.
    static float TranslationX(const InstanceRecord& record) { return record.world._14; }

    MeshManager meshes;
};

TEST_F(InstanceBufferTest, TwoNodesOfOneNameUploadTwoRecordsInAttachOrder)
{
    auto first = Crate(1);
    auto second = Crate(2);
    meshes.AddNode(first);
    meshes.AddNode(second);

    EXPECT_EQ(meshes.GetGroups().at("crate"), (MeshManager::Group{first, second}));
    const std::shared_ptr<StructuredBuffer>& buffer = meshes.GetInstanceBuffer("crate");
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetNumElements(), 2u);
    EXPECT_EQ(buffer->GetElementSize(), 192u);
    const std::shared_ptr<ShaderResourceView>& view = meshes.GetInstanceView("crate");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetResource(), buffer) << "the view shows the current buffer";

    const std::vector<InstanceRecord> uploaded = Uploaded("crate");
    ASSERT_EQ(uploaded.size(), 2u);
    // Compares 2 * 192 = 384 raw bytes, so a difference in any field or in the order of the
    // records shows up, beyond the few values checked below.
    EXPECT_EQ(std::memcmp(uploaded.data(), meshes.GetRecords("crate").data(), 2 * sizeof(InstanceRecord)), 0);
    EXPECT_FLOAT_EQ(TranslationX(uploaded[0]), 1.0f);
    EXPECT_FLOAT_EQ(TranslationX(uploaded[1]), 2.0f);
    // Unlike world, the inverse is not transposed: its translation, -2 for a node at x = 2, stays
    // in _41.
    EXPECT_FLOAT_EQ(uploaded[1].inverseWorld._41, -2.0f);
    EXPECT_FLOAT_EQ(uploaded[1].third._44, 1.0f);
}

TEST_F(InstanceBufferTest, RemovingTheFirstMovesTheSecondToTheFront)
{
    auto first = Crate(1);
    auto second = Crate(2);
    meshes.AddNode(first);
    meshes.AddNode(second);
    meshes.RemoveNode(first);

    EXPECT_EQ(meshes.GetGroups().at("crate"), (MeshManager::Group{second}));
    const std::vector<InstanceRecord> uploaded = Uploaded("crate");
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_FLOAT_EQ(TranslationX(uploaded[0]), 2.0f);

    // A refresh re-uploads the nodes' current placement.
    const XMFLOAT4X4 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1);
    // The new placement has x = 7 in the fourth row. RefreshAll then has to rebuild the record
    // from the node, since the uploaded one still says 2.
    second->SetTransform(&moved, nullptr);
    meshes.RefreshAll();
    ASSERT_EQ(Uploaded("crate").size(), 1u);
    EXPECT_FLOAT_EQ(TranslationX(Uploaded("crate")[0]), 7.0f);
}

TEST_F(InstanceBufferTest, AGroupWhoseLastNodeLeavesKeepsAnEmptyViewAndDrawsNothing)
{
    auto only = Crate(1);
    meshes.AddNode(only);
    // Puts in an index by hand, as if a frame had found the crate visible. Once the group is
    // empty, index 0 would refer to a record that no longer exists, so removal has to clear the
    // list too.
    meshes.GetVisibleList("crate").push_back(VisibleInstance{0});
    meshes.RemoveNode(only);

    // The group entry outlives its members, while its buffer and view are released. Code that
    // finds a group must still be ready for a null buffer.
    EXPECT_TRUE(meshes.HasGroup("crate"));
    EXPECT_TRUE(meshes.GetGroups().at("crate").empty());
    EXPECT_FALSE(meshes.GetInstanceBuffer("crate"));
    EXPECT_FALSE(meshes.GetInstanceView("crate"));
    EXPECT_TRUE(meshes.GetVisibleList("crate").empty()) << "no stale index into the empty group";

    // The group comes back to life with the next member.
    meshes.AddNode(Crate(3));
    ASSERT_EQ(Uploaded("crate").size(), 1u);
    EXPECT_FLOAT_EQ(TranslationX(Uploaded("crate")[0]), 3.0f);
}

// The walker is added at x = 5 and moved to 6 before the refresh, so reading 6 proves the refresh
// uploaded the current placement. Refreshing an unknown name must not create a group.
TEST_F(InstanceBufferTest, SkinnedGroupsUploadOnRefresh)
{
    SkinnedMeshManager skinned;
    skinned.SetDevice(meshes.GetDevice());
    auto walker = std::make_shared<AnimatedMeshNode>("walker", XMMatrixTranslation(5, 0, 0));
    skinned.AddNode(walker);
    const XMFLOAT4X4 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 0, 0, 1);
    walker->SetTransform(&moved, nullptr);
    skinned.RefreshGroup("walker");
    skinned.RefreshGroup("nobody");
    EXPECT_FALSE(skinned.HasGroup("nobody"));

    const std::shared_ptr<StructuredBuffer>& buffer = skinned.GetInstanceBuffer("walker");
    ASSERT_TRUE(buffer);
    // Read directly, because Uploaded looks only at the fixture's own registry.
    const std::vector<uint8_t> bytes = ReadBack(buffer->GetD3D12Resource().Get(), sizeof(InstanceRecord));
    InstanceRecord record;
    std::memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_FLOAT_EQ(TranslationX(record), 6.0f);
}

} // namespace
