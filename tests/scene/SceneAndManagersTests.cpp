// The scene: registration of attached nodes with its managers, and the managers' bookkeeping.

#include "tests/scene/SceneTestSupport.h"

#include "scene/LightManager.h"
#include "scene/LightNode.h"
#include "scene/MeshManager.h"
#include "scene/MeshNode.h"
#include "scene/QualifierNode.h"
#include "scene/Scene.h"
#include "scene/ShadowManager.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace DirectX;
using namespace scenetest;

namespace {

// Checks how lights, shadow cameras and instanced meshes are recorded, using plain CPU data and no
// graphics device. Two small factories build nodes whose positions act as markers, so a record
// read back later shows which node it came from. The first test goes through a Scene, which passes
// an attached subtree on to its managers; the others call a manager directly. The usual path is to
// build nodes, register them, read indices or records, then remove, move or edit a node and read
// again. Order matters here, because indices and the first shadow camera follow registration
// order.
std::shared_ptr<LightNode> Light(int32_t type, XMFLOAT3 position = {0, 0, 0})
{
    LightProps props;
    props.type = type;
    return std::make_shared<LightNode>("LightNode", XMMatrixTranslation(position.x, position.y, position.z), props);
}

// The name becomes the group key in the mesh manager, and x ends up in the record's translation,
// which tells apart two nodes that share a name.
std::shared_ptr<MeshNode> InstancedMesh(const std::string& name, float x)
{
    auto node = std::make_shared<MeshNode>(name, XMMatrixTranslation(x, 0, 0));
    node->SetInstanced(true);
    return node;
}

TEST(SceneTest, AttachedNodesAreRegisteredByKindAndUnregisteredWithoutDetaching)
{
    Scene scene;
    EXPECT_FALSE(scene.AddChild(nullptr));
    // Group 0 exists as soon as the scene is built, and the refused null leaves no empty entry in
    // it.
    EXPECT_TRUE(scene.GetRoot()->GetGroupNode(0)->GetChildren().empty());

    // A component's base node holding a light, a shadow camera, an instanced and a sequenced mesh.
    auto base = std::make_shared<SceneNode>("Actor-Component");
    auto light = Light(LightType_Point, {1, 2, 3});
    auto shadow = std::make_shared<ShadowCameraNode>("ShadowCameraComponent", XMMatrixIdentity(),
                                                     scene.GetRoot()->GetGroupNode(0), ShadowProps{});
    auto instanced = InstancedMesh("rock", 1);
    auto sequenced = std::make_shared<MeshNode>("tree", XMMatrixIdentity());
    // The list type is spelled out because the four pointers have different static types, so a
    // bare braced list would not deduce.
    for (const std::shared_ptr<SceneNode>& node :
         std::initializer_list<std::shared_ptr<SceneNode>>{light, shadow, instanced, sequenced})
        base->AddChild(node);

    // One call attaches the finished subtree; the checks below hold only if registration walks
    // down from base, which is itself no light, camera or mesh.
    ASSERT_TRUE(scene.AddChild(base));
    EXPECT_EQ(base->GetParent(), scene.GetRoot()->GetGroupNode(0));
    EXPECT_TRUE(scene.GetLightManager().Contains(light));
    ASSERT_EQ(scene.GetLightManager().GetPointLights().size(), 1u);
    EXPECT_FLOAT_EQ(scene.GetLightManager().GetPointLights()[0].PositionWS.z, 3.0f);
    EXPECT_EQ(scene.GetShadowManager().GetFirstCamera(), shadow);
    EXPECT_TRUE(scene.GetMeshManager().HasGroup("rock"));
    EXPECT_FALSE(scene.GetMeshManager().HasGroup("tree")) << "sequenced meshes are drawn by the visitors";

    scene.UnregisterNode(base);
    EXPECT_FALSE(scene.GetLightManager().Contains(light));
    EXPECT_TRUE(scene.GetLightManager().GetPointLights().empty());
    // The group's key outlives its last node: at() would throw if "rock" had been erased along
    // with it.
    EXPECT_TRUE(scene.GetMeshManager().GetGroups().at("rock").empty());
    EXPECT_EQ(scene.GetShadowManager().GetFirstCamera(), nullptr) << "a withdrawn shadow camera leaves the manager";
    EXPECT_EQ(base->GetParent(), scene.GetRoot()->GetGroupNode(0)) << "unregistering does not detach";
}

TEST(LightManagerTest, RecordsStayDenseAndInRegistrationOrder)
{
    LightManager lights;
    auto d0 = Light(LightType_Directional, {0, 0, 0});
    auto d1 = Light(LightType_Directional, {1, 0, 0});
    auto d2 = Light(LightType_Directional, {2, 0, 0});
    auto point = Light(LightType_Point);
    // Type 7 matches none of the three light kinds used here. Such a light counts as registered
    // but has no record, hence index -1 with Contains still true.
    auto unknown = Light(7);
    // Directions tell the directional records apart.
    const XMFLOAT4X4 turned = Store(XMMatrixRotationY(std::numbers::pi_v<float> / 2));
    // A quarter turn about Y carries +Z to +X, so d2's direction has x = 1 while d0 and d1 keep x
    // = 0. It is set before registration, since no Update runs before the direction is read.
    d2->SetTransform(&turned, nullptr);

    // d0 comes twice; the repeat must add no second record, or the count after d1's removal would
    // be 3 instead of 2.
    for (const auto& light : {d0, d1, d2, point, unknown, d0})
        lights.AddLight(light);
    EXPECT_EQ(lights.IndexOf(d2), 2);
    EXPECT_EQ(lights.IndexOf(unknown), -1);
    EXPECT_TRUE(lights.Contains(unknown));

    lights.RemoveLight(d1);
    // The repeated removal must do nothing. Removing by a stale index would take d2's record,
    // which has just moved into slot 1.
    lights.RemoveLight(d1);
    EXPECT_EQ(lights.IndexOf(d0), 0);
    EXPECT_EQ(lights.IndexOf(d2), 1);
    EXPECT_EQ(lights.IndexOf(point), 0) << "other kinds keep their indices";
    ASSERT_EQ(lights.GetDirectionalLights().size(), 2u);
    // Checks that the record moved down together with the index: d2 went from 2 to 1, and slot 1
    // now holds the turned direction. The tolerance absorbs float rounding in the rotation.
    EXPECT_NEAR(lights.GetDirectionalLights()[1].DirectionWS.x, 1.0f, 1e-5f);

    // A subtree with two lights registers both; Update applies the view.
    auto holder = std::make_shared<SceneNode>("holder");
    auto a = Light(LightType_Point);
    auto b = Light(LightType_Spot, {0, 1, 0});
    holder->AddChild(a);
    // The spot hangs below another light, so registration has to continue past a node that is a
    // light itself.
    a->AddChild(b);
    lights.AddLight(holder);
    EXPECT_EQ(lights.GetPointLights().size(), 2u);
    EXPECT_EQ(lights.GetSpotLights().size(), 1u);

    // The view shifts z by 5: the light at the origin gets view z = 0 + 5 while its world z stays
    // 0. A w of 1 marks a position, which translation affects.
    lights.Update(XMMatrixTranslation(0, 0, 5));
    const PointLightRecord& moved = lights.GetPointLights()[lights.IndexOf(a)];
    EXPECT_FLOAT_EQ(moved.PositionVS.z, 5.0f);
    EXPECT_FLOAT_EQ(moved.PositionVS.w, 1.0f);
    EXPECT_FLOAT_EQ(moved.PositionWS.z, 0.0f);
    EXPECT_FLOAT_EQ(lights.GetSpotLights()[0].PositionVS.y, 1.0f);
}

TEST(LightManagerTest, RemovingALightOfOneKindNeverMovesTheRecordsOfAnother)
{
    LightManager lights;
    auto point = Light(LightType_Point);
    auto firstSpot = Light(LightType_Spot, {0, 1, 0});
    auto secondSpot = Light(LightType_Spot, {0, 2, 0});
    for (const auto& light : {point, firstSpot, secondSpot})
        lights.AddLight(light);

    // The second spot's index is above the point light's: it must stay where it is.
    lights.RemoveLight(point);
    EXPECT_EQ(lights.IndexOf(firstSpot), 0);
    EXPECT_EQ(lights.IndexOf(secondSpot), 1);
    // The per-frame rewrite goes by the indices: each spot's record keeps its own position.
    lights.Update(XMMatrixIdentity());
    ASSERT_EQ(lights.GetSpotLights().size(), 2u);
    EXPECT_FLOAT_EQ(lights.GetSpotLights()[0].PositionWS.y, 1.0f);
    EXPECT_FLOAT_EQ(lights.GetSpotLights()[1].PositionWS.y, 2.0f);
}

TEST(LightManagerTest, KindIsTheOneRegistered)
{
    LightManager lights;
    auto directional = Light(LightType_Directional);
    auto point = Light(LightType_Point);
    lights.AddLight(directional);
    lights.AddLight(point);
    // A later edit of the type (the menus can write it) must not move the light between arrays.
    directional->GetLightProps().type = LightType_Spot;
    lights.Update(XMMatrixIdentity());
    EXPECT_EQ(lights.GetDirectionalLights().size(), 1u);
    EXPECT_TRUE(lights.GetSpotLights().empty());
    // Removal must go by the kind stored at registration. Going by the edited type would search
    // the spot lights and leave the directional record behind.
    lights.RemoveLight(directional);
    EXPECT_TRUE(lights.GetDirectionalLights().empty());
    EXPECT_EQ(lights.GetPointLights().size(), 1u);
    EXPECT_EQ(lights.IndexOf(point), 0);
}

TEST(ShadowManagerTest, FirstRegisteredRendersAndWithdrawnCamerasLeave)
{
    ShadowManager shadows;
    auto target = std::make_shared<SceneNode>("target");
    ShadowProps small;
    small.width = small.height = 256;
    ShadowProps huge;
    // 1 << 20 is 1048576, far above the upper limit, and the height of -5 lies below the lower
    // one, so this camera exercises both clamps.
    huge.width = 1 << 20;
    huge.height = -5;
    // Names sort the other way round: the first registered still comes first.
    auto zulu = std::make_shared<ShadowCameraNode>("zulu", XMMatrixIdentity(), target, small);
    auto alpha = std::make_shared<ShadowCameraNode>("alpha", XMMatrixIdentity(), target, huge);
    shadows.AddShadowCamera(zulu);
    shadows.AddShadowCamera(alpha);
    EXPECT_EQ(shadows.GetFirstCamera(), zulu);
    EXPECT_EQ(shadows.GetMapWidth(), 256u);

    shadows.RemoveShadowCamera(target); // not registered
    shadows.RemoveShadowCamera(zulu);
    // With zulu gone, the next camera in registration order takes over, and the map size follows
    // it from 256 to the clamped values.
    EXPECT_EQ(shadows.GetFirstCamera(), alpha);
    EXPECT_EQ(shadows.GetMapWidth(), 16384u) << "clamped to the largest texture side";
    EXPECT_EQ(shadows.GetMapHeight(), 1u) << "at least one texel";
}

TEST(ShadowManagerTest, CamerasByNameSetTheMapSize)
{
    ShadowManager shadows;
    auto target = std::make_shared<SceneNode>("target");
    ShadowProps small;
    small.width = small.height = 512;
    auto first = std::make_shared<ShadowCameraNode>("a", XMMatrixIdentity(), target, small);
    auto replacement = std::make_shared<ShadowCameraNode>("a", XMMatrixIdentity(), target, ShadowProps{});

    shadows.AddShadowCamera(target); // not a shadow camera
    shadows.AddShadowCamera(nullptr);
    EXPECT_TRUE(shadows.GetCameras().empty());

    shadows.AddShadowCamera(first);
    EXPECT_EQ(shadows.GetMapWidth(), 512u);
    EXPECT_FLOAT_EQ(shadows.GetViewport().Width, 512.0f);
    EXPECT_FLOAT_EQ(shadows.GetViewport().MaxDepth, 1.0f);
    // The right edge is the largest signed 32-bit value, so it does not depend on the map's width.
    EXPECT_EQ(shadows.GetScissorRect().right, 0x7FFFFFFF);

    shadows.AddShadowCamera(replacement);
    // Cameras are keyed by name: the second "a" takes the place of the first instead of joining
    // it, and the map size changes from 512 to the replacement's own.
    EXPECT_EQ(shadows.GetCameras().size(), 1u);
    EXPECT_EQ(shadows.GetFirstCamera(), replacement);
    EXPECT_EQ(shadows.GetMapHeight(), 2048u);
}

TEST(MeshManagerTest, NodesOfOneNameShareAGroupWithParallelRecords)
{
    MeshManager meshes;
    auto first = InstancedMesh("rock", 1);
    auto second = InstancedMesh("rock", 2);
    auto child = std::make_shared<MeshNode>("pebble", XMMatrixIdentity()); // not instanced, still registered
    second->AddChild(child);

    meshes.AddNode(first);
    meshes.AddNode(second);
    // Adding the same node again must leave the group at two entries, since records run parallel
    // to nodes and a duplicate would be drawn twice.
    meshes.AddNode(first);
    EXPECT_EQ(meshes.GetGroups().at("rock"), (InstanceRegistry<MeshNode>::Group{first, second}));
    // The child was reached through its parent, and its missing instanced flag did not keep it
    // out.
    EXPECT_TRUE(meshes.HasGroup("pebble"));
    ASSERT_EQ(meshes.GetRecords("rock").size(), 2u);
    // The world matrix is stored transposed: the translation sits in the last column.
    EXPECT_FLOAT_EQ(meshes.GetRecords("rock")[1].world._14, 2.0f);
    // The inverse is stored untransposed: its translation sits in the last row, as DirectXMath
    // lays it out, and undoes x = 2 with -2.
    EXPECT_FLOAT_EQ(meshes.GetRecords("rock")[1].inverseWorld._41, -2.0f);
    EXPECT_FLOAT_EQ(meshes.GetRecords("rock")[1].third._44, 1.0f);

    meshes.RemoveNode(first);
    EXPECT_EQ(meshes.GetGroups().at("rock"), (InstanceRegistry<MeshNode>::Group{second}));
    ASSERT_EQ(meshes.GetRecords("rock").size(), 1u);
    // The second node's record has moved from slot 1 to slot 0, so nodes and records still match
    // by position.
    EXPECT_FLOAT_EQ(meshes.GetRecords("rock")[0].world._14, 2.0f);

    // A refresh follows the nodes' current placement.
    const XMFLOAT4X4 moved = Translation(9, 0, 0);
    second->SetTransform(&moved, nullptr);
    // Rewrites the record from the node's new transform, taking x from 2 to 9.
    meshes.RefreshAll();
    EXPECT_FLOAT_EQ(meshes.GetRecords("rock")[0].world._14, 9.0f);
    EXPECT_FALSE(meshes.GetInstanceView("rock")) << "without a device no view is made";

    SkinnedMeshManager skinned;
    // Refreshing an unknown name must neither fail nor create an empty group as a side effect of
    // the lookup.
    skinned.RefreshGroup("missing");
    EXPECT_FALSE(skinned.HasGroup("missing"));
}

} // namespace
