// Node kinds: group nodes of the root, cameras, light records and the shadow camera fit.

#include "tests/scene/SceneTestSupport.h"

#include "app/Application.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/QualifierNode.h"
#include "scene/ShadowCameraNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <numbers>

using namespace DirectX;
using namespace scenetest;

namespace {

// Checks node kinds against values worked out by hand: where a root files its children, which
// projection a camera builds, what bytes a light record holds and which volume a shadow camera
// covers. Matrices follow DirectXMath's row-vector convention, so a placement is rotation *
// translation and a node looks along its +Z axis. The camera restore tests need a global
// Application, because the camera takes its aspect from the window. The other tests work on nodes
// alone.
std::shared_ptr<SceneNode> GroupedNode(const std::string& name, int32_t group)
{
    return std::make_shared<SceneNode>(name, group);
}

// A new root already has the node for group 0, and other group nodes appear when a first member
// arrives. Looking up a group that has none returns null and does not create it. Read as unsigned,
// -1 is 4294967295, which gives the last group its name.
TEST(QualifierNodeTest, NodesLandUnderTheGroupNodeOfTheirGroup)
{
    auto root = std::make_shared<QualifierNode>("Root Node");
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0]->GetName(), "GroupID0");
    EXPECT_EQ(root->GetGroupNode(0), root->GetChildren()[0]);
    EXPECT_FALSE(root->GetGroupNode(3));

    auto plain = GroupedNode("plain", 0);
    auto first3 = GroupedNode("first3", 3);
    auto second3 = GroupedNode("second3", 3);
    auto big = GroupedNode("big", -1); // read as an unsigned id
    for (const auto& node : {plain, first3, second3, big})
        ASSERT_TRUE(root->AddChild(node)) << node->GetName();

    std::vector<std::string> groupNames;
    for (const auto& group : root->GetChildren())
        groupNames.push_back(group->GetName());
    // Group nodes stand in order of first use, and second3 joins the existing GroupID3 rather than
    // adding another.
    EXPECT_EQ(groupNames, (std::vector<std::string>{"GroupID0", "GroupID3", "GroupID4294967295"}));
    EXPECT_EQ(root->GetGroupNode(3)->GetChildren(), (SceneNode::Children{first3, second3}));
    EXPECT_EQ(first3->GetParent(), root->GetGroupNode(3));
    EXPECT_FALSE(root->GetGroupNode(3)->GetParent()) << "group nodes hang under no parent";

    // Removal searches the group nodes' direct children only.
    auto grandchild = GroupedNode("grandchild", 0);
    ASSERT_TRUE(plain->AddChild(grandchild));
    EXPECT_FALSE(root->RemoveChild(grandchild));
    EXPECT_TRUE(root->RemoveChild(second3));
    // A second removal of the same node finds nothing and reports false.
    EXPECT_FALSE(root->RemoveChild(second3));
    EXPECT_EQ(root->GetGroupNode(3)->GetChildren().size(), 1u);

    // The root, or a group node, under one of its own nodes would be a cycle.
    EXPECT_FALSE(root->AddChild(root));
    EXPECT_FALSE(plain->AddChild(root));
}

// With a 90 degree vertical field of view the half-height slope is tan(45°) = 1, and the
// half-width slope is that times the aspect, 16/9. The frustum is expected in root space, so its
// origin is the camera's own position.
TEST(BasicCameraNodeTest, ProjectionRoundTripsFieldOfViewAndAspect)
{
    const float quarterTurn = std::numbers::pi_v<float> / 2; // 90°
    const XMMATRIX placement = XMMatrixRotationY(0.3f) * XMMatrixTranslation(1, 2, -5);
    auto camera = std::make_shared<BasicCameraNode>("camera", placement, quarterTurn, 16.0f / 9.0f, 0.1f, 100.0f);

    EXPECT_NEAR(camera->GetFov(), quarterTurn, 1e-5f);
    EXPECT_NEAR(camera->GetAspect(), 16.0f / 9.0f, 1e-5f);
    const BoundingFrustum& frustum = camera->GetFrustum();
    EXPECT_NEAR(frustum.Near, 0.1f, 1e-5f);
    EXPECT_NEAR(frustum.Far, 100.0f, 1e-2f);
    EXPECT_NEAR(frustum.TopSlope, 1.0f, 1e-5f) << "tan(45°)";
    EXPECT_NEAR(frustum.RightSlope, 16.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(frustum.Origin.x, 1, 1e-5f);
    EXPECT_NEAR(frustum.Origin.z, -5, 1e-5f);
    XMFLOAT4 expectedOrientation;
    XMStoreFloat4(&expectedOrientation, XMQuaternionRotationRollPitchYaw(0, 0.3f, 0));
    // A quaternion and its negative describe the same rotation, so only magnitudes are compared.
    EXPECT_NEAR(std::abs(frustum.Orientation.y), std::abs(expectedOrientation.y), 1e-5f);
    EXPECT_NEAR(std::abs(frustum.Orientation.w), std::abs(expectedOrientation.w), 1e-5f);

    // A point on the top edge of the view at depth 10 lands on the top of clip space.
    const XMVECTOR clip = XMVector3TransformCoord(XMVectorSet(0, 10, 10, 1), XMLoadFloat4x4(&camera->GetProjection()));
    // At 90 degrees the view is as high as it is deep, so y = 10 at depth 10 gives 10 / 10 = 1.
    EXPECT_NEAR(XMVectorGetY(clip), 1.0f, 1e-5f);

    // Changing the field of view must rescale the horizontal term as well as the vertical one,
    // otherwise the aspect would drift.
    camera->SetFov(quarterTurn / 2);
    EXPECT_NEAR(camera->GetFov(), quarterTurn / 2, 1e-5f);
    EXPECT_NEAR(camera->GetAspect(), 16.0f / 9.0f, 1e-5f);
    camera->SetFar(50.0f);
    EXPECT_FLOAT_EQ(camera->GetFrustum().Far, 50.0f);
    const XMVECTOR far = XMVector3TransformCoord(XMVectorSet(0, 0, 50, 1), XMLoadFloat4x4(&camera->GetProjection()));
    // With the old far plane of 100, depth 50 would map to about 0.999. That is far outside the
    // tolerance, so a projection that was not rebuilt fails here.
    EXPECT_NEAR(XMVectorGetZ(far), 1.0f, 1e-5f) << "the projection now ends at the new far plane";
}

// A child that counts the restores that reach it.
class CountingNode : public SceneNode {
public:
    using SceneNode::SceneNode;
    // Still forwards to the base class, so counting does not change how a restore travels further
    // down.
    int32_t OnRestore() override
    {
        ++restores;
        return SceneNode::OnRestore();
    }
    int restores = 0;
};

class CameraRestoreTest : public testing::Test {
protected:
    // A failed ASSERT leaves only this function, not the test that called it. The global pointer
    // is set after Initialize succeeds, so a failed start never becomes the global application.
    void Open(int32_t width, int32_t height)
    {
        ApplicationOptions options;
        options.width = width;
        options.height = height;
        application = std::make_unique<Application>(HINSTANCE{});
        ASSERT_TRUE(application->Initialize(options));
        Application::SetGlobal(application.get());
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the application still exists.
    ~CameraRestoreTest() override { Application::SetGlobal(nullptr); }

    std::unique_ptr<Application> application;
};

// The camera starts with aspect 1, and the first restore changes it to 1280 / 720 = 1.78 and
// passes the call on. The second finds the same aspect and stops at the camera, so the child's
// count stays at 1.
TEST_F(CameraRestoreTest, TakesTheWindowAspectOnceAndOnlyThenRestoresChildren)
{
    Open(1280, 720);
    auto camera = std::make_shared<BasicCameraNode>("camera", XMMatrixIdentity(), 1.0f, 1.0f, 0.1f, 100.0f);
    auto child = std::make_shared<CountingNode>("child");
    camera->AddChild(child);

    camera->OnRestore();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1280.0f / 720.0f);
    // For a perspective matrix _22 / _11 equals the aspect, which shows that the projection was
    // rebuilt and not just the stored number.
    EXPECT_NEAR(camera->GetProjection()._22 / camera->GetProjection()._11, 1280.0f / 720.0f, 1e-5f);
    EXPECT_EQ(child->restores, 1);

    camera->OnRestore();
    EXPECT_EQ(child->restores, 1) << "an unchanged aspect does not reach the children";
}

TEST_F(CameraRestoreTest, WindowWithoutSizeKeepsTheAspect)
{
    // A height of 0 would mean dividing by zero, and a width of 0 would give an aspect of 0, from
    // which no projection can be built. Both cases must leave the camera as it was.
    const std::pair<int32_t, int32_t> sizes[] = {{1280, 0}, {0, 720}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Open(width, height);
        auto camera = std::make_shared<BasicCameraNode>("camera", XMMatrixIdentity(), 1.0f, 1.5f, 0.1f, 100.0f);
        const XMFLOAT4X4 before = camera->GetProjection();
        camera->OnRestore();
        EXPECT_NEAR(camera->GetAspect(), 1.5f, 1e-5f);
        EXPECT_TRUE(MatrixNear(camera->GetProjection(), before));
        // The global pointer is cleared before the application it refers to is destroyed.
        // Resetting here also ends the old application before Open constructs the next one.
        Application::SetGlobal(nullptr);
        application.reset();
    }
}

// Records are checked by byte offset, because the shader reads them by position. Position and
// direction come twice, first in root space and then in the space of the given view, each as four
// floats. Values of three floats start on 16-byte rows unless a single float shares their row.
TEST(LightRecordTest, RecordsHoldTheLightInTheShaderLayout)
{
    LightProps props;
    props.type = LightType_Point;
    props.strength = {0.5f, 0.25f, 0.125f};
    props.attenuation = {1.0f, 0.1f, 0.01f};
    props.range = 30.0f;
    props.spot = 0.75f;
    props.ambient = {0.2f, 0.3f, 0.4f};
    // A light at (1, 2, 3) turned a quarter turn about Y: its +Z axis points along +X.
    const XMMATRIX placement = XMMatrixRotationY(std::numbers::pi_v<float> / 2) * XMMatrixTranslation(1, 2, 3);
    auto light = std::make_shared<LightNode>("light", placement, props);

    // Copies the record's bytes into floats, so the checks depend on the memory layout and not on
    // member names.
    auto floatsOf = [](const auto& record) {
        std::vector<float> floats(sizeof(record) / sizeof(float));
        std::memcpy(floats.data(), &record, sizeof(record));
        return floats;
    };
    // The offset is in bytes: 48 becomes float index 12, and the expected values are compared from
    // there on.
    auto expectNear = [](const std::vector<float>& actual, size_t offset, std::initializer_list<float> expected) {
        size_t i = offset / sizeof(float);
        for (float value : expected) {
            EXPECT_NEAR(actual[i], value, 1e-5f) << "byte offset " << i * sizeof(float);
            ++i;
        }
    };

    // The view is the identity here, so both positions are equal. The floats at bytes 60 and 76
    // are not compared.
    const auto point = floatsOf(MakePointLightRecord(light->GetToRoot(), props, XMMatrixIdentity()));
    ASSERT_EQ(point.size() * 4, 80u);
    expectNear(point, 0, {1, 2, 3, 1});
    expectNear(point, 16, {1, 2, 3, 1});
    expectNear(point, 32, {0.5f, 0.25f, 0.125f, 1});
    expectNear(point, 48, {1.0f, 0.1f, 0.01f});
    expectNear(point, 64, {0.2f, 0.3f, 0.4f});

    // This view adds 5 to z, so the light's position (1, 2, 3) becomes (1, 2, 8) in the second
    // row.
    const XMMATRIX view = XMMatrixTranslation(0, 0, 5);
    const auto spot = floatsOf(light->GetSpotLightRecord(view));
    ASSERT_EQ(spot.size() * 4, 112u);
    expectNear(spot, 0, {1, 2, 3, 1});
    expectNear(spot, 16, {1, 2, 8, 1});
    expectNear(spot, 32, {1, 0, 0, 0});
    expectNear(spot, 48, {1, 0, 0, 0}); // a direction (w = 0) does not move
    expectNear(spot, 64, {0.5f, 0.25f, 0.125f, 1});
    // The spot value and the three attenuation values fill the row at 80, so the ambient colour
    // begins at byte 96.
    expectNear(spot, 80, {0.75f, 1.0f, 0.1f, 0.01f, 0.2f, 0.3f, 0.4f});

    const auto directional = floatsOf(MakeDirectionalLightRecord(light->GetToRoot(), props, view));
    ASSERT_EQ(directional.size() * 4, 64u);
    expectNear(directional, 0, {1, 0, 0, 0});
    expectNear(directional, 16, {1, 0, 0, 0});
    expectNear(directional, 32, {0.5f, 0.25f, 0.125f, 1});
    expectNear(directional, 48, {0.2f, 0.3f, 0.4f});
}

// The projection has to be a cube around the sphere: half width 5, with depth from 10 - 5 = 5 to
// 10 + 5 = 15. View x and y are divided by 5, and z maps as (z - 5) / 10, so the sphere's centre
// at depth 10 lands on 0.5.
TEST(ShadowCameraNodeTest, FitsAnOrthographicCubeAroundTheTargetSphere)
{
    // Target sphere: centre at the origin, radius |(3, 4, 0)| = 5; the light sits 10 behind it,
    // so the centre is (0, 0, 10) in the light's view.
    auto target = std::make_shared<BoxNode>("target", BoundingBox({0, 0, 0}, {3, 4, 0}));
    ShadowProps props;
    props.width = 1024;
    auto shadow = std::make_shared<ShadowCameraNode>("shadow", XMMatrixTranslation(0, 0, -10), target, props);

    // The box x, y in [-5, 5] and z in [5, 15] of light view space maps onto clip space.
    const XMMATRIX projection = XMLoadFloat4x4(&shadow->GetProjection());
    struct Case {
        XMFLOAT3 view;
        XMFLOAT3 clip;
    };
    const Case corners[] = {{{-5, -5, 5}, {-1, -1, 0}}, {{5, 5, 15}, {1, 1, 1}}, {{0, 0, 10}, {0, 0, 0.5f}}};
    for (const Case& c : corners) {
        XMFLOAT3 clip;
        XMStoreFloat3(&clip, XMVector3TransformCoord(XMLoadFloat3(&c.view), projection));
        EXPECT_NEAR(clip.x, c.clip.x, 1e-5f);
        EXPECT_NEAR(clip.y, c.clip.y, 1e-5f);
        EXPECT_NEAR(clip.z, c.clip.z, 1e-5f);
    }

    // The shadow transform takes root space to texture space (v grows downwards).
    const XMMATRIX shadowTransform = XMLoadFloat4x4(&shadow->GetShadowTransform());
    // The same struct is reused with other meanings: here view holds a root-space point and clip
    // the expected texture coordinates. The root point (5, 5, 5) is (5, 5, 15) in the light's view
    // and (1, 1, 1) in clip space. Then u = 0.5 + 0.5 * 1 = 1 and v = 0.5 - 0.5 * 1 = 0, with
    // depth still 1.
    const Case texture[] = {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, {{5, 5, 5}, {1, 0, 1}}, {{-5, -5, -5}, {0, 1, 0}}};
    for (const Case& c : texture) {
        XMFLOAT3 uvw;
        XMStoreFloat3(&uvw, XMVector3TransformCoord(XMLoadFloat3(&c.view), shadowTransform));
        EXPECT_NEAR(uvw.x, c.clip.x, 1e-5f);
        EXPECT_NEAR(uvw.y, c.clip.y, 1e-5f);
        EXPECT_NEAR(uvw.z, c.clip.z, 1e-5f);
    }

    // The light bounds keep the target's own box, not the cube fitted around its sphere.
    EXPECT_TRUE(
        BoxNear(BoundingBox(shadow->GetLightBounds().Center, shadow->GetLightBounds().Extents), {0, 0, 0}, {3, 4, 0}));
    EXPECT_EQ(shadow->GetShadowProps().width, 1024);
}

// A radius of 0 would give a volume without width or depth, and the projection would divide by
// zero. With no target there is nothing to fit at all. In both cases the previous matrices must
// survive the update.
TEST(ShadowCameraNodeTest, WithoutAUsableTargetTheLastFitIsKept)
{
    struct Case {
        const char* what;
        // Takes the pointer by reference, so a case can drop the test's own ownership of the
        // target as well as reshape it.
        std::function<void(std::shared_ptr<BoxNode>&)> spoil;
    };
    const Case cases[] = {
        {"target gone", [](std::shared_ptr<BoxNode>& target) { target.reset(); }},
        {"zero radius",
         [](std::shared_ptr<BoxNode>& target) {
             target->Reshape(BoundingBox({0, 0, 0}, {0, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = std::make_shared<BoxNode>("target", BoundingBox({0, 0, 0}, {3, 4, 0}));
        auto shadow =
            std::make_shared<ShadowCameraNode>("shadow", XMMatrixTranslation(0, 0, -10), target, ShadowProps{});
        const XMFLOAT4X4 projection = shadow->GetProjection();
        const XMFLOAT4X4 shadowTransform = shadow->GetShadowTransform();
        // Without this guard the comparisons below would also pass for a camera that had never
        // been fitted.
        ASSERT_FALSE(MatrixNear(projection, Store(XMMatrixIdentity()))) << "the first fit took place";

        c.spoil(target);
        // The flag is raised by hand so that OnUpdate has a reason to refit. Otherwise the
        // matrices might stay the same merely because nothing had changed.
        shadow->AddDirtyFlags(DirtyFlags_CameraChanged);
        shadow->OnUpdate();
        EXPECT_TRUE(MatrixNear(shadow->GetProjection(), projection));
        EXPECT_TRUE(MatrixNear(shadow->GetShadowTransform(), shadowTransform));
    }
}

} // namespace
