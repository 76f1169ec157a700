// Bounding volumes: defaults, box transform and merge, spheres from boxes,
// frusta from projections and the frustum containment test.
#include "MathTestSupport.h"

#include <DirectXCollision.h>

#include <cmath>

using namespace DirectX;
using mathtest::Vec4;
using mathtest::Vector3Near;
using mathtest::VectorNear;

namespace {

::testing::AssertionResult BoxIs(const BoundingBox& box, Vec4 center, Vec4 extents, float tolerance = 1e-5f)
{
    ::testing::AssertionResult c = Vector3Near(XMLoadFloat3(&box.Center), center, tolerance);
    // Returning here makes the failure message name the part that differs; the extents are not
    // compared when the centre is already wrong.
    if (!c)
        return ::testing::AssertionFailure() << "centre " << c.message();
    ::testing::AssertionResult e = Vector3Near(XMLoadFloat3(&box.Extents), extents, tolerance);
    if (!e)
        return ::testing::AssertionFailure() << "extents " << e.message();
    return ::testing::AssertionSuccess();
}

BoundingBox Box(Vec4 center, Vec4 extents)
{
    return BoundingBox(XMFLOAT3(center[0], center[1], center[2]), XMFLOAT3(extents[0], extents[1], extents[2]));
}

// A frustum placed like a camera node: origin from row 3, orientation from
// the normalised rotation of the node's matrix.
BoundingFrustum CameraFrustum(FXMMATRIX projection, CXMMATRIX toRoot)
{
    // The projection supplies the slopes and the near and far distances, with the origin at zero
    // and no rotation. The pose then overwrites only origin and orientation, so `toRoot` must be a
    // rotation and translation without scale: a scale would not reach the distances and would
    // spoil the quaternion.
    BoundingFrustum frustum;
    BoundingFrustum::CreateFromMatrix(frustum, projection);
    XMStoreFloat3(&frustum.Origin, toRoot.r[3]);
    XMStoreFloat4(&frustum.Orientation, XMQuaternionNormalize(XMQuaternionRotationMatrix(toRoot)));
    return frustum;
}

} // namespace

// A tolerance of 0 demands exact values. The containment tests below rely on them: a default
// frustum has slopes of ±1, so they only set its distances.
TEST(BoundingDefaults, MatchTheDocumentedValues)
{
    const BoundingBox box;
    EXPECT_TRUE(BoxIs(box, {0, 0, 0}, {1, 1, 1}, 0));
    const BoundingSphere sphere;
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&sphere.Center), {0, 0, 0}, 0));
    EXPECT_EQ(sphere.Radius, 1.0f);
    const BoundingOrientedBox oriented;
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&oriented.Extents), {1, 1, 1}, 0));
    EXPECT_TRUE(VectorNear(XMLoadFloat4(&oriented.Orientation), {0, 0, 0, 1}, 0));
    const BoundingFrustum frustum;
    EXPECT_TRUE(VectorNear(XMLoadFloat4(&frustum.Orientation), {0, 0, 0, 1}, 0));
    EXPECT_EQ(frustum.RightSlope, 1.0f);
    EXPECT_EQ(frustum.LeftSlope, -1.0f);
    EXPECT_EQ(frustum.TopSlope, 1.0f);
    EXPECT_EQ(frustum.BottomSlope, -1.0f);
    EXPECT_EQ(frustum.Near, 0.0f);
    EXPECT_EQ(frustum.Far, 1.0f);
    EXPECT_EQ(int(DISJOINT), 0);
    EXPECT_EQ(int(INTERSECTS), 1);
    EXPECT_EQ(int(CONTAINS), 2);
}

// The result is the axis-aligned box around the transformed corners, so a rotation can make it
// larger. In "scale and move", x runs from 0 to 2 and becomes 0 to 4, giving centre 2 and extent
// 2, while the negative z scale mirrors the box but leaves its extent at 3. At 45 degrees a
// half-width of 1 grows to cos 45 + sin 45 = 1.4142135.
TEST(BoundingBoxTransform, BoxOfTheEightTransformedCorners)
{
    struct Case {
        const char* name;
        BoundingBox box;
        XMMATRIX m;
        Vec4 center, extents;
    } cases[] = {
        {"translate",
         Box({0, 0, 0}, {0.1f, 0.1f, 0.1f}),
         XMMatrixTranslation(10, 0, 0),
         {10, 0, 0},
         {0.1f, 0.1f, 0.1f}},
        {"scale and move",
         Box({1, 0, 0}, {1, 2, 3}),
         XMMatrixScaling(2, 1, -1) * XMMatrixTranslation(0, 5, 0),
         {2, 5, 0},
         {2, 2, 3}},
        {"yaw 45 grows x and z",
         Box({0, 0, 0}, {1, 1, 1}),
         XMMatrixRotationY(XM_PIDIV4),
         {0, 0, 0},
         {1.4142135f, 1, 1.4142135f}},
        // Corners are transformed with w = 1 and never divided by w.
        {"no divide",
         Box({1, 1, 1}, {1, 1, 1}),
         XMMatrixSet(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2),
         {1, 1, 1},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        BoundingBox out;
        c.box.Transform(out, c.m);
        EXPECT_TRUE(BoxIs(out, c.center, c.extents)) << c.name;
    }

    // The scale-rotation-translation form agrees with the matrix form.
    const BoundingBox box = Box({1, 2, 3}, {0.5f, 1, 2});
    const XMVECTOR q = XMQuaternionRotationRollPitchYaw(0.3f, 0.8f, 0.1f);
    BoundingBox viaMatrix, viaParts;
    // Row vectors are multiplied from the left, so this product scales first, then rotates, then
    // translates, which is the order the form with separate parts has to match.
    box.Transform(viaMatrix, XMMatrixScaling(2, 2, 2) * XMMatrixRotationQuaternion(q) * XMMatrixTranslation(4, 5, 6));
    box.Transform(viaParts, 2.0f, q, XMVectorSet(4, 5, 6, 0));
    EXPECT_TRUE(BoxIs(viaParts, {viaMatrix.Center.x, viaMatrix.Center.y, viaMatrix.Center.z},
                      {viaMatrix.Extents.x, viaMatrix.Extents.y, viaMatrix.Extents.z}));
}

// In the first merge x spans -1 to 1 and 9 to 11, together -1 to 11, hence centre 5 and extent 6.
TEST(BoundingBoxBuild, MergeAndPoints)
{
    BoundingBox merged;
    BoundingBox::CreateMerged(merged, Box({0, 0, 0}, {1, 1, 1}), Box({10, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(BoxIs(merged, {5, 0, 0}, {6, 1, 1}));
    // A box inside the other leaves it unchanged.
    BoundingBox::CreateMerged(merged, Box({0, 0, 0}, {5, 5, 5}), Box({1, 1, 1}, {1, 1, 1}));
    EXPECT_TRUE(BoxIs(merged, {0, 0, 0}, {5, 5, 5}));

    // The corners may come in any order.
    BoundingBox fromPoints;
    // Each axis is sorted on its own: x from 0 to 4, y from -1 to 3 and z from -2 to 2, although
    // neither point is the smaller one on all axes.
    BoundingBox::CreateFromPoints(fromPoints, XMVectorSet(4, -1, 2, 0), XMVectorSet(0, 3, -2, 0));
    EXPECT_TRUE(BoxIs(fromPoints, {2, 1, 0}, {2, 2, 2}));

    // The ranges are -1 to 1, 0 to 4 and -6 to 2, so the centre is (0, 2, -2), which is the middle
    // of the ranges and not the average of the points.
    const XMFLOAT3 points[] = {{1, 0, 0}, {-1, 4, 2}, {0, 0, -6}};
    BoundingBox::CreateFromPoints(fromPoints, 3, points, sizeof(XMFLOAT3));
    EXPECT_TRUE(BoxIs(fromPoints, {0, 2, -2}, {1, 2, 4}));

    // Taking the corners of a box and building a box from them must give the same box back.
    XMFLOAT3 corners[BoundingBox::CORNER_COUNT];
    Box({1, 2, 3}, {1, 1, 1}).GetCorners(corners);
    BoundingBox::CreateFromPoints(fromPoints, BoundingBox::CORNER_COUNT, corners, sizeof(XMFLOAT3));
    EXPECT_TRUE(BoxIs(fromPoints, {1, 2, 3}, {1, 1, 1}));
}

// The sphere passes through the corners of the box, so extents (2, 3, 6) give sqrt(4 + 9 + 36) =
// 7.
TEST(BoundingSphereBuild, RadiusIsTheLengthOfTheExtents)
{
    BoundingSphere sphere;
    BoundingSphere::CreateFromBoundingBox(sphere, Box({10, 0, 0}, {0.1f, 0.1f, 0.1f}));
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&sphere.Center), {10, 0, 0}, 0));
    EXPECT_FLOAT_EQ(sphere.Radius, 0.17320508f);

    BoundingSphere::CreateFromBoundingBox(sphere, Box({0, 0, 0}, {2, 3, 6}));
    EXPECT_FLOAT_EQ(sphere.Radius, 7.0f);

    // Transforming a sphere scales its radius by the largest axis scale.
    BoundingSphere moved;
    // The axis scales are 1, 3 and 2, so the radius 2 becomes 2 * 3 = 6, even though the sphere
    // would really be stretched into an ellipsoid.
    BoundingSphere({1, 0, 0}, 2).Transform(moved, XMMatrixScaling(1, 3, 2) * XMMatrixTranslation(0, 0, 5));
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&moved.Center), {1, 0, 5}));
    EXPECT_FLOAT_EQ(moved.Radius, 6.0f);

    BoundingSphere merged;
    // Along x the two spheres reach from -1 to 11, so the smallest sphere around both has its
    // centre at 5 and radius 6.
    BoundingSphere::CreateMerged(merged, BoundingSphere({0, 0, 0}, 1), BoundingSphere({10, 0, 0}, 1));
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&merged.Center), {5, 0, 0}));
    EXPECT_FLOAT_EQ(merged.Radius, 6.0f);

    const XMFLOAT3 points[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}};
    // No exact radius is expected here, only that every input point is contained, with points on
    // the surface counting as inside.
    BoundingSphere::CreateFromPoints(sphere, 5, points, sizeof(XMFLOAT3));
    for (const XMFLOAT3& p : points)
        EXPECT_EQ(sphere.Contains(XMLoadFloat3(&p)), CONTAINS);
}

// With a vertical angle of 90 degrees the top slope is tan 45 = 1, and the right slope is that
// times the aspect ratio, 1280 / 720 = 1.7777778. Far has a wider tolerance because it is
// recovered from the projection's depth terms, where rounding weighs more at large distances.
TEST(BoundingFrustumFromMatrix, SlopesAndDistancesOfAPerspective)
{
    const XMMATRIX projection = XMMatrixPerspectiveFovLH(XMConvertToRadians(90), 1280.0f / 720.0f, 0.1f, 100.0f);
    BoundingFrustum frustum;
    BoundingFrustum::CreateFromMatrix(frustum, projection);
    EXPECT_FLOAT_EQ(frustum.RightSlope, 1.7777778f);
    EXPECT_FLOAT_EQ(frustum.LeftSlope, -1.7777778f);
    EXPECT_NEAR(frustum.TopSlope, 1.0f, 1e-6f);
    EXPECT_NEAR(frustum.BottomSlope, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(frustum.Near, 0.1f);
    EXPECT_NEAR(frustum.Far, 100.0f, 1e-4f);
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&frustum.Origin), {0, 0, 0}, 0));
    EXPECT_TRUE(VectorNear(XMLoadFloat4(&frustum.Orientation), {0, 0, 0, 1}, 0));

    // An orthographic box: slopes are not meaningful, near and far are.
    BoundingFrustum::CreateFromMatrix(frustum, XMMatrixOrthographicOffCenterLH(-5, 5, -5, 5, 5, 15));
    EXPECT_NEAR(frustum.Near, 5.0f, 1e-5f);
    EXPECT_NEAR(frustum.Far, 15.0f, 1e-5f);
}

// With the default slopes of ±1, the half-width at depth z is z itself. The box at x = 10, z = 10
// is cut by the plane x = z, while at x = 13 its nearest corner has x = 12 against a depth of at
// most 11 and lies outside. The tiny box at the apex ends at z = 0.05, before near at 0.1. A box
// around the whole frustum gives INTERSECTS, because CONTAINS would mean that the box lies inside
// the frustum.
TEST(BoundingFrustumContains, BoxesAroundACamera)
{
    BoundingFrustum frustum;
    frustum.Near = 0.1f;
    frustum.Far = 100.0f;
    struct Case {
        const char* name;
        Vec4 center;
        float extent;
        ContainmentType expected;
    } cases[] = {
        {"behind", {0, 0, -5}, 1, DISJOINT},
        {"straddling the right side", {10, 0, 10}, 1, INTERSECTS},
        {"inside", {0, 0, 10}, 1, CONTAINS},
        {"right of the frustum", {13, 0, 10}, 1, DISJOINT},
        {"at the apex, before near", {0, 0, 0}, 0.05f, DISJOINT},
        {"across the near plane", {0, 0, 0.1f}, 0.05f, INTERSECTS},
        {"beyond far", {0, 0, 102}, 1, DISJOINT},
        {"across far", {0, 0, 100}, 1, INTERSECTS},
        {"above", {0, 20, 10}, 1, DISJOINT},
        {"enclosing everything", {0, 0, 50}, 500, INTERSECTS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.Contains(Box(c.center, {c.extent, c.extent, c.extent})), c.expected) << c.name;
}

TEST(BoundingFrustumContains, FollowsTheCameraPose)
{
    // A camera at (0, 0, −20) turned to look along +X.
    const XMMATRIX toRoot = XMMatrixRotationY(XM_PIDIV2) * XMMatrixTranslation(0, 0, -20);
    const BoundingFrustum frustum = CameraFrustum(XMMatrixPerspectiveFovLH(XM_PIDIV2, 1.0f, 0.1f, 100.0f), toRoot);
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&frustum.Origin), {0, 0, -20}, 0));

    // With slopes of ±1, the box at (10, 0, -10) is 10 ahead and 10 to the left, so the left plane
    // cuts it. The box at the world origin is 20 to the left with a depth of at most 1.
    struct Case {
        const char* name;
        Vec4 center;
        ContainmentType expected;
    } cases[] = {
        {"ahead", {10, 0, -20}, CONTAINS},
        {"behind", {-10, 0, -20}, DISJOINT},
        {"beside, where an unturned camera would look", {0, 0, 0}, DISJOINT},
        {"on the left edge", {10, 0, -10}, INTERSECTS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.Contains(Box(c.center, {1, 1, 1})), c.expected) << c.name;

    EXPECT_EQ(frustum.Contains(XMVectorSet(50, 0, -20, 1)), CONTAINS);
    EXPECT_EQ(frustum.Contains(XMVectorSet(-50, 0, -20, 1)), DISJOINT);
    EXPECT_EQ(frustum.Contains(BoundingSphere({30, 0, -20}, 2)), CONTAINS);
    // The centre is 30 ahead but 60 to the left, where the frustum is only 30 wide, and a radius
    // of 2 cannot bridge that gap.
    EXPECT_EQ(frustum.Contains(BoundingSphere({30, 0, 40}, 2)), DISJOINT);
    EXPECT_TRUE(frustum.Intersects(Box({10, 0, -10}, {1, 1, 1})));

    // Moving a local frustum by the pose gives the same frustum.
    BoundingFrustum local(XMMatrixPerspectiveFovLH(XM_PIDIV2, 1.0f, 0.1f, 100.0f)), moved;
    local.Transform(moved, toRoot);
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&moved.Origin), {0, 0, -20}, 1e-6f));
    const XMVECTOR expectedOrientation = XMLoadFloat4(&frustum.Orientation);
    // A quaternion and its negative describe the same rotation, but this comparison is by
    // component, so both ways of building the frustum must also agree in sign.
    EXPECT_TRUE(XMVector4NearEqual(XMLoadFloat4(&moved.Orientation), expectedOrientation, XMVectorReplicate(1e-6f)));
    EXPECT_FLOAT_EQ(moved.Far, frustum.Far);

    // The world-space corners all lie on the frustum.
    XMFLOAT3 corners[BoundingFrustum::CORNER_COUNT];
    frustum.GetCorners(corners);
    // At far = 100 the slopes put the corner 100 up and 100 to the left. Left is world +Z here, so
    // z is -20 + 100 = 80.
    EXPECT_TRUE(Vector3Near(XMLoadFloat3(&corners[4]), {100, 100, -20 + 100}, 1e-3f)); // far left-top
    for (const XMFLOAT3& corner : corners) {
        const XMVECTOR p = XMLoadFloat3(&corner);
        // Exactly on the boundary, rounding could decide either way. Each corner is therefore
        // moved 0.1 percent towards (50, 0, -20), a point on the view axis well inside the
        // frustum.
        const XMVECTOR nudgedInside = p + (XMVectorSet(50, 0, -20, 0) - p) * 0.001f;
        EXPECT_EQ(frustum.Contains(nudgedInside), CONTAINS);
    }
}

TEST(BoundingOrientedBox, CornersAndContainment)
{
    // The quaternion is (0, sin 45, 0, cos 45). The turn swaps the x and z extents, so the box
    // covers x from 0 to 2 and z from -2 to 2.
    const BoundingOrientedBox box({1, 0, 0}, {2, 1, 1}, XMFLOAT4(0, 0.70710677f, 0, 0.70710677f)); // yaw 90
    XMFLOAT3 corners[BoundingOrientedBox::CORNER_COUNT];
    box.GetCorners(corners);
    BoundingBox hull;
    BoundingBox::CreateFromPoints(hull, BoundingOrientedBox::CORNER_COUNT, corners, sizeof(XMFLOAT3));
    EXPECT_TRUE(BoxIs(hull, {1, 0, 0}, {1, 1, 2}));
    // Both points would give the opposite answer without the rotation: z = 1.9 would be outside an
    // extent of 1, and x = 2.5 would be inside the range -1 to 3.
    EXPECT_EQ(box.Contains(XMVectorSet(1, 0, 1.9f, 0)), CONTAINS);
    EXPECT_EQ(box.Contains(XMVectorSet(2.5f, 0, 0, 0)), DISJOINT);

    BoundingFrustum frustum;
    // Near stays at its default of 0 and the slopes at ±1, so the box at depth 9 to 11 fits
    // easily, while the one behind the apex cannot touch the frustum.
    frustum.Far = 100;
    EXPECT_EQ(frustum.Contains(BoundingOrientedBox({0, 0, 10}, {1, 1, 1}, XMFLOAT4(0, 0, 0, 1))), CONTAINS);
    EXPECT_EQ(frustum.Contains(BoundingOrientedBox({0, 0, -10}, {1, 1, 1}, XMFLOAT4(0, 0, 0, 1))), DISJOINT);
}
