// Transform placement math and the particle's integration step.

#include "ActorTestSupport.h"

#include "actors/ParticleComponent.h"
#include "actors/XmlValueReaders.h"
#include "events/Events.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::LogicTest;

// Hands the first element of the text to Init and returns the component. The checks are EXPECT
// because ASSERT works only in functions returning void. The document ends with this call, so
// callers see just what Init has stored.
std::shared_ptr<TransformComponent> InitTransform(const char* xml)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(xml));
    auto transform = std::make_shared<TransformComponent>();
    EXPECT_TRUE(transform->Init(document.first_child()));
    return transform;
}

// The row runs from 0 to 3. The comparison allows 1e-6 because sines and cosines of angles such as
// 90° leave tiny remainders in float where the tables have exact zeros.
void ExpectRow(const DirectX::XMFLOAT4X4& m, int row, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(m.m[row][0], x, 1e-6f) << what << " row " << row;
    EXPECT_NEAR(m.m[row][1], y, 1e-6f) << what << " row " << row;
    EXPECT_NEAR(m.m[row][2], z, 1e-6f) << what << " row " << row;
    EXPECT_NEAR(m.m[row][3], w, 1e-6f) << what << " row " << row;
}

// Rows 0 to 2 show where the local X, Y and Z axes end up, and row 3 holds the position. Scale
// must come before rotation: in the last case X is stretched to (3, 0, 0) and then turned to (0,
// 3, 0), while the opposite order would give the rows (0, 1, 0) and (-3, 0, 0).
TEST(TransformComponent, BuildsScaleRotationTranslation)
{
    const struct {
        const char* xml;
        float rows[4][4];
    } cases[] = {
        {"<TransformComponent/>", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {R"(<T><Scale x="2" y="2" z="2"/></T>)", {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}},
        // Yaw turns about Y: local Z lands on world X.
        {R"(<T><Position x="1" y="2" z="3"/><YawPitchRoll x="90" y="0" z="0"/></T>)",
         {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}}},
        // Pitch turns about X: local Z lands on world -Y.
        {R"(<T><YawPitchRoll x="0" y="90" z="0"/></T>)", {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}},
        // Roll turns about Z: local X lands on world Y; the scale applies to the rows.
        {R"(<T><YawPitchRoll x="0" y="0" z="90"/><Scale x="3" y="1" z="1"/></T>)",
         {{0, 3, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const auto& c : cases) {
        auto transform = InitTransform(c.xml);
        for (int row = 0; row < 4; ++row)
            ExpectRow(transform->GetWorld(), row, c.rows[row][0], c.rows[row][1], c.rows[row][2], c.rows[row][3],
                      c.xml);
        EXPECT_EQ(transform->GetVersion(), 1u);
    }
}

TEST(TransformComponent, ReinitialisingKeepsRotationAndPositionButResetsScale)
{
    auto transform = InitTransform(
        R"(<T><Position x="4" y="5" z="6"/><YawPitchRoll x="30" y="20" z="10"/><Scale x="1" y="1" z="1"/></T>)");
    const DirectX::XMFLOAT3 angles = transform->GetYawPitchRoll();
    EXPECT_NEAR(angles.x, 30.0f * kDegreesToRadians, 1e-5f);
    EXPECT_NEAR(angles.y, 20.0f * kDegreesToRadians, 1e-5f);
    EXPECT_NEAR(angles.z, 10.0f * kDegreesToRadians, 1e-5f);
    const DirectX::XMFLOAT4X4 before = transform->GetWorld();

    pugi::xml_document overrides;
    overrides.load_string(R"(<T><Position x="7" y="8" z="9"/></T>)");
    transform->Init(overrides.first_child());
    for (int row = 0; row < 3; ++row)
        ExpectRow(transform->GetWorld(), row, before.m[row][0], before.m[row][1], before.m[row][2], 0, "rotation kept");
    ExpectRow(transform->GetWorld(), 3, 7, 8, 9, 1, "new position");
    EXPECT_EQ(transform->GetVersion(), 2u);

    // A scaled matrix keeps its rotation only up to the scale: the scale goes back to 1.
    auto scaled = InitTransform(R"(<T><Scale x="2" y="2" z="2"/></T>)");
    // The loop above started from scale 1 and could not show this: here row 0 has to fall from (2,
    // 0, 0) to (1, 0, 0) although the override names no scale.
    scaled->Init(overrides.first_child());
    ExpectRow(scaled->GetWorld(), 0, 1, 0, 0, 0, "scale reset");
}

TEST(TransformComponent, YawPitchRollStaysFiniteForScaledMatrices)
{
    TransformComponent transform;
    DirectX::XMFLOAT4X4 world(1, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1); // pitch 90° with scale 2
    transform.SetWorld(world);
    EXPECT_EQ(transform.GetVersion(), 1u);
    // Row 2 holds -2 where an unscaled matrix has -sin(pitch), and the arcsine of 2 is NaN, so the
    // scale must not reach that call unchecked. At a pitch of 90° yaw and roll turn about the same
    // axis and have no unique split, so they need only be finite.
    const DirectX::XMFLOAT3 angles = transform.GetYawPitchRoll();
    EXPECT_FLOAT_EQ(angles.y, 1.5707964f);
    EXPECT_TRUE(std::isfinite(angles.x) && std::isfinite(angles.z));
}

TEST(ParticleIntegration, FollowsTheDampedStep)
{
    ParticleComponent component;
    Particle& p = component.GetParticle();
    p.timeLimit = 100.0f;
    p.velocity = {1.0f, 0.0f, 0.0f};
    p.acceleration = {0.0f, -1.0f, 0.0f};
    p.forceAccum = {0.0f, 0.0f, 4.0f};
    p.inverseMass = 0.5f;
    p.damping = 0.5f;
    p.canSleep = false;
    component.Integrate(2.0f);
    // Position moves with the velocity from before the step, 1 · 2 = 2; the damped 0.25 would give
    // 0.5.
    EXPECT_FLOAT_EQ(p.position.x, 2.0f);
    // (v + (a + F/m)·t) · damping^t = ((1, -2, 4)) · 0.25
    EXPECT_FLOAT_EQ(p.velocity.x, 0.25f);
    EXPECT_FLOAT_EQ(p.velocity.y, -0.5f);
    EXPECT_FLOAT_EQ(p.velocity.z, 1.0f);
    // A force lasts for one step: if it were not cleared, the next Integrate would apply the 4
    // again.
    EXPECT_EQ(p.forceAccum.z, 0.0f);
    EXPECT_EQ(p.elapsed, 2.0f);
    EXPECT_EQ(p.motion, 1.6f) << "motion is only tracked for particles that may sleep";
}

TEST(ParticleIntegration, ImmovableAndSleepingParticles)
{
    ParticleComponent immovable;
    Particle& p = immovable.GetParticle();
    p.inverseMass = 0.0f;
    p.timeLimit = 1.5f;
    p.velocity = {1.0f, 1.0f, 1.0f};
    p.forceAccum = {5.0f, 0.0f, 0.0f};
    // Two steps of 1 would make 2, so the second meets the limit of 1.5. With an inverse mass of 0
    // only elapsed moves on, and the accumulated force is kept, whereas a movable particle's is
    // cleared.
    immovable.Integrate(1.0f);
    immovable.Integrate(1.0f);
    EXPECT_EQ(p.elapsed, 1.5f) << "elapsed is clamped to the time limit";
    EXPECT_EQ(p.position.x, 0.0f);
    EXPECT_EQ(p.velocity.x, 1.0f);
    EXPECT_EQ(p.forceAccum.x, 5.0f);

    // At rest, motion halves per unit of time and the particle sleeps once below 0.8.
    ParticleComponent resting;
    Particle& r = resting.GetParticle();
    resting.Integrate(1.0f);
    // Motion starts at 1.6, so the first step lands on the threshold itself, which must still
    // count as awake; the second gives 0.4 and puts the particle to sleep.
    EXPECT_FLOAT_EQ(r.motion, 0.8f);
    EXPECT_TRUE(r.isAwake);
    resting.Integrate(1.0f);
    EXPECT_FLOAT_EQ(r.motion, 0.4f);
    EXPECT_FALSE(r.isAwake);
    // A copy, because r refers to the live particle and would be compared with itself.
    const Particle asleep = r;
    resting.Integrate(1.0f);
    EXPECT_EQ(r.motion, asleep.motion) << "a sleeping particle does not integrate";

    ParticleComponent fast;
    fast.GetParticle().velocity = {10.0f, 0.0f, 0.0f};
    // A damping factor of 1 keeps the speed at 10, enough to push motion to its cap of 10 · 0.8 =
    // 8.
    fast.GetParticle().damping = 1.0f;
    fast.Integrate(1.0f);
    EXPECT_FLOAT_EQ(fast.GetParticle().motion, 8.0f) << "motion is capped at 10 × sleepEpsilon";
}

class ParticleComponentTest : public LogicTest {};

TEST_F(ParticleComponentTest, NeedsAParticleWorld)
{
    EXPECT_FALSE(Create("<ParticleComponent/>")) << "without a particle world the actor is rejected";
}

TEST_F(ParticleComponentTest, ReadsItsXmlAndRegistersWithTheWorld)
{
    auto world = std::make_shared<testsupport::RecordingParticleWorld>();
    logic->SetParticleWorld(world);
    // Has to exist before the first Create, or the announcement of that actor would be missed.
    testsupport::EventRecorder announced(events, {EvtData_New_Particle_Component::sk_EventType});

    // The text of Acceleration is the mass: 4 gives 1/4, no text gives 1, and 0 or less gives 0,
    // which is immovable. 1e39 is beyond float's limit of about 3.4e38 and ends at 0 too. IsSleep
    // false gives isAwake false, unless CanSleep is false as well.
    const struct {
        const char* xml;
        float inverseMass;
        bool awake;
        float motion;
    } cases[] = {
        {R"(<ParticleComponent><Acceleration x="0" y="-9.8" z="0">4</Acceleration></ParticleComponent>)", 0.25f, true,
         1.6f},
        {R"(<ParticleComponent><Acceleration x="0" y="0" z="0"/></ParticleComponent>)", 1.0f, true, 1.6f},
        {R"(<ParticleComponent><Acceleration x="0" y="0" z="0">0</Acceleration></ParticleComponent>)", 0.0f, true,
         1.6f},
        {R"(<ParticleComponent><Acceleration x="0" y="0" z="0">-2</Acceleration></ParticleComponent>)", 0.0f, true,
         1.6f},
        {R"(<ParticleComponent><Acceleration x="0" y="0" z="0">1e39</Acceleration></ParticleComponent>)", 0.0f, true,
         1.6f},
        {R"(<ParticleComponent><IsSleep>false</IsSleep></ParticleComponent>)", 1.0f, false, 1.6f},
        {R"(<ParticleComponent><IsSleep>false</IsSleep><CanSleep>false</CanSleep></ParticleComponent>)", 1.0f, true,
         1.6f},
    };
    for (const auto& c : cases) {
        auto actor = Create(Place(1, 2, 3) + c.xml);
        ASSERT_TRUE(actor) << c.xml;
        auto particle = actor->GetComponent<ParticleComponent>().lock();
        const Particle& p = particle->GetParticle();
        EXPECT_EQ(p.inverseMass, c.inverseMass) << c.xml;
        EXPECT_EQ(p.isAwake, c.awake) << c.xml;
        EXPECT_EQ(p.motion, c.motion) << c.xml;
        EXPECT_EQ(p.position.y, 2.0f) << "PostInit copies the transform's position";
        ASSERT_FALSE(announced.received.empty());
        auto event = std::static_pointer_cast<EvtData_New_Particle_Component>(announced.received.back());
        EXPECT_EQ(event->actorId, actor->GetId());
        EXPECT_EQ(event->particle, &particle->GetParticle());
        // The two local pointers have to go as well, since the component's destructor runs only
        // when its last owner lets go. After that p serves for its address alone.
        logic->DestroyActor(actor->GetId());
        particle.reset();
        actor.reset();
        ASSERT_FALSE(world->removed.empty());
        EXPECT_EQ(world->removed.back(), &p) << "the destructor leaves the particle world";
    }

    auto full =
        Create(R"(<ParticleComponent><Velocity x="1" y="2" z="3"/><Acceleration x="0" y="-1" z="0">2</Acceleration>
        <Damping>0.5</Damping><Radius>3</Radius></ParticleComponent>)");
    const Particle& p = full->GetComponent<ParticleComponent>().lock()->GetParticle();
    EXPECT_EQ(p.velocity.z, 3.0f);
    EXPECT_EQ(p.acceleration.y, -1.0f);
    EXPECT_EQ(p.inverseMass, 0.5f);
    EXPECT_EQ(p.damping, 0.5f);
    EXPECT_EQ(p.radius, 3.0f);
}

} // namespace
