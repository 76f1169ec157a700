// Bone key evaluation, clip end times and the final bone transforms of a skinned model.

#include "assets/SkinnedData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DirectX;

namespace {

// Builds bones, clips and a two-bone skeleton by hand and compares what the animation code returns
// with matrices composed from DirectXMath calls. Keys and QuaternionZ produce the key lists, and
// ExpectMatrixNear compares element by element so that a failure names its row and column. The
// TwoBoneChain fixture puts such keys into the clip "Bend", which its tests sample through
// GetFinalTransforms. Where a test must tell written entries from untouched ones, the output list
// is filled with a marker matrix first.
XMFLOAT4X4 Stored(FXMMATRIX m)
{
    XMFLOAT4X4 out;
    XMStoreFloat4x4(&out, m);
    return out;
}

void ExpectMatrixNear(const XMFLOAT4X4& actual, FXMMATRIX expectedMatrix, const std::string& what)
{
    const XMFLOAT4X4 expected = Stored(expectedMatrix);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// The three lists are independent: they may differ in length and key times, and one may be empty.
std::shared_ptr<BoneAnimation> Keys(std::vector<TranslationKey> t, std::vector<RotationKey> r, std::vector<ScaleKey> s)
{
    auto bone = std::make_shared<BoneAnimation>();
    bone->translations = std::move(t);
    bone->rotations = std::move(r);
    bone->scales = std::move(s);
    return bone;
}

// Roll, the third argument, is the turn about z. A quaternion holds half the angle, so XM_PIDIV2
// gives about (0, 0, 0.707, 0.707).
XMFLOAT4 QuaternionZ(float radians)
{
    XMFLOAT4 q;
    XMStoreFloat4(&q, XMQuaternionRotationRollPitchYaw(0.0f, 0.0f, radians));
    return q;
}

const XMFLOAT4 NoTurn(0.0f, 0.0f, 0.0f, 1.0f);

TEST(BoneAnimation, InterpolatesLikeActorTracksClampedAtBothEnds)
{
    const auto bone = Keys({{1.0f, {0, 0, 0}}, {3.0f, {4, 0, 0}}}, {{1.0f, NoTurn}, {3.0f, QuaternionZ(XM_PIDIV2)}},
                           {{1.0f, {1, 1, 1}}, {3.0f, {3, 1, 1}}});
    // With keys at 1 and 3, time 2 is (2 - 1) / (3 - 1) = 0.5 of the way: x = 2, scale 2, 45
    // degrees. Time 0 takes the first key and time 9 the last.
    const struct {
        float seconds;
        float x, scaleX, angle;
    } cases[] = {{0.0f, 0.0f, 1.0f, 0.0f},
                 {2.0f, 2.0f, 2.0f, XM_PIDIV4},
                 {3.0f, 4.0f, 3.0f, XM_PIDIV2},
                 {9.0f, 4.0f, 3.0f, XM_PIDIV2}};
    for (const auto& c : cases) {
        // Vectors are rows here, so the leftmost matrix applies first: scale, then turn, then
        // move. In another order the translation itself would be scaled or turned.
        const XMMATRIX expected =
            XMMatrixScaling(c.scaleX, 1.0f, 1.0f) * XMMatrixRotationZ(c.angle) * XMMatrixTranslation(c.x, 0.0f, 0.0f);
        ExpectMatrixNear(bone->Interpolate(c.seconds), expected, "t = " + std::to_string(c.seconds));
    }
    // Any empty list gives the identity.
    ExpectMatrixNear(Keys({{0.0f, {5, 5, 5}}}, {}, {{0.0f, {2, 2, 2}}})->Interpolate(0.0f), XMMatrixIdentity(),
                     "without rotation keys");
}

TEST(AnimationClip, EndsWithTheLatestLastKeyOfAnyList)
{
    AnimationClip clip;
    // The null entry stands for a bone without keys and has to be skipped. The last keys lie at 1,
    // 2 and 0.5, so the end comes from the rotations, not from the first list.
    clip.boneAnimations = {nullptr, Keys({{0.0f, {}}, {1.0f, {}}}, {{0.0f, NoTurn}, {2.0f, NoTurn}},
                                         {{0.0f, {1, 1, 1}}, {0.5f, {1, 1, 1}}})};
    EXPECT_FLOAT_EQ(clip.GetClipEndTime(), 2.0f);
    EXPECT_FLOAT_EQ(AnimationClip().GetClipEndTime(), 0.0f);

    SkinnedData data;
    data.animations["Walk"] = clip;
    EXPECT_FLOAT_EQ(data.GetClipEndTime("Walk"), 2.0f);
    EXPECT_FLOAT_EQ(data.GetClipEndTime("Run"), 0.0f);
}

// Root at the origin, Child one unit above it (offset = translation(0, -1, 0)), keys on the
// child only: the root keeps its offset, the child is offset × childLocal × rootLocal.
class TwoBoneChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entry 1 holds 0, which makes bone 0 the parent of bone 1.
        data.boneHierarchy = {0, 0};
        data.boneOffsets = {Stored(XMMatrixIdentity()), Stored(XMMatrixTranslation(0.0f, -1.0f, 0.0f))};
        AnimationClip clip;
        clip.boneAnimations = {
            nullptr, Keys({{0.0f, {0, 1, 0}}}, {{0.0f, NoTurn}, {2.0f, QuaternionZ(XM_PIDIV2)}}, {{0.0f, {1, 1, 1}}})};
        data.animations["Bend"] = clip;
        data.clipOrder = {"Bend"};
    }

    // A point carried by one bone: p × transpose(final).
    static XMFLOAT3 Carry(const XMFLOAT4X4& final, XMFLOAT3 p)
    {
        // The final matrices are stored transposed, while XMVector3Transform multiplies a row
        // vector, so the transpose is undone before the point is transformed.
        XMFLOAT3 out;
        XMStoreFloat3(&out, XMVector3Transform(XMLoadFloat3(&p), XMMatrixTranspose(XMLoadFloat4x4(&final))));
        return out;
    }

    SkinnedData data;
};

TEST_F(TwoBoneChain, FinalTransformsComposeOffsetChildAndRootTransposed)
{
    // No bone in this clip scales by 7, so an entry that still holds this matrix was not written.
    const XMFLOAT4X4 marker = Stored(XMMatrixScaling(7.0f, 7.0f, 7.0f));
    std::vector<XMFLOAT4X4> out(SkinnedData::MaxBones, marker);
    data.GetFinalTransforms("Bend", 2.0f, out);

    ExpectMatrixNear(out[0], XMMatrixIdentity(), "root");
    const XMMATRIX childLocal = XMMatrixRotationZ(XM_PIDIV2) * XMMatrixTranslation(0.0f, 1.0f, 0.0f);
    ExpectMatrixNear(out[1], XMMatrixTranspose(XMMatrixTranslation(0.0f, -1.0f, 0.0f) * childLocal), "child");
    // The point (1, 1, 0) on the child turns 90 degrees about the joint at (0, 1, 0).
    const XMFLOAT3 moved = Carry(out[1], XMFLOAT3(1.0f, 1.0f, 0.0f));
    // Traced: the offset takes (1, 1, 0) to (1, 0, 0), the quarter turn to (0, 1, 0), and the
    // joint's translation to (0, 2, 0).
    EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 2.0f, 1e-5f);
    // Only the first two of the 96 matrices are written.
    for (size_t i = 2; i < out.size(); ++i)
        ExpectMatrixNear(out[i], XMLoadFloat4x4(&marker), "untouched entry " + std::to_string(i));
}

TEST_F(TwoBoneChain, AnAnimatedParentMovesTheChildAfterTheChildsOwnPose)
{
    // The root turns a quarter about Z and stands at x = 5; with it away from the identity the
    // order of the product shows: the child's pose first, then the root's.
    data.animations["Bend"].boneAnimations[0] =
        Keys({{0.0f, {5, 0, 0}}}, {{0.0f, QuaternionZ(XM_PIDIV2)}}, {{0.0f, {1, 1, 1}}});
    std::vector<XMFLOAT4X4> out(2);
    data.GetFinalTransforms("Bend", 2.0f, out);

    const XMMATRIX rootLocal = XMMatrixRotationZ(XM_PIDIV2) * XMMatrixTranslation(5.0f, 0.0f, 0.0f);
    const XMMATRIX childLocal = XMMatrixRotationZ(XM_PIDIV2) * XMMatrixTranslation(0.0f, 1.0f, 0.0f);
    ExpectMatrixNear(out[0], XMMatrixTranspose(rootLocal), "root");
    ExpectMatrixNear(out[1], XMMatrixTranspose(XMMatrixTranslation(0.0f, -1.0f, 0.0f) * childLocal * rootLocal),
                     "child");
    // (1, 1, 0) on the child: the child's bend takes it to (0, 2, 0), the root's turn and move
    // to (3, 0, 0); the other order would give (-1, 6, 0).
    const XMFLOAT3 moved = Carry(out[1], XMFLOAT3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(moved.x, 3.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-5f);
}

TEST_F(TwoBoneChain, AnUnknownClipWritesNothingAndTheFirstClipIsTheFirstImported)
{
    const XMFLOAT4X4 marker = Stored(XMMatrixScaling(7.0f, 7.0f, 7.0f));
    std::vector<XMFLOAT4X4> out(2, marker);
    data.GetFinalTransforms("Missing", 1.0f, out);
    ExpectMatrixNear(out[0], XMLoadFloat4x4(&marker), "after an unknown clip");

    // "Another" sorts before "Bend", so the name has to come from clipOrder and not from an
    // alphabetical order of the clips.
    data.animations["Another"] = AnimationClip();
    data.clipOrder.push_back("Another");
    EXPECT_EQ(data.GetFirstClipName(), "Bend");
    EXPECT_EQ(SkinnedData().GetFirstClipName(), "");
}

TEST_F(TwoBoneChain, AShortOutputListIsFilledOnlyAsFarAsItReaches)
{
    // One entry for two bones: the root is written, and the child must be dropped without growing
    // the list or writing past its end.
    std::vector<XMFLOAT4X4> out(1);
    data.GetFinalTransforms("Bend", 1.0f, out);
    ASSERT_EQ(out.size(), 1u);
    ExpectMatrixNear(out[0], XMMatrixIdentity(), "root");
}

} // namespace
