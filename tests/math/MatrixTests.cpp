// Matrix products, inverse, transforms, projections and decomposition.
#include "MathTestSupport.h"

#include <DirectXMath.h>

#include <cmath>

using namespace DirectX;
using mathtest::Identity4;
using mathtest::MatrixNear;
using mathtest::Vec4;
using mathtest::Vector3Near;
using mathtest::VectorNear;

namespace {

// Checks matrix functions against hand-worked values, against each other and against their
// quaternion forms. Vectors are rows multiplied from the left, so a product reads left to right
// and S * R * T scales first. SomeAffine builds such a product with uneven positive scales, which
// the inverse test and the decomposition round trip both use. The tests share no changing state
// and can run in any order. Tables of named cases run through one loop, and the name is added to a
// failure message.
XMMATRIX SomeAffine()
{
    return XMMatrixScaling(1.5f, 0.5f, 2.0f) * XMMatrixRotationRollPitchYaw(0.3f, -1.1f, 0.7f) *
           XMMatrixTranslation(4, -2, 9);
}

} // namespace

TEST(MatrixMultiply, AppliesTheLeftMatrixFirst)
{
    const XMVECTOR p = XMVectorSet(1, 1, 1, 1);
    // Doubling (1, 1, 1) and then moving it by (1, 2, 3) gives (3, 4, 5); moving first gives (2,
    // 3, 4), which doubles to (4, 6, 8). The two results differ, so a swapped product order cannot
    // pass.
    EXPECT_TRUE(
        VectorNear(XMVector3Transform(p, XMMatrixScaling(2, 2, 2) * XMMatrixTranslation(1, 2, 3)), {3, 4, 5, 1}));
    EXPECT_TRUE(
        VectorNear(XMVector3Transform(p, XMMatrixTranslation(1, 2, 3) * XMMatrixScaling(2, 2, 2)), {4, 6, 8, 1}));

    // Against the textbook sum over k of a[i][k] b[k][j].
    const XMMATRIX a = XMMatrixSet(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const XMMATRIX b = XMMatrixSet(2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1);
    const XMMATRIX product = XMMatrixMultiply(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float expected = 0;
            for (int k = 0; k < 4; ++k)
                expected += a.m[i][k] * b.m[k][j];
            // Exact equality is fair here: the entries are small integers, so each product and sum
            // is exact in float and the order of the additions cannot change the result.
            EXPECT_EQ(product.m[i][j], expected) << i << "," << j;
        }
    // operator*= must agree with XMMatrixMultiply. The product is copied out element by element
    // because MatrixNear takes its expected side as a float array.
    XMMATRIX accumulated = a;
    accumulated *= b;
    EXPECT_TRUE(MatrixNear(accumulated, {{{product.m[0][0], product.m[0][1], product.m[0][2], product.m[0][3]},
                                          {product.m[1][0], product.m[1][1], product.m[1][2], product.m[1][3]},
                                          {product.m[2][0], product.m[2][1], product.m[2][2], product.m[2][3]},
                                          {product.m[3][0], product.m[3][1], product.m[3][2], product.m[3][3]}}}));
}

TEST(MatrixTranspose, SwapsRowsAndColumns)
{
    const XMMATRIX t = XMMatrixTranspose(XMMatrixSet(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    EXPECT_TRUE(MatrixNear(t, {{{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}}));
}

TEST(MatrixInverse, UndoesGeneralMatricesAndReportsTheDeterminant)
{
    // The dense case has to stay fifth, because the check after the loop reads it as cases[4].
    struct Case {
        const char* name;
        XMMATRIX m;
        // NAN means that the loop has no hand value to compare. For the affine case the rotation
        // has determinant 1, so the product of the scales remains: 1.5 * 0.5 * 2 = 1.5.
        float determinant;
    } cases[] = {
        {"identity", XMMatrixIdentity(), 1.0f},
        {"scale", XMMatrixScaling(2, 4, 0.5f), 4.0f},
        {"affine", SomeAffine(), 1.5f * 0.5f * 2.0f},
        {"perspective", XMMatrixPerspectiveFovLH(1.2f, 1.5f, 0.1f, 100.0f), NAN},
        {"dense", XMMatrixSet(2, 1, 0, 3, 1, 3, 2, 0, 0, 4, 1, 1, 5, 0, 2, 1), NAN},
    };
    for (const Case& c : cases) {
        XMVECTOR det;
        const XMMATRIX inverse = XMMatrixInverse(&det, c.m);
        // Both orders are checked, and the tolerance is wider than the default because rounding
        // builds up through the inverse and the product.
        EXPECT_TRUE(MatrixNear(c.m * inverse, Identity4(), 2e-5f)) << c.name;
        EXPECT_TRUE(MatrixNear(inverse * c.m, Identity4(), 2e-5f)) << c.name;
        // The determinant handed out by the inverse must match the separate determinant function;
        // the next check expects it replicated, comparing x with w.
        EXPECT_FLOAT_EQ(XMVectorGetX(det), XMVectorGetX(XMMatrixDeterminant(c.m))) << c.name;
        EXPECT_EQ(XMVectorGetX(det), XMVectorGetW(det)) << c.name;
        if (!std::isnan(c.determinant)) {
            EXPECT_NEAR(XMVectorGetX(det), c.determinant, 1e-5f) << c.name;
        }
    }
    // Determinant of the dense case by hand (expansion along the first row).
    EXPECT_FLOAT_EQ(XMVectorGetX(XMMatrixDeterminant(cases[4].m)), 20.0f);

    // The determinant output is optional.
    EXPECT_TRUE(MatrixNear(XMMatrixInverse(nullptr, XMMatrixTranslation(1, 2, 3)),
                           {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}}}));
}

TEST(MatrixInverse, SingularInputIsNotValidated)
{
    XMVECTOR det;
    // A zero y scale makes the determinant 1 * 0 * 1 = 0. The call still returns a matrix, so a
    // caller who may have singular input must look at the determinant before using the result.
    const XMMATRIX inverse = XMMatrixInverse(&det, XMMatrixScaling(1, 0, 1));
    EXPECT_EQ(XMVectorGetX(det), 0.0f);
    // Either outcome is accepted, since dividing by the zero determinant gives infinity for a
    // nonzero element and NaN for a zero one.
    EXPECT_TRUE(XMMatrixIsNaN(inverse) || XMMatrixIsInfinite(inverse));
}

TEST(MatrixRotation, TurnsInTheLeftHandedSense)
{
    const float quarter = XM_PIDIV2;
    struct Case {
        const char* name;
        XMMATRIX m;
        // Directions with w = 0, each paired with where a quarter turn should carry it.
        Vec4 from, to;
    } cases[] = {
        {"X turns +Y to +Z", XMMatrixRotationX(quarter), {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"Y turns +Z to +X", XMMatrixRotationY(quarter), {0, 0, 1, 0}, {1, 0, 0, 0}},
        {"Y turns +X to -Z", XMMatrixRotationY(quarter), {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"Z turns +X to +Y", XMMatrixRotationZ(quarter), {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"normal +Y like Y", XMMatrixRotationNormal(XMVectorSet(0, 1, 0, 0), quarter), {0, 0, 1, 0}, {1, 0, 0, 0}},
        {"axis is normalised", XMMatrixRotationAxis(XMVectorSet(0, 0, 7, 0), quarter), {1, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const XMVECTOR v = XMVectorSet(c.from[0], c.from[1], c.from[2], c.from[3]);
        // The tolerance is needed because XM_PIDIV2 is a rounded value, so the computed cosine
        // need not be exactly zero.
        EXPECT_TRUE(VectorNear(XMVector3TransformNormal(v, c.m), c.to, 1e-6f)) << c.name;
    }

    // About an arbitrary axis it matches the quaternion form.
    const XMVECTOR axis = XMVector3Normalize(XMVectorSet(1, -2, 0.5f, 0));
    const XMMATRIX viaNormal = XMMatrixRotationNormal(axis, 0.8f);
    const XMMATRIX viaQuaternion = XMMatrixRotationQuaternion(XMQuaternionRotationNormal(axis, 0.8f));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(XMVector4NearEqual(viaNormal.r[row], viaQuaternion.r[row], XMVectorReplicate(1e-6f))) << row;
}

TEST(MatrixAffine, ComposesScaleRotationTranslation)
{
    const XMVECTOR q = XMQuaternionRotationRollPitchYaw(0.2f, 0.9f, -0.4f);
    // The arguments are scale, rotation origin, rotation and translation. With the origin at zero
    // the result reduces to the plain S * R * T product built below.
    const XMMATRIX affine =
        XMMatrixAffineTransformation(XMVectorSet(2, 3, 4, 0), XMVectorZero(), q, XMVectorSet(5, 6, 7, 0));
    const XMMATRIX expected = XMMatrixScaling(2, 3, 4) * XMMatrixRotationQuaternion(q) * XMMatrixTranslation(5, 6, 7);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(XMVector4NearEqual(affine.r[row], expected.r[row], XMVectorReplicate(1e-6f))) << row;

    // With a rotation origin the rotation happens about that point.
    const XMMATRIX aboutPoint = XMMatrixAffineTransformation(
        g_XMOne, XMVectorSet(1, 0, 0, 0), XMQuaternionRotationRollPitchYaw(0, XM_PIDIV2, 0), XMVectorZero());
    // The rotation origin itself must not move. The input w of 0 does not matter, because
    // XMVector3Transform takes it as 1.
    EXPECT_TRUE(VectorNear(XMVector3Transform(XMVectorSet(1, 0, 0, 0), aboutPoint), {1, 0, 0, 1}, 1e-6f));
    // Relative to the origin (1, 0, 0) this point is (0, 0, 1); the quarter turn about Y makes
    // that (1, 0, 0), and adding the origin back gives (2, 0, 0).
    EXPECT_TRUE(VectorNear(XMVector3Transform(XMVectorSet(1, 0, 1, 0), aboutPoint), {2, 0, 0, 1}, 1e-6f));
}

TEST(MatrixDecompose, SplitsScaleRotationAndTranslation)
{
    // A marker value that shows which outputs a call has written. The shear case relies on it:
    // scale and translation are filled in even though the call fails, while rotation keeps its
    // nines.
    const XMVECTOR untouched = XMVectorSet(9, 9, 9, 9);
    // Sine and cosine of 45 degrees, the half angle that a 90 degree turn has in a quaternion.
    const float h = 0.70710678f;
    struct Case {
        const char* name;
        XMMATRIX m;
        bool ok;
        Vec4 scale, rotation, translation;
    } cases[] = {
        {"S(2) Ry(90) T(1,2,3)",
         XMMatrixScaling(2, 2, 2) * XMMatrixRotationY(XM_PIDIV2) * XMMatrixTranslation(1, 2, 3),
         true,
         {2, 2, 2, 0},
         {0, h, 0, h},
         {1, 2, 3, 1}},
        // Mirrored: the longest axis takes the sign; ties go to the lower index.
        {"mirror x", XMMatrixScaling(-1, 1, 1), true, {-1, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"mirror longest", XMMatrixScaling(1, -2, 1), true, {1, -2, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        // Yaw 350 degrees comes back with a positive w.
        {"yaw 350",
         XMMatrixRotationY(XMConvertToRadians(350)),
         true,
         {1, 1, 1, 0},
         {0, -0.0871557f, 0, 0.9961947f},
         {0, 0, 0, 1}},
        // A degenerate axis is rebuilt from the other two.
        {"zero y scale", XMMatrixScaling(2, 0, 3), true, {2, 0, 3, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        // All axes degenerate: a basis is invented, giving a half turn about X.
        {"zero scale",
         XMMatrixScaling(0, 0, 0) * XMMatrixTranslation(4, 5, 6),
         true,
         {0, 0, 0, 0},
         {1, 0, 0, 0},
         {4, 5, 6, 1}},
        // Sheared: not a rotation, the quaternion is left alone.
        {"shear",
         XMMatrixSet(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1),
         false,
         {1, 1.4142135f, 1, 0},
         {9, 9, 9, 9},
         {7, 8, 9, 1}},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a result left from the previous one cannot pass for output
        // of this call.
        XMVECTOR scale = untouched, rotation = untouched, translation = untouched;
        EXPECT_EQ(XMMatrixDecompose(&scale, &rotation, &translation, c.m), c.ok) << c.name;
        // The scale is the length of each of the first three rows. In the shear case row 1 is (1,
        // 1, 0), hence 1.4142135.
        EXPECT_TRUE(Vector3Near(scale, c.scale, 1e-5f)) << c.name;
        // All four components count, including the sign, although q and −q are the same rotation.
        // Yaw 350 has a half angle of 175 degrees, so y = 0.087 and w = −0.996; the expected value
        // is that quaternion negated.
        EXPECT_TRUE(VectorNear(rotation, c.rotation, 1e-5f)) << c.name;
        EXPECT_TRUE(Vector3Near(translation, c.translation, 1e-6f)) << c.name;
    }
}

TEST(MatrixDecompose, RebuildsTheSameAffineMatrix)
{
    const XMMATRIX m = SomeAffine();
    XMVECTOR scale, rotation = XMQuaternionIdentity(), translation;
    // ASSERT ends the test here on failure, as there would be no valid rotation to rebuild from.
    ASSERT_TRUE(XMMatrixDecompose(&scale, &rotation, &translation, m));
    // The rebuild can only match because SomeAffine scales before it rotates and so has no shear.
    const XMMATRIX rebuilt = XMMatrixAffineTransformation(scale, XMVectorZero(), rotation, translation);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(XMVector4NearEqual(rebuilt.r[row], m.r[row], XMVectorReplicate(1e-5f))) << row;
}

TEST(Projection, PerspectiveFovRoundTripsFieldOfViewAndAspect)
{
    struct Case {
        float fovDegrees, width, height;
    } cases[] = {{90, 1280, 720}, {90, 800, 600}, {60, 1280, 720}, {60, 800, 600}};
    for (const Case& c : cases) {
        const float fov = XMConvertToRadians(c.fovDegrees);
        const float aspect = c.width / c.height;
        // Element [1][1] is the cotangent of half the field of view, and [0][0] is the same value
        // divided by the aspect ratio. The two read-backs below undo exactly that.
        const XMMATRIX p = XMMatrixPerspectiveFovLH(fov, aspect, 0.1f, 100.0f);
        XMFLOAT4X4 stored;
        XMStoreFloat4x4(&stored, p);
        // What a camera reads back from its projection.
        EXPECT_NEAR(2.0f * std::atan(1.0f / stored.m[1][1]), fov, 1e-6f) << c.fovDegrees;
        // This compares exactly. Dividing by a rounded quotient need not return the aspect bit for
        // bit, so a newly added size may miss by a rounding step.
        EXPECT_EQ(stored.m[1][1] / stored.m[0][0], aspect) << c.fovDegrees << " " << c.width << "x" << c.height;
    }

    // At 90 degrees the cotangent is 1, so x scales by 720 / 1280 = 0.5625. Depth scales by 100 /
    // 99.9 = 1.001001 and shifts by −0.1 times that.
    const XMMATRIX p = XMMatrixPerspectiveFovLH(XMConvertToRadians(90), 1280.0f / 720.0f, 0.1f, 100.0f);
    EXPECT_TRUE(
        MatrixNear(p, {{{0.5625f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.001001f, 1}, {0, 0, -0.1001001f, 0}}}, 1e-6f));
    // Near maps to depth 0 and far to depth 1.
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, 0.1f, 0), p)), 0.0f, 1e-6f);
    // At z = 100 the row sum is 100.1001 − 0.1001 = 100 and w is also 100, so the divide gives 1.
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, 100, 0), p)), 1.0f, 1e-6f);
}

TEST(Projection, OrthographicOffCenterBoxes)
{
    // The shadow box around a sphere of centre (0, 0, 10) and radius 5.
    const XMMATRIX shadow = XMMatrixOrthographicOffCenterLH(-5, 5, -5, 5, 5, 15);
    // Width and height are 10, giving 2 / 10 = 0.2. Depth runs from 10 − 5 to 10 + 5, giving 1 /
    // 10 = 0.1 and an offset of −5 * 0.1 = −0.5.
    EXPECT_TRUE(MatrixNear(shadow, {{{0.2f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, -0.5f, 1}}}));
    EXPECT_TRUE(VectorNear(XMVector3TransformCoord(XMVectorSet(5, 5, 15, 0), shadow), {1, 1, 1, 1}));
    EXPECT_TRUE(VectorNear(XMVector3TransformCoord(XMVectorSet(-5, -5, 5, 0), shadow), {-1, -1, 0, 1}));

    // The GUI projection for a display at (0, 0) of 800 × 600 (top-left origin).
    const XMMATRIX gui = XMMatrixOrthographicOffCenterLH(0, 800, 600, 0, -1, 1);
    // Bottom is 600 and top is 0, so the y scale 2 / (0 − 600) is negative: y = 0 lands on 1 and y
    // = 600 on −1. Depth −1 to 1 puts z = 0 at 0.5.
    EXPECT_TRUE(MatrixNear(gui, {{{0.0025f, 0, 0, 0}, {0, -1.0f / 300.0f, 0, 0}, {0, 0, 0.5f, 0}, {-1, 1, 0.5f, 1}}}));

    // The centred form takes a width and height instead of edges: 2 / 10 and 2 / 20, with depth 1
    // / (3 − 1) and offset −0.5.
    const XMMATRIX centred = XMMatrixOrthographicLH(10, 20, 1, 3);
    EXPECT_TRUE(MatrixNear(centred, {{{0.2f, 0, 0, 0}, {0, 0.1f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, -0.5f, 1}}}));
}

TEST(ViewMatrix, LookAtMovesTheEyeToTheOriginLookingDownZ)
{
    const XMVECTOR eye = XMVectorSet(0, 0, -10, 1);
    // The second argument is a point to look at, not a direction. Target minus eye is (10, 0, 0),
    // so the camera faces +X.
    const XMMATRIX view = XMMatrixLookAtLH(eye, XMVectorSet(10, 0, -10, 1), XMVectorSet(0, 1, 0, 0));
    EXPECT_TRUE(Vector3Near(XMVector3Transform(eye, view), {0, 0, 0, 0}, 1e-6f));
    // A point 15 units ahead of the eye ends up at z = 15, and in the next check one 2 units above
    // it at y = 2.
    EXPECT_TRUE(Vector3Near(XMVector3Transform(XMVectorSet(15, 0, -10, 1), view), {0, 0, 15, 0}, 1e-5f));
    EXPECT_TRUE(Vector3Near(XMVector3Transform(XMVectorSet(0, 2, -10, 1), view), {0, 2, 0, 0}, 1e-6f));
    // Looking along +X, the right hand points to −Z.
    EXPECT_TRUE(Vector3Near(XMVector3Transform(XMVectorSet(0, 0, -11, 1), view), {1, 0, 0, 0}, 1e-6f));
}
