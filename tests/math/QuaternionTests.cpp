// Quaternion construction, conversion to and from matrices, products and
// spherical interpolation.
#include "MathTestSupport.h"

#include <DirectXMath.h>

#include <cmath>

using namespace DirectX;
using mathtest::MatrixNear;
using mathtest::Vec4;
using mathtest::VectorNear;

namespace {

// The yaw a transform reports for its matrix: atan2(m[2][0], m[2][2]).
float YawDegrees(FXMMATRIX m)
{
    return XMConvertToDegrees(std::atan2(m.m[2][0], m.m[2][2]));
}

// world = S · R · T with R from roll-pitch-yaw, as a placement is built from
// yaw (x), pitch (y) and roll (z) in degrees.
XMMATRIX Placement(Vec4 position, Vec4 yawPitchRollDegrees, Vec4 scale)
{
    const XMVECTOR q = XMQuaternionRotationRollPitchYaw(XMConvertToRadians(yawPitchRollDegrees[1]),
                                                        XMConvertToRadians(yawPitchRollDegrees[0]),
                                                        XMConvertToRadians(yawPitchRollDegrees[2]));
    return XMMatrixScaling(scale[0], scale[1], scale[2]) * XMMatrixRotationQuaternion(q) *
           XMMatrixTranslation(position[0], position[1], position[2]);
}

} // namespace

TEST(RollPitchYaw, PlacementCases)
{
    // No children: identity.
    EXPECT_TRUE(MatrixNear(Placement({0, 0, 0}, {0, 0, 0}, {1, 1, 1}), mathtest::Identity4(), 0.0f));
    // Scale 2 with no rotation.
    EXPECT_TRUE(MatrixNear(Placement({0, 0, 0}, {0, 0, 0}, {2, 2, 2}),
                           {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}}, 0.0f));
    // Yaw 90 turns local Z onto world X; row 3 is the position.
    const XMMATRIX yawed = Placement({1, 2, 3}, {90, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(MatrixNear(yawed, {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}}}, 1e-6f));
    EXPECT_TRUE(VectorNear(XMVector3TransformNormal(XMVectorSet(0, 0, 1, 0), yawed), {1, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(VectorNear(XMQuaternionRotationRollPitchYaw(0, XMConvertToRadians(90), 0),
                           {0, 0.70710677f, 0, 0.70710677f}, 1e-7f));
}

TEST(RollPitchYaw, RollThenPitchThenYaw)
{
    const float pitch = 0.4f, yaw = -1.2f, roll = 2.1f;
    const XMMATRIX expected = XMMatrixRotationZ(roll) * XMMatrixRotationX(pitch) * XMMatrixRotationY(yaw);
    const XMMATRIX fromQuaternion = XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYaw(pitch, yaw, roll));
    const XMMATRIX direct = XMMatrixRotationRollPitchYaw(pitch, yaw, roll);
    const XMMATRIX fromVector =
        XMMatrixRotationQuaternion(XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0)));
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(XMVector4NearEqual(fromQuaternion.r[row], expected.r[row], XMVectorReplicate(1e-6f))) << row;
        EXPECT_TRUE(XMVector4NearEqual(direct.r[row], expected.r[row], XMVectorReplicate(1e-6f))) << row;
        EXPECT_TRUE(XMVector4NearEqual(fromVector.r[row], expected.r[row], XMVectorReplicate(1e-6f))) << row;
    }

    // The yaw/pitch/roll a transform derives from its matrix invert the build.
    XMFLOAT4X4 m;
    XMStoreFloat4x4(&m, expected);
    EXPECT_NEAR(std::atan2(m.m[2][0], m.m[2][2]), yaw, 1e-5f);
    EXPECT_NEAR(std::asin(-m.m[2][1]), pitch, 1e-5f);
    EXPECT_NEAR(std::atan2(m.m[0][1], m.m[1][1]), roll, 1e-5f);
}

TEST(RollPitchYaw, RotationKeyAnglesReadBack)
{
    // A rotation key edited to (90, 0, 0) with pitch first is a quarter turn about X ...
    const XMVECTOR q = XMQuaternionRotationRollPitchYaw(XMConvertToRadians(90), 0, 0);
    EXPECT_TRUE(VectorNear(q, {0.70710677f, 0, 0, 0.70710677f}, 1e-7f));
    // ... and the key display reads back (90, 0, 0).
    const float x = XMVectorGetX(q), y = XMVectorGetY(q), z = XMVectorGetZ(q), w = XMVectorGetW(q);
    const float aboutX = std::atan2(2 * (x * w + y * z), w * w - x * x - y * y + z * z);
    const float aboutY = std::asin(2 * (w * y - x * z));
    const float aboutZ = std::atan2(2 * (x * y + z * w), w * w + x * x - y * y - z * z);
    EXPECT_NEAR(XMConvertToDegrees(aboutX), 90.0f, 0.05f);
    EXPECT_NEAR(XMConvertToDegrees(aboutY), 0.0f, 0.05f);
    EXPECT_NEAR(XMConvertToDegrees(aboutZ), 0.0f, 0.05f);

    // A placement with yaw 90 reports yaw 90 from its matrix.
    EXPECT_NEAR(YawDegrees(Placement({0, 0, 0}, {90, 0, 0}, {1, 1, 1})), 90.0f, 1e-4f);
}

TEST(QuaternionFromMatrix, EachDiagonalBranchRecoversTheQuaternion)
{
    // The largest component is x, y, z and w in turn, so every branch runs.
    const Vec4 inputs[] = {
        {0.9f, 0.2f, -0.3f, 0.1f},
        {0.1f, -0.8f, 0.3f, 0.4f},
        {-0.3f, 0.2f, 0.85f, 0.3f},
        {0.1f, 0.3f, -0.2f, 0.9f},
        {0, 0, 0, 1},
        {1, 0, 0, 0},
    };
    for (const Vec4& in : inputs) {
        XMVECTOR q = XMQuaternionNormalize(XMVectorSet(in[0], in[1], in[2], in[3]));
        const XMVECTOR back = XMQuaternionRotationMatrix(XMMatrixRotationQuaternion(q));
        // The branch's own component comes out positive; q and −q are one rotation.
        if (XMVectorGetX(XMQuaternionDot(back, q)) < 0)
            q = -q;
        EXPECT_TRUE(VectorNear(back, {XMVectorGetX(q), XMVectorGetY(q), XMVectorGetZ(q), XMVectorGetW(q)}, 1e-6f))
            << in[0] << "," << in[1] << "," << in[2] << "," << in[3];
    }
}

TEST(QuaternionFromMatrix, ScaledMatricesAreUsedAsTheyAre)
{
    // 2 · Ry(90°): the raw result is not unit length, and normalised it is a
    // turn of about 73.7°, not 90°.
    const XMMATRIX scaled = XMMatrixScaling(2, 2, 2) * XMMatrixRotationY(XM_PIDIV2);
    const XMVECTOR raw = XMQuaternionRotationMatrix(scaled);
    EXPECT_TRUE(VectorNear(raw, {0, 0.8660254f, 0, 1.1547005f}, 1e-6f));
    EXPECT_TRUE(VectorNear(XMQuaternionNormalize(raw), {0, 0.6f, 0, 0.8f}, 1e-6f));
}

TEST(QuaternionProducts, MultiplyRotateAndInverseMatchMatrices)
{
    const XMVECTOR q1 = XMQuaternionRotationRollPitchYaw(0.3f, 1.0f, -0.2f);
    const XMVECTOR q2 = XMQuaternionRotationAxis(XMVectorSet(1, 1, 0, 0), 0.7f);
    // q1 then q2, like the matrix product R(q1) × R(q2).
    const XMMATRIX expected = XMMatrixRotationQuaternion(q1) * XMMatrixRotationQuaternion(q2);
    const XMMATRIX product = XMMatrixRotationQuaternion(XMQuaternionMultiply(q1, q2));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(XMVector4NearEqual(product.r[row], expected.r[row], XMVectorReplicate(1e-6f))) << row;

    const XMVECTOR v = XMVectorSet(3, -1, 2, 0);
    const XMVECTOR byMatrix = XMVector3TransformNormal(v, XMMatrixRotationQuaternion(q2));
    EXPECT_TRUE(XMVector3NearEqual(XMVector3Rotate(v, q2), byMatrix, XMVectorReplicate(1e-5f)));
    EXPECT_TRUE(XMVector3NearEqual(XMVector3InverseRotate(byMatrix, q2), v, XMVectorReplicate(1e-5f)));
    EXPECT_TRUE(VectorNear(XMQuaternionMultiply(q1, XMQuaternionInverse(q1)), {0, 0, 0, 1}, 1e-6f));
    EXPECT_TRUE(VectorNear(XMQuaternionConjugate(XMVectorSet(1, 2, 3, 4)), {-1, -2, -3, 4}));
    EXPECT_TRUE(VectorNear(XMQuaternionIdentity(), {0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(XMVectorGetX(XMQuaternionLength(XMQuaternionNormalize(XMVectorSet(1, 2, 3, 4)))), 1.0f);
}

TEST(QuaternionSlerp, TakesTheShorterArc)
{
    const XMVECTOR yaw350 = XMQuaternionRotationRollPitchYaw(0, XMConvertToRadians(350), 0);
    const XMVECTOR yaw10 = XMQuaternionRotationRollPitchYaw(0, XMConvertToRadians(10), 0);
    // The two are 20° apart through 0°, although their dot product is negative.
    ASSERT_LT(XMVectorGetX(XMQuaternionDot(yaw350, yaw10)), 0.0f);

    const XMVECTOR half = XMQuaternionSlerp(yaw350, yaw10, 0.5f);
    EXPECT_TRUE(VectorNear(half, {0, 0, 0, -1}, 1e-6f));
    EXPECT_NEAR(YawDegrees(XMMatrixRotationQuaternion(half)), 0.0f, 1e-4f);
    EXPECT_NEAR(YawDegrees(XMMatrixRotationQuaternion(XMQuaternionSlerp(yaw350, yaw10, 0.25f))), -5.0f, 1e-3f);
    EXPECT_NEAR(YawDegrees(XMMatrixRotationQuaternion(XMQuaternionSlerp(yaw350, yaw10, 0.75f))), 5.0f, 1e-3f);

    EXPECT_TRUE(
        VectorNear(XMQuaternionSlerp(yaw350, yaw10, 0.0f), {0, XMVectorGetY(yaw350), 0, XMVectorGetW(yaw350)}, 1e-6f));
    // At f = 1 the result is −q10, the same rotation as q10.
    EXPECT_TRUE(
        VectorNear(XMQuaternionSlerp(yaw350, yaw10, 1.0f), {0, -XMVectorGetY(yaw10), 0, -XMVectorGetW(yaw10)}, 1e-6f));
}

TEST(QuaternionSlerp, NearlyParallelInputsBlendLinearlyWithoutRenormalising)
{
    const XMVECTOR a = XMQuaternionIdentity();
    const XMVECTOR b = XMQuaternionRotationRollPitchYaw(0, 0.004f, 0); // cos of the half angle > 0.99999
    ASSERT_GE(XMVectorGetX(XMQuaternionDot(a, b)), 0.99999f);
    const float f = 0.3f;
    const XMVECTOR result = XMQuaternionSlerp(a, b, f);
    const XMVECTOR linear = a * (1.0f - f) + b * f;
    EXPECT_TRUE(XMVector4Equal(result, linear));
    EXPECT_LT(XMVectorGetX(XMQuaternionLength(result)), 1.0f);

    // Just below the cut-over the spherical weights are used, staying unit length.
    const XMVECTOR c = XMQuaternionRotationRollPitchYaw(0, 0.02f, 0);
    ASSERT_LT(XMVectorGetX(XMQuaternionDot(a, c)), 0.99999f);
    EXPECT_NEAR(XMVectorGetX(XMQuaternionLength(XMQuaternionSlerp(a, c, f))), 1.0f, 1e-6f);
    EXPECT_NEAR(YawDegrees(XMMatrixRotationQuaternion(XMQuaternionSlerp(a, c, f))), XMConvertToDegrees(0.006f), 1e-4f);
}

TEST(Interpolation, OneTranslationKeyHalfway)
{
    // Start at the origin, one key at 2 s at (10, 0, 0): at 1 s the world matrix sits at (5, 0, 0).
    const float f = (1.0f - 0.0f) / (2.0f - 0.0f);
    const XMVECTOR translation = XMVectorLerp(XMVectorZero(), XMVectorSet(10, 0, 0, 0), f);
    const XMVECTOR rotation = XMQuaternionSlerp(XMQuaternionIdentity(), XMQuaternionIdentity(), f);
    const XMMATRIX world = XMMatrixAffineTransformation(g_XMOne, XMVectorZero(), rotation, translation);
    EXPECT_TRUE(MatrixNear(world, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}}));
}
