// The game logic: actor tables, world files, the per-tick update and the state machine.

#include "tests/actors/ActorTestSupport.h"

#include "actors/ActorAnimationPlayer.h"
#include "actors/ParticleComponent.h"
#include "events/Events.h"
#include "events/ExecProcess.h"
#include "events/ProcessManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::EventRecorder;
using testsupport::LogicTest;
using testsupport::RecordingParticleWorld;
using testsupport::RecordingView;
using testsupport::Tick;

// Ticks and lifetimes are counted in nanoseconds, so Tick(16'000'000) is a 16 ms step and kSecond
// / 2 is half a second.
constexpr int64_t kSecond = 1'000'000'000;

// A component whose Update runs a test-supplied action.
class HookComponent : public ActorComponent {
public:
    // Descriptions pick this component through the element <HookComponent/>, so this text and the
    // element name in the tests' XML have to stay equal.
    static constexpr const char* sk_Name = "HookComponent";
    // Static because the actor factory makes the instances and a test has none to configure
    // beforehand. One action therefore serves the components of all actors, and the argument tells
    // it which one is running.
    static inline std::function<void(HookComponent&)> onUpdate;
    // Counts over all instances together, so twenty actors updated once would give 20.
    static inline int updates = 0;
    void RegisterEventTypes() override {}
    bool Init(pugi::xml_node) override { return true; }
    void Update(const GameTimerDelta&) override
    {
        // Counted before the action runs, and no member is touched after it, because an action may
        // destroy the actor that owns this component.
        ++updates;
        if (onUpdate)
            onUpdate(*this);
    }
    const std::string& GetName() const override
    {
        // GetName returns a reference, so the string has to outlive the call; a plain local would
        // dangle.
        static const std::string name = sk_Name;
        return name;
    }
};

// Makes HookComponent known to the logic's actor factory and resets its static state around each
// test. The logic, the event manager and the temporary folder come from LogicTest.
class BaseEngineLogicTest : public LogicTest {
protected:
    BaseEngineLogicTest()
    {
        logic->GetActorFactory()->RegisterCreator<HookComponent>();
        // The static members survive from one test to the next in the same process, so an earlier
        // test's action and count are wiped before anything updates.
        HookComponent::onUpdate = nullptr;
        HookComponent::updates = 0;
    }
    // The actions capture locals of the test body by reference. Those are gone by now, so the
    // action is dropped before the base fixture takes the logic down.
    ~BaseEngineLogicTest() override { HookComponent::onUpdate = nullptr; }

    // A null actor maps to 0, so a failed creation shows up as a wrong id in the comparison and
    // not as a crash.
    ActorId IdOf(const std::shared_ptr<Actor>& actor) const { return actor ? actor->GetId() : 0; }
};

// Follows the id, name and component tables through creation and destruction. Two actors share a
// name on purpose: the name table keeps one entry per name, and destroying an actor may remove
// that entry only if it is the actor's own.
TEST_F(BaseEngineLogicTest, FindsActorsByIdNameAndComponentType)
{
    auto first = Create(Place(0, 0, 0), "Twin");
    auto second = Create(Place(1, 0, 0), "Twin");
    // Has neither a name nor a transform, so it must be missing from the name lookup and the
    // transform set, yet still count as a live actor at the end.
    auto anonymous = Create("<HookComponent/>");
    const ComponentId transformId = ComponentIdFromName("TransformComponent");

    EXPECT_EQ(logic->GetActor(IdOf(second)).lock(), second);
    EXPECT_EQ(logic->GetActorByName("Twin").lock(), first) << "the first of two equal names stays";
    EXPECT_FALSE(logic->GetActorByName("NoName").lock()) << "unnamed actors are found by id only";
    EXPECT_EQ(logic->GetActorsWithComponent(transformId), (std::unordered_set<ActorId>{IdOf(first), IdOf(second)}));

    // Destroying the second leaves the first findable: the entry is not the second's.
    logic->DestroyActor(IdOf(second));
    EXPECT_EQ(logic->GetActorByName("Twin").lock(), first);
    EXPECT_FALSE(logic->GetActor(IdOf(second)).lock());
    // Destroying an id that is already gone, or one that never existed, has to leave the tables
    // alone; the checks after it would show any damage.
    logic->DestroyActor(IdOf(second));
    logic->DestroyActor(9999);
    logic->DestroyActor(IdOf(first));
    EXPECT_FALSE(logic->GetActorByName("Twin").lock());

    EXPECT_TRUE(logic->HasComponentType(transformId)) << "the entry outlives its last actor";
    EXPECT_TRUE(logic->GetActorsWithComponent(transformId).empty());
    EXPECT_FALSE(logic->HasComponentType(ComponentIdFromName("MeshComponent")));
    // Written as try and catch because the text of the exception is checked as well as its type.
    // FAIL covers the case where the call returns normally. No actor here ever had a
    // MeshComponent, so its id has no entry at all, unlike the transform's, which is empty.
    try {
        logic->GetActorsWithComponent(ComponentIdFromName("MeshComponent"));
        FAIL() << "expected out_of_range";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
    // Three actors were created and the two twins destroyed, which leaves just the anonymous one.
    EXPECT_EQ(logic->GetActors().size(), 1u);
    EXPECT_EQ(logic->GetActors().count(IdOf(anonymous)), 1u);
}

// The last argument of CreateActor is a requested id, and 0 asks for the next number of the
// internal counter. Requested ids do not move the counter, so it can run into an id that is
// already taken.
TEST_F(BaseEngineLogicTest, RefusesAnIdThatIsInUse)
{
    const std::string file = Description("data/actors/plain.xml", Place(0, 0, 0));
    auto five = logic->CreateActor(file, {}, nullptr, 5);
    EXPECT_EQ(IdOf(five), 5u);
    EXPECT_FALSE(logic->CreateActor(file, {}, nullptr, 5)) << "requested id already live";

    auto one = logic->CreateActor(file, {}, nullptr, 1);
    // The counter starts at 1, which the line above has just claimed, so this creation is refused
    // and the actor holding id 1 stays in place.
    EXPECT_FALSE(logic->CreateActor(file, {}, nullptr, 0)) << "the counter reached a live id";
    EXPECT_EQ(logic->GetActor(1).lock(), one);
    // The refused attempt still used up number 1, so the next automatic id is 2. Without that step
    // the counter would hit the same live id on each later call.
    EXPECT_EQ(IdOf(logic->CreateActor(file, {}, nullptr, 0)), 2u);
    // Ids 5, 1 and 2 are live; the two refused creations added nothing.
    EXPECT_EQ(logic->GetActors().size(), 3u);
}

// Checks that direct calls and request events end in the same result, and that unknown ids and
// unreadable descriptions cause no exception in the caller.
TEST_F(BaseEngineLogicTest, MovesActorsDirectlyAndOnRequestEvents)
{
    auto actor = Create(Place(0, 0, 0), "Mover");
    auto transform = TransformOf(actor);
    // The test subscribes the three request handlers itself, so the events triggered below reach
    // the logic synchronously and their effects can be checked on the next line.
    events.AddListener(MakeDelegate(logic.get(), &BaseEngineLogic::RequestDestroyActorDelegate),
                       EvtData_Request_Destroy_Actor::sk_EventType);
    events.AddListener(MakeDelegate(logic.get(), &BaseEngineLogic::RequestNewActorDelegate),
                       EvtData_Request_New_Actor::sk_EventType);
    events.AddListener(MakeDelegate(logic.get(), &BaseEngineLogic::MoveActorDelegate),
                       EvtData_Move_Actor::sk_EventType);

    // Row-vector layout: the translation sits in the fourth row, so this matrix moves to x 4, y 5,
    // z 6.
    DirectX::XMFLOAT4X4 moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    const uint32_t version = transform->GetVersion();
    events.TriggerEvent(std::make_shared<EvtData_Move_Actor>(actor->GetId(), moved));
    EXPECT_EQ(transform->GetPosition().y, 5.0f);
    // One move raises the version by exactly one. A handler that wrote the transform twice, or
    // changed it without raising the version, would fail here.
    EXPECT_EQ(transform->GetVersion(), version + 1);
    logic->MoveActor(actor->GetId(), DirectX::XMMatrixTranslation(7, 8, 9));
    EXPECT_EQ(transform->GetPosition().z, 9.0f);
    // No actor has this id; the call must simply do nothing.
    logic->MoveActor(424242, moved);

    const std::string file = Description("data/actors/requested.xml", Place(0, 0, 0));
    // The description places the actor at 0, 0, 0, while the event carries the matrix with x 4 and
    // asks for id 77. Finding x 4 afterwards shows that the matrix wins over the file.
    events.TriggerEvent(std::make_shared<EvtData_Request_New_Actor>(file, true, moved, 77));
    auto requested = logic->GetActor(77).lock();
    ASSERT_TRUE(requested);
    EXPECT_EQ(TransformOf(requested)->GetPosition().x, 4.0f) << "the initial transform applies";

    // A description with a bad value is reported, not thrown through the event manager.
    const std::string bad =
        Description("data/actors/bad.xml", R"(<TransformComponent><Scale x="1" y="?" z="1"/></TransformComponent>)");
    // The value "?" cannot be parsed as a float, so building the actor fails inside the event
    // handler. The report on the error stream has to name both the file and the cause, since the
    // sender of the event gets no result back.
    testing::internal::CaptureStderr();
    events.TriggerEvent(std::make_shared<EvtData_Request_New_Actor>(bad, false, moved, 78));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("data/actors/bad.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("invalid stof argument"), std::string::npos) << message;
    // A creation that fails halfway must not leave a partly built actor registered under the
    // requested id.
    EXPECT_FALSE(logic->GetActor(78).lock());

    events.TriggerEvent(std::make_shared<EvtData_Request_Destroy_Actor>(77));
    EXPECT_FALSE(logic->GetActor(77).lock());
}

// Fixes the order of work within one tick. The process, the component and the view append to one
// shared log, while the animation step is recognised by the position it leaves behind.
TEST_F(BaseEngineLogicTest, UpdatesProcessesStateComponentsViewsThenAnimations)
{
    // The logic is still in its initial state, so the tick below loads the main menu; an empty
    // world keeps that load from adding actors of its own.
    folder.Write("main_menu.xml", "<World><Actors/></World>");
    std::vector<std::string> log;
    auto actor = Create(Place(0, 0, 0) + "<HookComponent/>", "Animated");
    HookComponent::onUpdate = [&](HookComponent&) {
        // The number of views tells whether the state step came first: the observer makes one, and
        // the human view created on leaving the initial state makes two.
        log.push_back("component, views: " + std::to_string(logic->GetViews().size()));
    };
    // The process reads the state while it runs. Seeing Initialising proves that processes are
    // updated before the state machine moves on.
    logic->GetProcessManager().AttachProcess(std::make_shared<ExecProcess>([&] {
        log.push_back(std::string("process, ") +
                      (logic->GetState() == LogicState::Initialising ? "initialising" : "past initialising"));
        return true;
    }));
    auto observer = std::make_shared<RecordingView>(&log, 7);
    logic->AddView(observer, 0);
    pugi::xml_document animation;
    animation.load_string("<A><AnimationForActorName>Animated</AnimationForActorName><RelativeKeyframe>"
                          "<TimePosSec>2</TimePosSec><Translation x=\"10\" y=\"0\" z=\"0\"/></RelativeKeyframe></A>");
    // The track has one relative key, 10 units along x at 2 s, for the actor named Animated.
    logic->GetAnimationPlayer()->LoadActorTrack(animation.first_child());
    TransformOf(actor)->GetWorldForWriting().m[3][0] = -1.0f; // the player must overwrite this afterwards

    logic->OnUpdate(Tick(kSecond, kSecond));
    EXPECT_EQ(log, (std::vector<std::string>{"process, initialising", "component, views: 2", "view"}));
    // The tick ends at 1 s, halfway to the key at 2 s, so x is 10 * 1 / 2 = 5. The -1 written
    // above would still be there if the player had not run.
    EXPECT_NEAR(TransformOf(actor)->GetPosition().x, 5.0f, 1e-5f);
    EXPECT_EQ(logic->GetLifetime(), kSecond);
}

// Changes the actor table from inside the loop that walks it. An update that iterated over the
// live table directly would use invalid iterators here.
TEST_F(BaseEngineLogicTest, ComponentsMayCreateAndDestroyActorsWhileUpdating)
{
    // Going straight to Running keeps the tick from loading the main menu first, which would need
    // a file this test does not write.
    logic->ChangeState(LogicState::Running);
    std::vector<ActorId> victims;
    // The test does not depend on which of the twenty components is updated first: the action
    // spares whichever actor it runs for.
    for (int i = 0; i < 20; ++i)
        victims.push_back(IdOf(Create("<HookComponent/>")));
    const std::string spawnFile = Description("data/actors/spawn.xml", "<HookComponent/>");
    HookComponent::onUpdate = [&](HookComponent& self) {
        // The first component to run takes every other actor down, then spawns a few and leaves.
        const ActorId me = self.GetOwner()->GetId();
        // The component's own actor is spared until the end, because the action still has work to
        // do on its behalf.
        for (ActorId id : victims)
            if (id != me)
                logic->DestroyActor(id);
        // Emptied so that a further run of the action, should one happen, would not go through ids
        // that are already destroyed.
        victims.clear();
        // The new actors carry a HookComponent too, so updating them within the same tick would
        // push the count above 1.
        for (int i = 0; i < 5; ++i)
            logic->CreateActor(spawnFile, {}, nullptr, 0);
        logic->DestroyActor(me);
    };
    logic->OnUpdate(Tick(16'000'000));
    EXPECT_EQ(HookComponent::updates, 1) << "destroyed and new actors are not updated in this tick";
    // All twenty original actors are gone, including the one that ran the action, and the five
    // spawned ones remain.
    EXPECT_EQ(logic->GetActors().size(), 5u);
}

// Pins down how view ids are given out and what happens to a view that is added twice.
TEST_F(BaseEngineLogicTest, AddsAndRemovesViews)
{
    auto a = std::make_shared<RecordingView>();
    auto b = std::make_shared<RecordingView>();
    logic->AddView(a, 0);
    logic->AddView(b, 42);
    logic->AddView(a, 0);
    // The three additions find 0, 1 and 2 views in the list, so b gets id 1 and the second
    // addition of a replaces its id 0 with 2.
    EXPECT_EQ(b->viewId, 1);
    EXPECT_EQ(b->attachedActor, 42u);
    EXPECT_EQ(a->viewId, 2) << "the id is the number of views before the addition";
    EXPECT_EQ(a->restores, 2);
    // The list holds a, b, a at this point. One removal takes out both entries of a, as the
    // remaining size of 1 shows.
    logic->RemoveView(a);
    ASSERT_EQ(logic->GetViews().size(), 1u);
    EXPECT_EQ(logic->GetViews()[0], b);
}

// Adds two actor descriptions that the world files refer to: box.xml, which loads, and bad.xml,
// whose y value "abc" cannot be parsed.
class WorldLoadingTest : public BaseEngineLogicTest {
protected:
    WorldLoadingTest()
    {
        Description("data/actors/box.xml", "<TransformComponent/>");
        Description("data/actors/bad.xml",
                    R"(<TransformComponent><Position x="1" y="abc" z="3"/></TransformComponent>)");
    }
};

// Loads one world that mixes good and bad entries. A broken actor or track costs only itself: the
// rest of the world still loads, and the reasons go to the error stream.
TEST_F(WorldLoadingTest, WorldRootFormCreatesActorsLetsHumanViewsReadAndLoadsAnimations)
{
    // A view built with the defaults counts as human; the one below is given type 3 and so is not
    // offered the scene.
    auto human = std::make_shared<RecordingView>();
    auto other = std::make_shared<RecordingView>(nullptr, 3);
    logic->AddView(human, 0);
    logic->AddView(other, 0);
    // Several entries are there to be passed over. Broken has an unparsable value, Missing names a
    // file that does not exist, the first ActorAnimations lies outside Scene, and Second's track
    // inside Scene has a bad key. The element called Anything shows that children of Actors are
    // taken as actors whatever their tag.
    folder.Write("world.xml", R"(<World>
      <Actors>
        <Actor name="Box" resource="data/actors/box.xml"><TransformComponent><Position x="1" y="2" z="3"/></TransformComponent></Actor>
        <Anything name="Broken" resource="data/actors/bad.xml"/>
        <Actor name="Missing" resource="data/actors/nowhere.xml"/>
        <Actor name="Second" resource="data/actors/box.xml"/>
      </Actors>
      <ActorAnimations TotalTimeSec="99"><A><AnimationForActorName>Second</AnimationForActorName></A></ActorAnimations>
      <Scene>
        <ActorAnimations TotalTimeSec="12.5">
          <A><AnimationForActorName>Box</AnimationForActorName>
             <RelativeKeyframe><TimePosSec>1</TimePosSec><Translation x="0" y="0" z="0"/></RelativeKeyframe></A>
          <A><AnimationForActorName>Second</AnimationForActorName>
             <RelativeKeyframe><Translation x="0" y="zero" z="0"/></RelativeKeyframe></A>
        </ActorAnimations>
      </Scene>
    </World>)");

    testing::internal::CaptureStderr();
    // True although two of the four actor entries fail: only the world file itself decides the
    // result.
    EXPECT_TRUE(logic->LoadGame("world.xml"));
    const std::string messages = testing::internal::GetCapturedStderr();

    // Box and Second are left; Broken and Missing were skipped.
    ASSERT_EQ(logic->GetActors().size(), 2u);
    auto box = logic->GetActorByName("Box").lock();
    ASSERT_TRUE(box);
    EXPECT_EQ(TransformOf(box)->GetPosition().z, 3.0f) << "the entry's own elements override";
    EXPECT_TRUE(logic->GetActorByName("Second").lock());
    // The full message is compared because it has to lead an author of world files to the spot:
    // world file, actor name, description file, element path, attribute with its value, and the
    // cause.
    EXPECT_NE(
        messages.find(
            R"(world.xml: skipped actor "Broken" (data/actors/bad.xml): element /Actor/TransformComponent/Position, attribute y="abc": invalid stof argument)"),
        std::string::npos)
        << messages;
    EXPECT_NE(messages.find(R"(attribute y="zero")"), std::string::npos) << messages;

    // In this form a view receives the World element, not the document around it.
    EXPECT_EQ(human->loadedRoots, (std::vector<std::string>{"World"}));
    EXPECT_TRUE(other->loadedRoots.empty()) << "only human views read the scene";
    // 12.5 comes from the block inside Scene; 99 would mean that the outer block had been read.
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTotalTimeSec(), 12.5f);
    ASSERT_EQ(logic->GetAnimationPlayer()->GetTracks().size(), 1u)
        << "animations outside Scene and bad ones are skipped";
    // Tracks are keyed by the actor itself, not by its name, so the name in the file was resolved
    // while loading.
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTracks().begin()->first, box);
}

// Separates a world that is merely empty, which loads, from one with the wrong root or broken XML,
// which does not. The last two rows list a valid box entry to show that a failing load creates no
// actors.
TEST_F(WorldLoadingTest, WorldRootFormFailures)
{
    const struct {
        const char* text;
        bool loads;
        const char* error;
    } cases[] = {
        {"<World><Actors/></World>", true, ""},
        {"<World/>", true, ""},
        {"<Actors><A resource=\"data/actors/box.xml\"/></Actors>", false, "no World element"},
        {"<World><Actors><A resource=\"data/actors/box.xml\"></Actors></World>", false, "(at byte"},
    };
    // The same logic runs through the rows in turn, so an actor left behind by one row would also
    // fail the ones after it.
    for (const auto& c : cases) {
        folder.Write("case.xml", c.text);
        EXPECT_EQ(logic->LoadGame("case.xml"), c.loads) << c.text;
        EXPECT_NE(logic->GetLastLoadError().find(c.error), std::string::npos) << logic->GetLastLoadError();
        EXPECT_TRUE(logic->GetActors().empty()) << c.text;
    }
    EXPECT_FALSE(logic->LoadGame("absent.xml"));
    // 1.0 is the player's value before any file sets it, and none of these worlds has an
    // ActorAnimations block.
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTotalTimeSec(), 1.0f) << "nothing read without ActorAnimations";
}

// Passing a view to LoadGame selects the other file form, where Actors and Scene stand side by
// side at the top with no World around them.
TEST_F(WorldLoadingTest, TopLevelFormGivesTheViewTheDocument)
{
    auto view = std::make_shared<RecordingView>(nullptr, 5); // any type: the given view is used
    folder.Write("top.xml", R"(<Actors><Actor name="Box" resource="data/actors/box.xml"/></Actors>
        <Scene><ActorAnimations><A><AnimationForActorName>Box</AnimationForActorName></A></ActorAnimations></Scene>)");
    EXPECT_TRUE(logic->LoadGame("top.xml", view));
    EXPECT_TRUE(logic->GetActorByName("Box").lock());
    EXPECT_EQ(view->loadedRoots, (std::vector<std::string>{""})) << "the document node itself";
    // The file does hold an animation entry for Box inside Scene, but after loading this form the
    // player has no tracks.
    EXPECT_TRUE(logic->GetAnimationPlayer()->GetTracks().empty());

    // A file without an Actors element is still valid here, and its scene is still handed to the
    // view.
    folder.Write("empty.xml", "<Scene/>");
    EXPECT_TRUE(logic->LoadGame("empty.xml", view));
    // The unclosed element stops the load before the view is called, so the view's two reads are
    // those of top.xml and empty.xml.
    folder.Write("broken.xml", "<Actors>");
    EXPECT_FALSE(logic->LoadGame("broken.xml", view));
    EXPECT_EQ(view->loadedRoots.size(), 2u);
}

// Inherits box.xml, which the worlds of the state tests use as their one visible sign of having
// been loaded.
class StateMachineTest : public WorldLoadingTest {};

// The second tick is the point of the test: leaving the initial state must create one view and
// load one world, and must not do so again.
TEST_F(StateMachineTest, FirstTickCreatesTheHumanViewAndLoadsTheMainMenuOnce)
{
    folder.Write("main_menu.xml",
                 R"(<World><Actors><Actor name="Box" resource="data/actors/box.xml"/></Actors></World>)");
    EXPECT_EQ(logic->GetState(), LogicState::Initialising);
    logic->OnUpdate(Tick(1000));
    logic->OnUpdate(Tick(1000));
    ASSERT_EQ(createdViews.size(), 1u);
    EXPECT_EQ(createdViews[0]->viewId, 0);
    EXPECT_EQ(createdViews[0]->attachedActor, 0u);
    EXPECT_EQ(createdViews[0]->restores, 1);
    EXPECT_EQ(createdViews[0]->loadedRoots, (std::vector<std::string>{"World"}));
    // Two updates for two ticks: the view is created in the state step and already updated later
    // in that same tick.
    EXPECT_EQ(createdViews[0]->updates, 2);
    EXPECT_EQ(logic->GetActors().size(), 1u);
    EXPECT_EQ(logic->GetState(), LogicState::MainMenu);
    EXPECT_TRUE(quitCodes.empty());
}

// Covers a missing file, XML that does not parse, and XML that parses but has no World element.
// Each has to request the end of the run once, with code 0.
TEST_F(StateMachineTest, AMainMenuThatCannotBeLoadedEndsTheRunWithAMessage)
{
    const char* worlds[] = {nullptr, "<World><Actors></World>", "<NotAWorld/>"};
    for (const char* text : worlds) {
        // The initial state is left on the first tick, so a logic can go through this only once;
        // each case needs a new one with its own quit recorder.
        auto fresh = std::make_shared<BaseEngineLogic>();
        std::vector<int> quits;
        fresh->SetQuitRequest([&](int code) { quits.push_back(code); });
        // Removes the file of the previous case, so that the null entry really tests an absent
        // file and not an old one.
        std::filesystem::remove(folder.path / "main_menu.xml");
        if (text)
            folder.Write("main_menu.xml", text);
        testing::internal::CaptureStderr();
        fresh->OnUpdate(Tick(1000));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(quits, (std::vector<int>{0})) << (text ? text : "missing file");
        EXPECT_NE(message.find("main_menu.xml"), std::string::npos) << message;
        // The state moves on even when the load fails.
        EXPECT_EQ(fresh->GetState(), LogicState::MainMenu);
    }
}

// Walks through the loading sequence tick by tick: hide the old scene, wait, load the world into a
// new view, then announce the world and reset the clock.
TEST_F(StateMachineTest, WorldLoadingSequenceHidesWaitsLoadsThenResetsTheClock)
{
    folder.Write("main_menu.xml", "<World><Actors/></World>");
    folder.Write("World.xml", R"(<Actors><Actor name="Box" resource="data/actors/box.xml"/></Actors><Scene/>)");
    EventRecorder loaded(events, {EvtData_Environment_Loaded::sk_EventType});
    // Gets the logic out of its initial state, which also creates the main menu view used below as
    // createdViews[0].
    logic->OnUpdate(Tick(1000));
    logic->ChangeState(LogicState::LoadingWorld);
    EXPECT_EQ(logic->GetState(), LogicState::LoadingWorld);

    logic->OnUpdate(Tick(kSecond / 2));
    EXPECT_FALSE(createdViews[0]->sceneVisible) << "the main menu's scene is hidden first";
    // Four half-second ticks follow the one that hid the scene. They add up to 2 s, and the world
    // must still not be there.
    for (int tick = 0; tick < 4; ++tick)
        logic->OnUpdate(Tick(kSecond / 2));
    EXPECT_FALSE(logic->GetActorByName("Box").lock()) << "the world is loaded only after the 2 s delay";

    // Runs until the clock is reset, with a limit of ten ticks, so a sequence that gets stuck
    // fails the next check and does not loop forever.
    for (int tick = 0; tick < 10 && clockResets == 0; ++tick)
        logic->OnUpdate(Tick(kSecond / 2));
    EXPECT_EQ(clockResets, 1);
    EXPECT_EQ(loaded.received.size(), 1u);
    EXPECT_TRUE(logic->GetActorByName("Box").lock());
    // The world gets a view of its own beside the main menu's, hence id 1. It comes with rendering
    // switched off.
    ASSERT_EQ(createdViews.size(), 2u);
    EXPECT_EQ(createdViews[1]->viewId, 1);
    EXPECT_FALSE(createdViews[1]->renderEnabled);
    EXPECT_EQ(createdViews[1]->loadedRoots, (std::vector<std::string>{""}));
    // The steps are processes; none may stay attached once the sequence is finished.
    EXPECT_EQ(logic->GetProcessManager().GetProcessCount(), 0u);
}

// World.xml is never written here, so the loading step fails and nothing after it may happen.
TEST_F(StateMachineTest, WorldLoadingSequenceStopsWhenTheWorldFailsToLoad)
{
    folder.Write("main_menu.xml", "<World><Actors/></World>");
    EventRecorder loaded(events, {EvtData_Environment_Loaded::sk_EventType});
    logic->OnUpdate(Tick(1000));
    logic->ChangeState(LogicState::LoadingWorld);
    testing::internal::CaptureStderr();
    // Twelve half-second ticks make 6 s, well past the 2 s delay, so a step that wrongly went on
    // would have had time to show itself.
    for (int tick = 0; tick < 12; ++tick)
        logic->OnUpdate(Tick(kSecond / 2));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("World.xml"), std::string::npos) << message;
    EXPECT_EQ(clockResets, 0);
    EXPECT_TRUE(loaded.received.empty());
    // Only the main menu's view remains; a failed load leaves no view for the world in the list.
    EXPECT_EQ(logic->GetViews().size(), 1u);
    // The remaining steps have to be discarded with the failed one, not left waiting in the
    // process manager.
    EXPECT_EQ(logic->GetProcessManager().GetProcessCount(), 0u);
}

// A long frame must not reach the particle simulation as one large step, so the step is limited to
// 16 ms.
TEST_F(StateMachineTest, State4StepsTheParticleWorldWithACappedStep)
{
    auto world = std::make_shared<RecordingParticleWorld>();
    logic->SetParticleWorld(world);
    logic->ChangeState(LogicState::Running);
    logic->OnUpdate(Tick(20'000'000, 5 * kSecond));
    logic->OnUpdate(Tick(10'000'000, 6 * kSecond));
    ASSERT_EQ(world->steps.size(), 2u);
    // The first tick lasts 20 ms and is cut to 16 ms. Its total time is then 16 ms as well, not
    // the 5 s of the tick.
    EXPECT_EQ(world->steps[0].deltaTime, 16'000'000);
    EXPECT_EQ(world->steps[0].totalTime, 16'000'000);
    // 10 ms lies below the limit, so this tick goes through unchanged, with its total of 6 s.
    EXPECT_EQ(world->steps[1].deltaTime, 10'000'000);
    EXPECT_EQ(world->steps[1].totalTime, 6 * kSecond);
    EXPECT_EQ(world->resolves, 2);
    EXPECT_EQ(logic->GetParticleWorld(), world);
}

// Loads the worlds that ship with the engine and plays the first one's animation, so a mistake in
// the data files is caught along with one in the code.
TEST_F(StateMachineTest, TheSampleWorldsLoadWithoutComplaint)
{
    // World files name their actor descriptions relative to the folder that holds them.
    std::filesystem::current_path(ENGINE_SOURCE_DIR);
    testing::internal::CaptureStderr();
    const bool mainMenu = logic->LoadGame("data/main_menu.xml");
    auto view = std::make_shared<RecordingView>();
    const bool world = logic->LoadGame("data/World.xml", view);
    const std::string complaints = testing::internal::GetCapturedStderr();
    // The working folder belongs to the whole process, so it goes back to the test's own folder as
    // soon as the files are read.
    std::filesystem::current_path(folder.path);

    EXPECT_TRUE(mainMenu) << logic->GetLastLoadError();
    EXPECT_TRUE(world) << logic->GetLastLoadError();
    // Components that need a renderer or a human view may be missing here; no value is bad.
    EXPECT_EQ(complaints.find("skipped actor"), std::string::npos) << complaints;
    // The main menu was loaded first. Its track for Spot and its total of 34 s must still be there
    // after the second world has been loaded.
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTracks().count(logic->GetActorByName("Spot").lock()), 1u);
    EXPECT_EQ(logic->GetAnimationPlayer()->GetTotalTimeSec(), 34.0f);
    EXPECT_EQ(view->loadedRoots, (std::vector<std::string>{""}));
    // Lights and cameras are markers that get their component by override: they always exist.
    for (const char* name : {"MainCamera", "LampLight", "Spot", "YardLight"})
        EXPECT_TRUE(logic->GetActorByName(name).lock()) << name;

    // Run the main menu world for 8 s: the spot light has swung to its first key.
    logic->ChangeState(LogicState::Running);
    // 32 ticks of a quarter second make the 8 s.
    for (int tick = 0; tick < 32; ++tick)
        logic->OnUpdate(Tick(kSecond / 4));
    auto spot = TransformOf(logic->GetActorByName("Spot").lock());
    const DirectX::XMFLOAT4X4& placement = spot->GetWorld();
    EXPECT_NEAR(placement._41, 3.0f, 1e-4f);
    EXPECT_NEAR(placement._42, 6.0f, 1e-4f);
    // Looking along yaw -40, pitch 70 (degrees).
    EXPECT_NEAR(placement._31, -0.2198f, 1e-3f);
    // The third row is the direction the light faces. With yaw -40 and pitch 70, x is sin(-40) *
    // cos(70) = -0.6428 * 0.3420 = -0.2198, y is -sin(70) = -0.9397, and z is cos(-40) * cos(70) =
    // 0.7660 * 0.3420 = 0.2620.
    EXPECT_NEAR(placement._32, -0.9397f, 1e-3f);
    EXPECT_NEAR(placement._33, 0.2620f, 1e-3f);
}

// The logic must not leave anything behind in an event manager that outlives it.
TEST_F(BaseEngineLogicTest, DestructionTakesActorsApartAndUnsubscribes)
{
    EventRecorder destroyed(events, {EvtData_Destroy_Actor::sk_EventType});
    // Held weakly, and the pointer returned by Create is a temporary, so the test itself does not
    // keep the actor alive.
    std::weak_ptr<Actor> watched = Create(Place(0, 0, 0) + "<HookComponent/>", "Watched");
    events.AddListener(MakeDelegate(logic.get(), &BaseEngineLogic::RequestDestroyActorDelegate),
                       EvtData_Request_Destroy_Actor::sk_EventType);
    logic.reset();
    EXPECT_TRUE(watched.expired()) << "actor and components released";
    // The handler was bound to the logic that is now gone. False means that no listener took the
    // event, so the subscription ended with its owner.
    EXPECT_FALSE(events.TriggerEvent(std::make_shared<EvtData_Request_Destroy_Actor>(1)));
    // Delivers whatever the teardown left in the queue before the destroy notices are counted.
    events.Update();
    EXPECT_EQ(destroyed.received.size(), 1u);
}

} // namespace
