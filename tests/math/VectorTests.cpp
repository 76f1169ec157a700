// Vector operations, storage layout, constants and the processor check.
#include "MathTestSupport.h"

#include <DirectXMath.h>

#include <cstring>

using namespace DirectX;
using mathtest::Vec4;
using mathtest::VectorNear;

// Checks vector arithmetic, transforms, storage types and the processor test against values worked
// out by hand. Most checks load literals into a register, call one function and compare all four
// components, so what a three-component function leaves in w is tested too. The storage test goes
// the other way as well, writing registers to memory and reading single elements and raw floats
// back. No test depends on another.
TEST(AngleConversion, UsesTheSinglePrecisionConstants)
{
    EXPECT_EQ(XMConvertToRadians(1.0f), 0.017453292f);
    EXPECT_EQ(XMConvertToDegrees(1.0f), 57.295776f);
    // A field of view of 60 degrees is stored as about 1.0471976 radians.
    EXPECT_FLOAT_EQ(XMConvertToRadians(60.0f), 1.0471976f);
    EXPECT_FLOAT_EQ(XMConvertToDegrees(XM_PIDIV2), 90.0f);
}

TEST(VectorNormalize, ZeroStaysZeroAndOthersBecomeUnit)
{
    // The last input squares to 1e-30, still well above the smallest normal float of about
    // 1.2e-38, so its length is not lost and it must not be treated as zero.
    struct Case {
        Vec4 in, out;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{3, 4, 0, 0}, {0.6f, 0.8f, 0, 0}},
        {{0, 0, -5, 0}, {0, 0, -1, 0}},
        {{1e-15f, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const XMVECTOR v = XMVectorSet(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_TRUE(VectorNear(XMVector3Normalize(v), c.out))
            << "input " << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
    const XMVECTOR zero = XMVector3Normalize(XMVectorZero());
    // Dividing by a zero length would give 0 / 0, which is NaN and would spread through later
    // arithmetic.
    EXPECT_FALSE(XMVector3IsNaN(zero));
}

TEST(VectorCross, FollowsTheComponentFormula)
{
    // The last row has w values of 7 and 9 to show that they are ignored and w comes out as 0. Its
    // x is 2 * 6 − 3 * 5 = −3 and its y is 3 * 4 − 1 * 6 = 6.
    struct Case {
        Vec4 a, b, expected;
    } cases[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {{1, 2, 3, 7}, {4, 5, 6, 9}, {-3, 6, -3, 0}},
    };
    for (const Case& c : cases) {
        const XMVECTOR a = XMVectorSet(c.a[0], c.a[1], c.a[2], c.a[3]);
        const XMVECTOR b = XMVectorSet(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_TRUE(VectorNear(XMVector3Cross(a, b), c.expected));
    }
}

TEST(VectorBasics, DotLengthLerpAndOperators)
{
    const XMVECTOR a = XMVectorSet(1, 2, 3, 100);
    const XMVECTOR b = XMVectorSet(4, -5, 6, 100);
    // 3-D operations ignore w and replicate their result.
    EXPECT_TRUE(VectorNear(XMVector3Dot(a, b), {12, 12, 12, 12}));
    // The 3-D sum is 4 − 10 + 18 = 12, and w adds 100 * 100.
    EXPECT_TRUE(VectorNear(XMVector4Dot(a, b), {10012, 10012, 10012, 10012}));
    EXPECT_FLOAT_EQ(XMVectorGetX(XMVector3Length(XMVectorSet(2, 3, 6, 9))), 7.0f);
    EXPECT_FLOAT_EQ(XMVectorGetX(XMVector3LengthSq(XMVectorSet(2, 3, 6, 9))), 49.0f);

    // a + (b − a) × f: the translation key case of one key at 2 s to (10, 0, 0) at 1 s.
    EXPECT_TRUE(VectorNear(XMVectorLerp(XMVectorZero(), XMVectorSet(10, 0, 0, 0), 0.5f), {5, 0, 0, 0}));

    EXPECT_TRUE(VectorNear(a + b, {5, -3, 9, 200}));
    EXPECT_TRUE(VectorNear(a * 2.0f - b, {-2, 9, 0, 100}));
    EXPECT_TRUE(VectorNear(a + g_XMOne, {2, 3, 4, 101}));
    EXPECT_TRUE(VectorNear(-a, {-1, -2, -3, -100}));
    EXPECT_TRUE(VectorNear(XMVectorScale(a, 0.5f), {0.5f, 1, 1.5f, 50}));

    EXPECT_TRUE(VectorNear(XMVectorSetW(a, 1), {1, 2, 3, 1}));
    EXPECT_TRUE(VectorNear(XMVectorSplatY(a), {2, 2, 2, 2}));
    EXPECT_TRUE(VectorNear(XMVectorSwizzle<3, 2, 1, 0>(a), {100, 3, 2, 1}));
    // The digit picks the source, 0 for a and 1 for b, and the letter picks the component, so this
    // takes a.x, b.y, a.z and b.w.
    EXPECT_TRUE(
        VectorNear(XMVectorPermute<XM_PERMUTE_0X, XM_PERMUTE_1Y, XM_PERMUTE_0Z, XM_PERMUTE_1W>(a, b), {1, -5, 3, 100}));
    // Where the mask is set the second argument is taken: x and y come from b, z and w from a.
    EXPECT_TRUE(VectorNear(XMVectorSelect(a, b, g_XMSelect1100), {4, -5, 3, 100}));
    EXPECT_TRUE(VectorNear(XMVectorMin(a, b), {1, -5, 3, 100}));
    EXPECT_TRUE(VectorNear(XMVectorAbs(b), {4, 5, 6, 100}));
    // A comparison yields a bit mask for each component, not a number: 1 > 4 gives no bits, 2 > −5
    // gives all of them. It is therefore read as an integer.
    EXPECT_EQ(XMVectorGetIntX(XMVectorGreater(a, b)), 0u);
    EXPECT_EQ(XMVectorGetIntY(XMVectorGreater(a, b)), 0xFFFFFFFFu);
}

TEST(VectorTransform, PointsDirectionsAndHomogeneousVectors)
{
    // A view that translates by (0, 0, 5): points move, directions do not.
    const XMMATRIX view = XMMatrixTranslation(0, 0, 5);
    EXPECT_TRUE(VectorNear(XMVector4Transform(XMVectorSet(0, 0, 0, 1), view), {0, 0, 5, 1}));
    // With w = 0 the translation row is multiplied by zero and drops out.
    EXPECT_TRUE(VectorNear(XMVector4Transform(XMVectorSet(0, 0, 1, 0), view), {0, 0, 1, 0}));
    EXPECT_TRUE(VectorNear(XMVector3TransformNormal(XMVectorSet(1, 2, 3, 0), view), {1, 2, 3, 0}));

    // XMVector3Transform takes w as 1 and does not divide; TransformCoord divides.
    const XMMATRIX doubleW = XMMatrixSet(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 6, 2);
    // The input w of 7 is not used. x is 2 + 2 = 4 and w is 2, which TransformCoord then divides
    // by, giving x = 2.
    EXPECT_TRUE(VectorNear(XMVector3Transform(XMVectorSet(2, 2, 2, 7), doubleW), {4, 6, 8, 2}));
    EXPECT_TRUE(VectorNear(XMVector3TransformCoord(XMVectorSet(2, 2, 2, 7), doubleW), {2, 3, 4, 1}));

    // Row-vector convention: row 3 is the translation, rows 0-2 scale the axes.
    const XMMATRIX world = XMMatrixScaling(2, 3, 4) * XMMatrixTranslation(1, 2, 3);
    EXPECT_TRUE(VectorNear(XMVector3Transform(XMVectorSet(1, 1, 1, 0), world), {3, 5, 7, 1}));
}

TEST(Storage, LoadsAndStoresRowByRow)
{
    XMFLOAT4X4 stored;
    XMStoreFloat4x4(&stored, XMMatrixTranslation(1, 2, 3));
    EXPECT_EQ(stored.m[3][0], 1.0f);
    // The _42 name counts from one, so it is row 3, column 1 in the zero-based forms used around
    // it.
    EXPECT_EQ(stored._42, 2.0f);
    EXPECT_EQ(stored(3, 2), 3.0f);
    EXPECT_EQ(stored.m[0][3], 0.0f);

    // Byte layout: 16 floats in row order, as the GPU records expect.
    float raw[16];
    // Copying the bytes reads the real memory layout; index 12 is row 3, column 0.
    std::memcpy(raw, &stored, sizeof raw);
    EXPECT_EQ(raw[12], 1.0f);
    EXPECT_EQ(raw[15], 1.0f);

    XMFLOAT4X4A aligned(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&aligned) % 16, 0u);
    // The A variant requires a 16-byte aligned address, which the check above confirms for the
    // aligned type.
    const XMMATRIX loaded = XMLoadFloat4x4A(&aligned);
    EXPECT_EQ(XMVectorGetZ(loaded.r[1]), 7.0f);
    EXPECT_EQ(loaded(3, 3), 16.0f);

    const XMFLOAT3 f3(1, 2, 3);
    EXPECT_TRUE(VectorNear(XMLoadFloat3(&f3), {1, 2, 3, 0}));
    XMFLOAT4 f4;
    XMStoreFloat4(&f4, XMVectorSet(5, 6, 7, 8));
    EXPECT_EQ(f4.w, 8.0f);

    // Constants written as flat or nested lists convert to registers.
    const XMVECTORF32 flat = {1.0f, 2.0f, 3.0f, 4.0f};
    static const XMVECTORF32 nested = {{{5.0f, 6.0f, 7.0f, 8.0f}}};
    EXPECT_TRUE(VectorNear(flat + nested, {6, 8, 10, 12}));
    EXPECT_TRUE(VectorNear(XMVectorMultiply(flat, g_XMIdentityR1), {0, 2, 0, 0}));

    // Storage types start at zero.
    const XMFLOAT4X4 zero;
    EXPECT_EQ(zero._11, 0.0f);
    const XMFLOAT3 zero3;
    EXPECT_EQ(zero3.z, 0.0f);
}

TEST(ProcessorCheck, NeedsLeafOneWithSseAndSse2)
{
    // Leaf and register value are passed in as plain numbers, so processors other than the one
    // running the test can be imitated.
    struct Case {
        unsigned highestLeaf, edx;
        bool expected;
    } cases[] = {
        {1, (1u << 25) | (1u << 26), true},
        {13, 0xFFFFFFFFu, true},
        {0, (1u << 25) | (1u << 26), false}, // leaf 1 missing
        {1, 1u << 25, false},                // SSE only
        {1, 1u << 26, false},                // SSE2 only
        {1, (1u << 24) | (1u << 27), false}, // neighbouring bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(Internal::CpuidReportsSseAndSse2(c.highestLeaf, c.edx), c.expected)
            << "leaf " << c.highestLeaf << " edx " << std::hex << c.edx;
    // This one asks the real processor, so its result depends on the machine.
    EXPECT_TRUE(XMVerifyCPUSupport());
}
