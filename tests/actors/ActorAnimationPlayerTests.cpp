// The actor animation player: loading tracks, evaluating keys, driving transforms.

#include "ActorTestSupport.h"

#include "actors/ActorAnimationPlayer.h"
#include "actors/XmlValueReaders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::LogicTest;
using testsupport::Tick;

// Ticks and the player's clock count nanoseconds; this is one second of them.
constexpr int64_t kSecond = 1'000'000'000;

// Feeds the player markup built from strings: Keyframe and Track compose it, Load parses it and
// hands its first element to the player.
class ActorAnimationPlayerTest : public LogicTest {
protected:
    ActorAnimationPlayer& Player() { return *logic->GetAnimationPlayer(); }

    // Loads one child of ActorAnimations.
    void Load(const std::string& xml)
    {
        pugi::xml_document document;
        // A failed ASSERT in this helper ends Load, not the test that called it.
        ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
        Player().LoadActorTrack(document.first_child());
    }

    static std::string Keyframe(float time, const std::string& elements)
    {
        // std::to_string writes six decimals, so 1.00005f becomes 1.000050, while key times less
        // than a microsecond apart could become equal.
        return "<RelativeKeyframe><TimePosSec>" + std::to_string(time) + "</TimePosSec>" + elements +
               "</RelativeKeyframe>";
    }

    static std::string Track(const std::string& name, const std::string& keyframes)
    {
        return "<Anim><AnimationForActorName>" + name + "</AnimationForActorName>" + keyframes + "</Anim>";
    }

    // With row vectors and no pitch or roll, the third row is (sin yaw, 0, cos yaw), up to scale.
    // atan2 therefore gives the yaw in radians between -pi and pi, which is why 350° would read as
    // -10°.
    static float YawOf(const DirectX::XMFLOAT4X4& m) { return std::atan2(m.m[2][0], m.m[2][2]); }
};

// The track names just one key, x = 10 at 2 s. The start value x = 0 comes from the actor's
// transform when the track is loaded.
TEST_F(ActorAnimationPlayerTest, InterpolatesFromThePlacementAtLoadAndHoldsTheLastKey)
{
    auto actor = Create("<TransformComponent/>", "Mover");
    Load(Track("Mover", Keyframe(2.0f, R"(<Translation x="10" y="0" z="0"/>)")));
    auto transform = TransformOf(actor);

    // The ticks add up to 1, 1.5, 2 and 5 s. With 10 units over 2 s that gives 5, 7.5 and 10, and
    // the last step lies past the final key, where the value stays at 10.
    const struct {
        int64_t tickNs;
        float expectedX;
    } steps[] = {{kSecond, 5.0f}, {kSecond / 2, 7.5f}, {kSecond / 2, 10.0f}, {3 * kSecond, 10.0f}};
    for (const auto& step : steps) {
        Player().Update(Tick(step.tickNs));
        const DirectX::XMFLOAT4X4& world = transform->GetWorld();
        EXPECT_NEAR(world.m[3][0], step.expectedX, 1e-5f) << "at " << Player().GetTime() << " s";
        EXPECT_NEAR(world.m[0][0], 1.0f, 1e-6f) << "rotation and scale keep their start values";
        EXPECT_NEAR(world.m[1][1], 1.0f, 1e-6f);
    }
    // The last step is the length of the latest tick, not the 5 s that the clock has reached.
    EXPECT_EQ(Player().GetLastStep(), 3 * kSecond);
}

// From 350° to 10° the short way is +20° in 2 s. After 1 s the yaw is 360°, which reads as 0°, and
// after 1.5 s it is 365°, which reads as 5°.
TEST_F(ActorAnimationPlayerTest, RotationTakesTheShorterArc)
{
    auto actor = Create(R"(<TransformComponent><YawPitchRoll x="350" y="0" z="0"/></TransformComponent>)", "Spinner");
    Load(Track("Spinner", Keyframe(2.0f, R"(<YawPitchRoll x="10" y="0" z="0"/>)")));
    auto transform = TransformOf(actor);

    Player().Update(Tick(kSecond));
    EXPECT_NEAR(YawOf(transform->GetWorld()), 0.0f, 1e-4f) << "half-way between 350° and 10° is 0°, not 180°";
    Player().Update(Tick(kSecond / 2));
    EXPECT_NEAR(YawOf(transform->GetWorld()), 5.0f * kDegreesToRadians, 1e-4f);
}

// Each list begins with a key taken from the placement. One rotation key then makes two, two scale
// keys make three, and translations keep the single start key.
TEST_F(ActorAnimationPlayerTest, KeyListsAreIndependentAndCloseKeysMeetHalfWay)
{
    auto actor = Create(R"(<TransformComponent><Position x="1" y="1" z="1"/></TransformComponent>)", "A");
    Load(Track("A", Keyframe(1.0f, R"(<YawPitchRoll x="90" y="0" z="0"/>)") +
                        Keyframe(1.0f, R"(<Scale x="2" y="2" z="2"/>)") +
                        Keyframe(1.00005f, R"(<Scale x="4" y="4" z="4"/>)")));
    const ActorTrack& track = Player().GetTracks().begin()->second;
    EXPECT_EQ(track.translations.size(), 1u) << "a keyframe with only a rotation adds no translation key";
    EXPECT_EQ(track.rotations.size(), 2u);
    EXPECT_EQ(track.scales.size(), 3u);

    // The scale keys lie 0.05 ms apart. True proportion at 1.00002 s would give about 2 + 0.4 * 2
    // = 2.8, so the expected 3 shows that the fixed factor of 0.5 is used.
    const DirectX::XMFLOAT4X4 between = ActorAnimationPlayer::Evaluate(track, 1.00002f);
    // The 90° yaw turns the x axis away from m[0][0], so the scale has to be read as the length of
    // the whole first row.
    const float scaleX = std::sqrt(between.m[0][0] * between.m[0][0] + between.m[0][1] * between.m[0][1] +
                                   between.m[0][2] * between.m[0][2]);
    EXPECT_NEAR(scaleX, 3.0f, 1e-4f) << "keys under 0.1 ms apart interpolate at 0.5";
    EXPECT_NEAR(between.m[3][0], 1.0f, 1e-6f);

    // A track without keys must give the exact identity, hence EXPECT_EQ rather than a tolerance.
    const DirectX::XMFLOAT4X4 identity = ActorAnimationPlayer::Evaluate(ActorTrack{}, 1.0f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(identity.m[row][column], row == column ? 1.0f : 0.0f);
}

// Sorted, the keys are 0 at 0 s, 10 at 1 s, 20 at 2 s and 40 at 4 s. At 3 s the value is half-way
// from 20 to 40, and at 0.5 s half-way from 0 to 10. Unsorted keys would pair the wrong
// neighbours.
TEST_F(ActorAnimationPlayerTest, KeysOutOfOrderAreSortedByTime)
{
    auto actor = Create("<TransformComponent/>", "B");
    Load(Track("B", Keyframe(4.0f, R"(<Translation x="40" y="0" z="0"/>)") +
                        Keyframe(2.0f, R"(<Translation x="20" y="0" z="0"/>)")));
    // A second child for the same actor appends, without another key at 0.
    Load(Track("B", Keyframe(1.0f, R"(<Translation x="10" y="0" z="0"/>)")));
    const ActorTrack& track = Player().GetTracks().at(actor);
    ASSERT_EQ(track.translations.size(), 4u);
    for (size_t i = 1; i < track.translations.size(); ++i)
        EXPECT_LE(track.translations[i - 1].time, track.translations[i].time);
    EXPECT_NEAR(ActorAnimationPlayer::Evaluate(track, 3.0f).m[3][0], 30.0f, 1e-4f);
    EXPECT_NEAR(ActorAnimationPlayer::Evaluate(track, 0.5f).m[3][0], 5.0f, 1e-4f);
}

TEST_F(ActorAnimationPlayerTest, IgnoresChildrenWithoutAnAnimatableActor)
{
    Create("", "Bare");
    // This actor could be animated, so an empty track map also shows that a missing or unknown
    // name does not fall back to another actor.
    Create("<TransformComponent/>", "Real");
    // In order: no actor name, a name that no actor has, and an actor without a
    // TransformComponent.
    const char* ignored[] = {
        "<Anim><RelativeKeyframe/></Anim>",
        "<Anim><AnimationForActorName>Nobody</AnimationForActorName></Anim>",
        "<Anim><AnimationForActorName>Bare</AnimationForActorName></Anim>",
    };
    for (const char* xml : ignored)
        Load(xml);
    EXPECT_TRUE(Player().GetTracks().empty());
}

// The second child has a valid translation before the bad scale. The count stays at two, the start
// key and the one at 1 s, so nothing from a child that throws is kept.
TEST_F(ActorAnimationPlayerTest, ABadValueLeavesTheTrackAsItWas)
{
    auto actor = Create("<TransformComponent/>", "C");
    Load(Track("C", Keyframe(1.0f, R"(<Translation x="1" y="0" z="0"/>)")));
    pugi::xml_document document;
    document.load_string(Track("C", Keyframe(2.0f, R"(<Translation x="2" y="0" z="0"/>)") +
                                        Keyframe(3.0f, R"(<Scale x="2" y="oops" z="0"/>)"))
                             .c_str());
    EXPECT_THROW(Player().LoadActorTrack(document.first_child()), std::invalid_argument);
    EXPECT_EQ(Player().GetTracks().at(actor).translations.size(), 2u);
}

TEST_F(ActorAnimationPlayerTest, ClockControls)
{
    // Seconds × 10^9 in single precision (0.1 and 0.3 differ from the double products), rounded
    // to nearest with ties to even (the products of 5e-10, 2.5e-9 and 6.5e-9 are 0.5, 2.5 and
    // 6.5 exactly); a value beyond the clock's range pins it to its end.
    const struct {
        float seconds;
        int64_t nanoseconds;
    } settings[] = {{0.1f, 100'000'000},
                    {0.3f, 300'000'000},
                    {5e-10f, 0},
                    {2.5e-9f, 2},
                    {6.5e-9f, 6},
                    {-0.1f, -100'000'000},
                    {1e30f, 9'223'371'487'098'961'920}};
    for (const auto& setting : settings) {
        Player().SetTime(setting.seconds);
        EXPECT_EQ(Player().GetTimeNanoseconds(), setting.nanoseconds) << setting.seconds;
        // SetTime reports the time it was given as the last step, not the distance from the
        // previous time: going from 0.1 to 0.3 gives 300'000'000.
        EXPECT_EQ(Player().GetLastStep(), setting.nanoseconds) << setting.seconds;
    }
    Player().SetTime(1.5f);
    EXPECT_EQ(Player().GetTimeNanoseconds(), 1'500'000'000);
    EXPECT_EQ(Player().GetLastStep(), 1'500'000'000);
    EXPECT_FLOAT_EQ(Player().GetTime(), 1.5f);

    // A paused player keeps its clock but still writes the transforms every tick.
    auto actor = Create("<TransformComponent/>", "D");
    // The clock already stands at 1.5 s when this track is loaded, yet its start key still lies at
    // 0, so the pose is half-way to 30.
    Load(Track("D", Keyframe(3.0f, R"(<Translation x="30" y="0" z="0"/>)")));
    auto transform = TransformOf(actor);
    Player().SetPaused(true);
    const uint32_t version = transform->GetVersion();
    Player().Update(Tick(kSecond));
    Player().Update(Tick(kSecond));
    EXPECT_EQ(Player().GetTimeNanoseconds(), 1'500'000'000);
    // One version step per tick, although the paused pose is the same both times.
    EXPECT_EQ(transform->GetVersion(), version + 2);
    EXPECT_NEAR(transform->GetWorld().m[3][0], 15.0f, 1e-4f);

    // The logic's own update advances the player after everything else.
    logic->ChangeState(LogicState::Running); // past the start-up states, so the tick loads no world
    Player().SetPaused(false);
    logic->OnUpdate(Tick(kSecond / 2));
    // The clock went from 1.5 to 2 s, two thirds of the way to x = 30.
    EXPECT_NEAR(transform->GetWorld().m[3][0], 20.0f, 1e-4f);

    // An actor destroyed by the logic stays in its track but is no longer written.
    logic->DestroyActor(actor->GetId());
    // This tick meets a track whose actor has been destroyed, so Update has to get past it without
    // a transform to write.
    Player().Update(Tick(kSecond));
    EXPECT_EQ(Player().GetTracks().size(), 1u);
}

} // namespace
