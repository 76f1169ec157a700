// Live reload: how the watcher notices settled changes, how a changed world is built again in
// place of the running one, and that a world that cannot be built leaves the running one alone.

#include "tests/actors/ActorTestSupport.h"

#include "actors/ActorAnimationPlayer.h"
#include "events/Events.h"
#include "logic/WorldFileWatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using testsupport::EventRecorder;
using testsupport::LogicTest;
using testsupport::RecordingView;
using testsupport::Tick;

// These tests edit world files in a test folder and check what the game logic and the file watcher
// make of the edits. The fixture loads a small world with one view attached. The reload tests then
// rewrite world.xml, trigger a reload by hand or through ticks, and compare the actors, ids and
// animation tracks with those held from before. The watcher test drives Poll with made-up times in
// nanoseconds, so it waits for no real clock.
constexpr int64_t kSecond = 1'000'000'000;
// Taken from the watcher itself, so the poll times below follow the constant if it is changed.
constexpr int64_t kQuarter = WorldFileWatcher::kSettleInterval;

// Builds the text of a world with two actors, Box and Rock, and an animation for Box.
// `boxPosition` is pasted into the Position tag as raw attributes, so a caller can also pass a
// value that does not parse. `more` goes in after Rock, as further actors.
std::string World(const std::string& boxPosition, const std::string& more = "")
{
    return R"(<World>
  <Actors>
    <Actor name="Box" resource="data/actors/box.xml"><TransformComponent><Position )" +
           boxPosition + R"(/></TransformComponent></Actor>
    <Actor name="Rock" resource="data/actors/box.xml"/>)" +
           more + R"(
  </Actors>
  <Scene><ActorAnimations TotalTimeSec="4"><A><AnimationForActorName>Box</AnimationForActorName>
    <RelativeKeyframe><TimePosSec>2</TimePosSec><Translation x="10" y="0" z="0"/></RelativeKeyframe></A>
  </ActorAnimations></Scene>
</World>)";
}

class LiveReloadTest : public LogicTest {
protected:
    LiveReloadTest()
    {
        Description("data/actors/box.xml", "<TransformComponent/>");
        // The view is attached before the load so that it records the first load too. The reload
        // test counts on this when it expects two "World" roots.
        logic->AddView(human, 0);
        folder.Write("world.xml", World(R"(x="1" y="2" z="3")"));
        EXPECT_TRUE(logic->LoadGame("world.xml"));
    }

    // Gives null when no actor has the name, since locking an empty or expired weak pointer does.
    // The tests use this to ask whether an actor exists.
    std::shared_ptr<Actor> Named(const std::string& name) { return logic->GetActorByName(name).lock(); }

    // Initialised before the constructor body runs, which already hands it to the logic.
    std::shared_ptr<RecordingView> human = std::make_shared<RecordingView>();
};

TEST_F(LiveReloadTest, AChangedWorldIsBuiltAgainWithTheIdsOfTheActorsItKeeps)
{
    // These strong references keep the old actors alive across the reload. Their ids and
    // components can still be read afterwards, and a new actor cannot land on the old one's
    // address and compare equal to it.
    const auto box = Named("Box");
    const auto rock = Named("Rock");
    ASSERT_TRUE(box && rock);
    folder.Write("world.xml", World(R"(x="7" y="2" z="3")", R"(<Actor name="Ball" resource="data/actors/box.xml"/>)"));

    testing::internal::CaptureStdout();
    const bool reloaded = logic->ReloadWorld();
    // The capture ends before the assertion, because a failing ASSERT returns from the test and
    // would leave stdout captured.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reloaded);

    const auto newBox = Named("Box");
    ASSERT_TRUE(newBox);
    EXPECT_NE(newBox, box) << "a new actor, built from the file";
    EXPECT_EQ(newBox->GetId(), box->GetId()) << "the same id, so a menu's selection stays on it";
    EXPECT_EQ(Named("Rock")->GetId(), rock->GetId());
    EXPECT_GT(Named("Ball")->GetId(), std::max(box->GetId(), rock->GetId())) << "a new actor gets a new id";
    EXPECT_EQ(logic->GetActors().size(), 3u);
    EXPECT_TRUE(box->GetComponents().empty()) << "the running actor was destroyed";
    EXPECT_EQ(TransformOf(newBox)->GetPosition().x, 7.0f);
    EXPECT_EQ(human->loadedRoots, (std::vector<std::string>{"World", "World"})) << "the scene settings read again";

    // The animation is loaded again for the new actor, its first key from the new placement.
    const auto& tracks = logic->GetAnimationPlayer()->GetTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.begin()->first, newBox);
    // The first key is 7, from the edited Position, and not the 1 of the world loaded first.
    EXPECT_EQ(tracks.begin()->second.translations.front().value.x, 7.0f);
}

TEST_F(LiveReloadTest, AWorldThatCannotBeBuiltLeavesTheRunningOneAndNamesWhatFailed)
{
    // Each case pairs a world that must fail with a piece of the message it must cause. The
    // half-written one keeps 120 characters, which end inside Box's Position tag, so no element is
    // closed.
    const struct {
        const char* name;
        std::string world;
        const char* message;
    } cases[] = {
        {"half written", World(R"(x="7" y="2" z="3")").substr(0, 120), "world.xml: "},
        {"a bad value", World(R"(x="7" y="two" z="3")"), R"(actor "Box" (data/actors/box.xml))"},
        {"a missing description", World(R"(x="7" y="2" z="3")", R"(<Actor name="Ghost" resource="data/none.xml"/>)"),
         R"(actor "Ghost" (data/none.xml) could not be built)"},
        {"no World element", "<Actors/>", "no World element"},
    };
    const auto box = Named("Box");
    const auto rock = Named("Rock");
    const auto track = logic->GetAnimationPlayer()->GetTracks().begin()->first;
    // Delivers the events still queued from the fixture's load, so that they do not reach the
    // recorders made in the loop.
    events.Update();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("world.xml", c.world);
        // Made anew for each case, so the ids compared below come from this reload attempt alone.
        EventRecorder made(events, {EvtData_New_Actor::sk_EventType});
        EventRecorder gone(events, {EvtData_Destroy_Actor::sk_EventType});
        testing::internal::CaptureStderr();
        EXPECT_FALSE(logic->ReloadWorld());
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find("The world was not reloaded (the running one stays)"), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;

        // Compares pointers and not just names: an equal replacement built from the file would
        // fail here.
        EXPECT_EQ(Named("Box"), box);
        EXPECT_EQ(Named("Rock"), rock);
        EXPECT_EQ(logic->GetActor(box->GetId()).lock(), box);
        EXPECT_EQ(logic->GetActors().size(), 2u);
        // The recorders get queued events on an update, so this has to come before their lists are
        // read.
        events.Update();
        // The actors built before the failure are gone again (an actor abandoned half-built
        // is destroyed without having been announced).
        std::set<ActorId> announced, destroyed;
        for (const auto& event : made.received)
            announced.insert(static_cast<const EvtData_New_Actor&>(*event).actorId);
        for (const auto& event : gone.received)
            destroyed.insert(static_cast<const EvtData_Destroy_Actor&>(*event).actorId);
        // Every announced id must also have been destroyed. With 5 announced, 5 and 6 destroyed
        // passes, while 5 and 6 announced with only 5 destroyed fails. std::includes needs sorted
        // ranges, which the sets provide.
        EXPECT_TRUE(std::includes(destroyed.begin(), destroyed.end(), announced.begin(), announced.end()));
        EXPECT_FALSE(box->GetComponents().empty());
        EXPECT_EQ(logic->GetAnimationPlayer()->GetTracks().begin()->first, track);
    }
    // Mended, it loads.
    folder.Write("world.xml", World(R"(x="7" y="2" z="3")"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(logic->ReloadWorld());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TransformOf(Named("Box"))->GetPosition().x, 7.0f);
}

TEST_F(LiveReloadTest, TheWatcherReportsAChangeOnceItHasSettled)
{
    WorldFileWatcher watcher;
    // gone.xml does not exist yet. It is watched all the same, so that its appearance can be
    // noticed further down.
    watcher.Watch({"world.xml", "data/actors/box.xml", "gone.xml"}, 0);
    EXPECT_FALSE(watcher.Poll(kSecond / 2)) << "nothing is looked at between checks";
    EXPECT_FALSE(watcher.Poll(kSecond)) << "nothing changed";

    // An editor writing in steps: each check that sees the file move waits for another.
    folder.Write("world.xml", "<World>");
    // The poll that first sees a change answers false. The writes before the next two polls start
    // the wait over, and the fourth poll finds nothing new and reports.
    EXPECT_FALSE(watcher.Poll(2 * kSecond));
    folder.Write("world.xml", "<World><Actors/>");
    EXPECT_FALSE(watcher.Poll(2 * kSecond + kQuarter));
    folder.Write("data/actors/box.xml", "<Actor/>");
    EXPECT_FALSE(watcher.Poll(2 * kSecond + 2 * kQuarter));
    EXPECT_TRUE(watcher.Poll(2 * kSecond + 3 * kQuarter)) << "held still: reported";
    // Changes add up over the whole unsettled stretch, so both files are listed although they were
    // written at different steps.
    EXPECT_EQ(watcher.GetChanged(), (std::set<std::string>{"world.xml", "data/actors/box.xml"}));

    // After a failed reload the same state is not reported again; the next change is, with the
    // earlier ones still listed.
    watcher.Rebase();
    EXPECT_FALSE(watcher.Poll(10 * kSecond));
    folder.Write("gone.xml", "<World/>");
    EXPECT_FALSE(watcher.Poll(12 * kSecond));
    EXPECT_TRUE(watcher.Poll(12 * kSecond + kQuarter)) << "a file that appears counts as a change";
    EXPECT_EQ(watcher.GetChanged().size(), 3u);

    // Removed by hand, since the test wrote it beside the world file; the watch that follows no
    // longer names it.
    std::filesystem::remove("gone.xml");
    watcher.Watch({"world.xml"}, 20 * kSecond);
    EXPECT_TRUE(watcher.GetChanged().empty()) << "a new watch starts over";
}

TEST_F(LiveReloadTest, TheLogicReloadsByItselfOnlyWhileLiveReloadIsOn)
{
    const auto box = Named("Box");
    logic->ChangeState(LogicState::Running); // past the first tick's main menu load
    // Plays game time in steps of an eighth of a second, so runFor(3) makes 24 updates. The small
    // steps leave room for one check that notices the change and a later one that finds it
    // settled.
    auto runFor = [&](int64_t seconds) {
        for (int64_t t = 0; t < seconds * 8; ++t)
            logic->OnUpdate(Tick(kSecond / 8));
    };
    folder.Write("world.xml", World(R"(x="5" y="2" z="3")"));
    runFor(3);
    EXPECT_EQ(Named("Box"), box) << "off (the debug UI's default without the UI): the file is not looked at";
    EXPECT_TRUE(logic->GetWatchedFiles().empty());

    logic->EnableLiveReload(true);
    // The world file comes first, then the actor descriptions. box.xml is listed once although
    // both Box and Rock use it.
    EXPECT_EQ(logic->GetWatchedFiles(), (std::vector<std::string>{"world.xml", "data/actors/box.xml"}));
    // Written after live reload was switched on, so it is a change against the state the watch
    // began with.
    folder.Write("world.xml", World(R"(x="6" y="2" z="3")", R"(<Actor name="Ball" resource="data\Actors\BOX.xml"/>)"));
    testing::internal::CaptureStdout();
    runFor(3);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Reloaded world.xml after a change to world.xml"), std::string::npos) << said;
    ASSERT_NE(Named("Box"), box);
    // The box is animated: its placement in the file is its track's first key.
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTracks().begin()->second.translations.front().value.x, 6.0f);
    // A description named as Windows names it is watched as the file it opens.
    EXPECT_TRUE(Named("Ball"));
    // Still two entries: the spelling with backslashes and capitals adds no third one.
    EXPECT_EQ(logic->GetWatchedFiles(), (std::vector<std::string>{"world.xml", "data/actors/box.xml"}));
}

} // namespace
