// Steering towards an enemy and turning away from a related actor.

#include "ActorTestSupport.h"

#include "actors/EnemyComponent.h"
#include "actors/OrientationRelationComponent.h"
#include "actors/ParticleComponent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using testsupport::LogicTest;
using testsupport::Tick;

// Checks two components that act on another actor found by its name: one steers towards it, the
// other turns its local Y axis away from it. Actors are built from XML through the shared logic
// fixture, then moved on with fixed 16 ms or 1 ms ticks, either on the component directly or
// through the whole logic. The logic has to be in the Running state before a tick has an effect.
// Results are read from the transform's world matrix, its version counter or the particle's
// velocity.
constexpr int64_t kTick16ms = 16'000'000;

class EnemyComponentTest : public LogicTest {
protected:
    // The extra text goes inside the component element, after the target, for optional settings
    // such as EnemyForce.
    std::string Enemy(const std::string& target, const char* extra = "") const
    {
        return "<EnemyComponent><EnemyTarget>" + target + "</EnemyTarget>" + extra + "</EnemyComponent>";
    }
};

TEST_F(EnemyComponentTest, MovesOneUnitPerMillisecondOnlyWhileRunning)
{
    Create(Place(0, 0, 0), "Target");
    auto hunter = Create(Place(10, 0, 0) + Enemy("Target"), "Hunter");
    auto transform = TransformOf(hunter);
    auto enemy = hunter->GetComponent<EnemyComponent>().lock();

    for (LogicState state : {LogicState::Initialising, LogicState::LoadingWorld}) {
        logic->ChangeState(state);
        // Called on the component directly, so the state check being tested is the component's
        // own.
        enemy->Update(Tick(kTick16ms));
        EXPECT_EQ(transform->GetPosition().x, 10.0f) << "inert in state " << static_cast<int32_t>(state);
    }

    logic->ChangeState(LogicState::Running);
    const uint32_t version = transform->GetVersion();
    enemy->Update(Tick(kTick16ms));
    // The step is not limited by the distance left: 10 - 16 = -6. From there the target lies the
    // other way, so the next tick gives -6 + 16 = 10.
    EXPECT_FLOAT_EQ(transform->GetPosition().x, -6.0f) << "16 units in 16 ms, overshooting";
    EXPECT_EQ(transform->GetWorld().m[3][3], 1.0f);
    // One tick raises the version by exactly one, so code that watches it sees a single change per
    // move.
    EXPECT_EQ(transform->GetVersion(), version + 1);
    enemy->Update(Tick(kTick16ms));
    EXPECT_FLOAT_EQ(transform->GetPosition().x, 10.0f) << "the next tick turns it back";
}

TEST_F(EnemyComponentTest, StaysPutWithoutATargetOrATransform)
{
    logic->ChangeState(LogicState::Running);
    // Three ways to have nothing to steer by: no actor of that name, a target without a transform,
    // and a hunter without one of its own.
    auto lost = Create(Place(3, 0, 0) + Enemy("Nobody"), "Lost");
    Create("", "Shapeless");
    auto chasesShapeless = Create(Place(5, 0, 0) + Enemy("Shapeless"));
    auto noTransform = Create(Enemy("Lost"));
    logic->OnUpdate(Tick(kTick16ms));
    EXPECT_EQ(TransformOf(lost)->GetPosition().x, 3.0f);
    EXPECT_EQ(TransformOf(chasesShapeless)->GetPosition().x, 5.0f);
    EXPECT_FALSE(TransformOf(noTransform));
}

TEST_F(EnemyComponentTest, WithAParticleAppliesExactlyTheForceEachTick)
{
    // The recording world only notes its calls and integrates nothing, so the velocities below
    // come from the enemy's own Update.
    logic->SetParticleWorld(std::make_shared<testsupport::RecordingParticleWorld>());
    logic->ChangeState(LogicState::Running);
    Create(Place(0, 0, 10), "Target");
    // Zero acceleration and a damping of 1 leave the enemy's force as the sole influence on the
    // velocity.
    auto hunter = Create(Place(0, 0, 0) +
                             R"(<ParticleComponent><Acceleration x="0" y="0" z="0">2</Acceleration><Damping>1</Damping>
                                <CanSleep>0</CanSleep></ParticleComponent>)" +
                             Enemy("Target", "<EnemyForce>50</EnemyForce>"),
                         "Hunter");
    auto particle = hunter->GetComponent<ParticleComponent>().lock();
    auto enemy = hunter->GetComponent<EnemyComponent>().lock();
    EXPECT_EQ(enemy->GetForce(), 50.0f);
    Particle& p = particle->GetParticle();

    // Leftover force from elsewhere is replaced, not added to.
    p.forceAccum = {100.0f, 100.0f, 100.0f};
    // Had the leftover force been added to, z would reach (100 + 50) · 0.5 = 75 and x would reach
    // 50, instead of 25 and 0. The target is 10 units away, yet the force is 50, so the distance
    // does not scale it.
    enemy->Update(Tick(1'000'000)); // 1 ms
    // v = (0 + F/m · t) = 50 · 0.5 · 1 along +z
    EXPECT_FLOAT_EQ(p.velocity.z, 25.0f);
    EXPECT_EQ(p.velocity.x, 0.0f);
    // The same force again adds another 25. If it had piled up from the first tick, the result
    // would be 75.
    enemy->Update(Tick(1'000'000));
    EXPECT_FLOAT_EQ(p.velocity.z, 50.0f);
    EXPECT_EQ(TransformOf(hunter)->GetPosition().z, 0.0f) << "with a particle the transform is not written";
}

class OrientationTest : public LogicTest {
protected:
    static std::string Relation(const std::string& name)
    {
        return "<OrientationRelationComponent><RelateTo>" + name +
               "</RelateTo><AtSpeed>2</AtSpeed></OrientationRelationComponent>";
    }
    static float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }
};

TEST_F(OrientationTest, PointsLocalYAwayFromTheRelatedActorWithPerpendicularAxes)
{
    Create(Place(0, 0, 0), "Center");
    auto satellite = Create(Place(0, 0, 5) + Relation("Center"), "Satellite");
    auto transform = TransformOf(satellite);
    auto orientation = satellite->GetComponent<OrientationRelationComponent>().lock();
    EXPECT_EQ(orientation->GetRelateTo(), "Center");
    EXPECT_EQ(orientation->GetAtSpeed(), 2.0f);
    EXPECT_EQ(orientation->GetRelatedActor().lock()->GetName(), "Center");

    logic->ChangeState(LogicState::Running);
    logic->OnUpdate(Tick(kTick16ms));
    // A reference to the live matrix, so later ticks show through it. Rows 0 to 2 hold the local
    // axes and row 3 the position.
    const DirectX::XMFLOAT4X4& m = transform->GetWorld();
    EXPECT_FLOAT_EQ(m.m[1][0], 0.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 0.0f);
    EXPECT_FLOAT_EQ(m.m[1][2], 1.0f);
    EXPECT_EQ(m.m[3][2], 5.0f) << "the position stays";

    // From the second tick the three axes are unit length and perpendicular.
    logic->OnUpdate(Tick(kTick16ms));
    // Copies the axes at the moment of the call, so it has to be called again after each tick.
    const auto rowsOf = [&m] {
        return std::vector<std::array<float, 3>>{
            {m.m[0][0], m.m[0][1], m.m[0][2]}, {m.m[1][0], m.m[1][1], m.m[1][2]}, {m.m[2][0], m.m[2][1], m.m[2][2]}};
    };
    auto rows = rowsOf();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Length(rows[i][0], rows[i][1], rows[i][2]), 1.0f, 1e-5f) << "row " << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2], 0.0f, 1e-5f);
    }

    // When the actor moves, Y follows the new direction and the axes stay perpendicular.
    TransformOf(satellite)->GetWorldForWriting().m[3][0] = 3.0f;
    logic->OnUpdate(Tick(kTick16ms));
    rows = rowsOf();
    // The offset from the centre is now (3, 0, 5) with length about 5.83, so Y becomes roughly
    // (0.514, 0, 0.857).
    EXPECT_NEAR(rows[1][0], 3.0f / Length(3, 0, 5), 1e-6f);
    EXPECT_NEAR(rows[1][2], 5.0f / Length(3, 0, 5), 1e-6f);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2], 0.0f, 1e-5f);
    // The last column must stay (0, 0, 0, 1), or the matrix would no longer be a plain rotation
    // and translation.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.m[i][3], i == 3 ? 1.0f : 0.0f);
}

TEST_F(OrientationTest, SkipsTicksItCannotOrient)
{
    logic->ChangeState(LogicState::Running);
    Create(Place(1, 1, 1), "Here");
    Create("", "Formless");
    // At the same place the offset has zero length and gives no direction; the other two cases
    // offer no position to measure from. The unchanged version shows that the transform was not
    // even rewritten.
    const struct {
        std::string components;
        const char* why;
    } cases[] = {
        {Place(1, 1, 1) + Relation("Here"), "same place as the related actor"},
        {Place(2, 2, 2) + Relation("Nobody"), "no related actor"},
        {Place(2, 2, 2) + Relation("Formless"), "related actor without a transform"},
    };
    for (const auto& c : cases) {
        auto actor = Create(c.components);
        auto transform = TransformOf(actor);
        const uint32_t version = transform->GetVersion();
        logic->OnUpdate(Tick(kTick16ms));
        EXPECT_EQ(transform->GetVersion(), version) << c.why;
        EXPECT_EQ(transform->GetWorld().m[0][0], 1.0f) << c.why;
        // Removes the actor so that the next case's tick does not update it as well.
        logic->DestroyActor(actor->GetId());
    }
    auto noTransform = Create(Relation("Here"));
    logic->OnUpdate(Tick(kTick16ms)); // must not touch anything
    EXPECT_FALSE(TransformOf(noTransform));
}

TEST_F(OrientationTest, RotateAboutAxisYTurnsTheOtherAxes)
{
    // The related actor is created afterwards, so the name has to be resolved later than the
    // component's creation. Sitting straight above it makes local Y equal to world +Y.
    auto actor = Create(Place(0, 5, 0) + Relation("Origin"));
    Create(Place(0, 0, 0), "Origin");
    logic->ChangeState(LogicState::Running);
    // Two ticks, because the axes are first expected to be perpendicular from the second one on.
    logic->OnUpdate(Tick(kTick16ms));
    logic->OnUpdate(Tick(kTick16ms));
    auto orientation = actor->GetComponent<OrientationRelationComponent>().lock();
    // Copies are needed, since GetAxisX returns a reference and the rotation changes the axes in
    // place.
    const DirectX::XMFLOAT4 x = orientation->GetAxisXCopy();
    const DirectX::XMFLOAT4 z = orientation->GetAxisZCopy();
    // The angle is in degrees. X and Z lie in the horizontal plane here, so comparing their x and
    // z parts is enough.
    orientation->RotateAboutAxisY(90.0f);
    // Left-handed rotation about +Y by 90°: X goes to -Z.
    const DirectX::XMFLOAT4& turnedX = orientation->GetAxisX();
    EXPECT_NEAR(turnedX.x, -z.x, 1e-5f);
    EXPECT_NEAR(turnedX.z, -z.z, 1e-5f);
    EXPECT_NEAR(orientation->GetAxisZ().x, x.x, 1e-5f);
    const DirectX::XMFLOAT4X4 axes = orientation->GetAxesMatrix4x4();
    EXPECT_EQ(axes.m[0][0], turnedX.x);
    EXPECT_EQ(axes.m[1][1], orientation->GetAxisY().y);
    EXPECT_EQ(axes.m[3][3], 1.0f);
}

} // namespace
