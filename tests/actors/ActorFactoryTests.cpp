// The actor factory: ids, creation order and events, overrides, failures.

#include "ActorTestSupport.h"

#include "actors/ActorFactory.h"
#include "actors/XmlValueReaders.h"
#include "events/Events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace {

using testsupport::EventRecorder;
using testsupport::ScratchFolder;

// Global because the factory creates the probes itself, which leaves a test no handle on them
// while creation runs.
std::vector<std::string> g_calls;
// Counts constructed minus destroyed probes of both kinds, which makes a leaked component visible.
int g_liveProbes = 0;

// A component that logs each step of its life as "<tag>:<step>".
class ProbeComponent : public ActorComponent {
public:
    static constexpr const char* sk_Name = "ProbeComponent";
    ProbeComponent() { ++g_liveProbes; }
    ~ProbeComponent() override { --g_liveProbes; }
    void RegisterEventTypes() override {}
    bool Init(pugi::xml_node element) override
    {
        // A second Init overwrites the tag, so later entries show which element was applied last.
        tag = element.attribute("tag").as_string("probe");
        // Logged before the result is known, so a rejected probe leaves an entry too. The
        // "(owned)" suffix separates a repeated Init on an attached component from the first one,
        // which runs before the owner is set.
        g_calls.push_back(tag + ":Init" + (owner ? "(owned)" : ""));
        // A missing attribute reads as false and Init succeeds. pugixml accepts both "true" and
        // "1" as true, and the tests use both.
        return !element.attribute("reject").as_bool();
    }
    void PostInit() override { g_calls.push_back(tag + ":PostInit"); }
    void OnChanged() override { g_calls.push_back(tag + ":OnChanged"); }
    const std::string& GetName() const override
    {
        // Static because the function returns a reference, which must outlive the call.
        static const std::string name = sk_Name;
        return name;
    }
    std::string tag;
};

// Shares the logging and the live count of ProbeComponent but has a name of its own, so an actor
// can hold both kinds at once.
class SecondProbeComponent : public ProbeComponent {
public:
    static constexpr const char* sk_Name = "SecondProbeComponent";
    // Needed although sk_Name is redeclared: the inherited GetName is bound to the base class's
    // constant.
    const std::string& GetName() const override
    {
        static const std::string name = sk_Name;
        return name;
    }
};

// Gives each test a scratch folder for descriptions, an event queue with a recorder for created
// and destroyed actors, and a factory that knows both probes. Actors passed to Keep are taken
// apart when the test ends.
class ActorFactoryTest : public testing::Test {
protected:
    ActorFactoryTest()
    {
        // The globals outlive a test, so the counts and the log must start from zero here.
        g_calls.clear();
        g_liveProbes = 0;
        factory.RegisterCreator<ProbeComponent>();
        factory.RegisterCreator<SecondProbeComponent>();
    }
    ~ActorFactoryTest() override
    {
        // Destroy breaks the references between actor and components, which clearing the vector
        // alone would not do. The update then handles queued events while the recorder still
        // exists.
        for (auto& actor : kept)
            actor->Destroy();
        kept.clear();
        events.Update();
    }

    // Keeps the actor until the end of the test, when it is taken apart (actor and components
    // reference each other).
    std::shared_ptr<Actor> Keep(std::shared_ptr<Actor> actor)
    {
        // A failed creation returns null, which is passed through and not stored.
        if (actor)
            kept.push_back(actor);
        return actor;
    }

    std::string Describe(const std::string& file, const std::string& body) { return folder.Write(file, body); }

    ScratchFolder folder;
    EventManager events{"Factory Test Mgr", true};
    // Declared after events because it is built from that member, and so it is also destroyed
    // before it.
    EventRecorder newActors{events, {EvtData_New_Actor::sk_EventType, EvtData_Destroy_Actor::sk_EventType}};
    ActorFactory factory;
    std::vector<std::shared_ptr<Actor>> kept;
};

// The good files take ids 1 and 2. The missing, malformed and Actor-less files take none, the
// unknown component uses up 3, and the next good file gets 4.
TEST_F(ActorFactoryTest, HandsOutIdsFromOneAndSkipsOnlyAfterTheFileWasRead)
{
    const std::string good = Describe("good.xml", "<Actor><ProbeComponent/></Actor>");
    const std::string unknown = Describe("unknown.xml", "<Actor><NoSuchComponent/></Actor>");
    const std::string noActor = Describe("noactor.xml", "<Thing/>");
    // The inner element is not closed before </Actor>, so parsing fails.
    const std::string malformed = Describe("malformed.xml", "<Actor><ProbeComponent></Actor>");

    EXPECT_EQ(Keep(factory.CreateActor(good, {}, nullptr, 0))->GetId(), 1u);
    EXPECT_EQ(Keep(factory.CreateActor(good, {}, nullptr, 0))->GetId(), 2u);
    EXPECT_FALSE(factory.CreateActor("missing.xml", {}, nullptr, 0));
    EXPECT_FALSE(factory.CreateActor(malformed, {}, nullptr, 0));
    EXPECT_FALSE(factory.CreateActor(noActor, {}, nullptr, 0));
    EXPECT_EQ(factory.GetLastActorId(), 2u) << "unreadable files consume no id";
    EXPECT_FALSE(factory.CreateActor(unknown, {}, nullptr, 0));
    EXPECT_EQ(Keep(factory.CreateActor(good, {}, nullptr, 0))->GetId(), 4u) << "a failure after reading leaves a gap";

    // A last argument of 0 asks for the next free id, while another value is used as given. Asking
    // for 7 leaves the counter at 4.
    auto requested = Keep(factory.CreateActor(good, {}, nullptr, 7));
    EXPECT_EQ(requested->GetId(), 7u);
    EXPECT_EQ(factory.GetLastActorId(), 4u);
}

TEST_F(ActorFactoryTest, ADescriptionNamedAsWindowsNamesItIsFound)
{
    const std::string written = Describe("Descs/Crate.XML", "<Actor><ProbeComponent/></Actor>");
    // Cuts the relative name off the written path, keeping the folder prefix as it is, then
    // appends the same name in lower case with a backslash.
    const std::string windowsName =
        written.substr(0, written.size() - std::string("Descs/Crate.XML").size()) + "descs\\crate.xml";
    EXPECT_NE(Keep(factory.CreateActor(windowsName, {}, nullptr, 0)), nullptr) << windowsName;
}

TEST_F(ActorFactoryTest, RunsTheStepsInOrderAndAnnouncesTheActor)
{
    const std::string file = Describe("a.xml", R"(<Actor type="Ship" resource="ship.bin">
        <ProbeComponent tag="first"/><TransformComponent/></Actor>)");
    pugi::xml_document overrides;
    // The root element's own name plays no part; other tests use E. Its name attribute becomes the
    // actor's name, and its children are the component overrides.
    overrides.load_string(
        R"(<Hero name="Hero"><ProbeComponent tag="override"/><SecondProbeComponent tag="added"/></Hero>)");
    // Row-vector layout: the translation (5, 6, 7) stands in the last row.
    DirectX::XMFLOAT4X4 initial(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);

    auto actor = Keep(factory.CreateActor(file, overrides.first_child(), &initial, 0));
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->GetType(), "Ship");
    EXPECT_EQ(actor->GetResource(), "ship.bin");
    EXPECT_EQ(actor->GetName(), "Hero");
    // The description's probe and transform plus the added second probe; the override of
    // ProbeComponent reuses the existing one.
    ASSERT_EQ(actor->GetComponents().size(), 3u);

    // Description init, then the override re-initialises the same component (already owned) and
    // adds the new one; post-init runs last, for every component, in map order.
    ASSERT_EQ(g_calls.size(), 6u);
    EXPECT_EQ(g_calls[0], "first:Init");
    EXPECT_EQ(g_calls[1], "override:Init(owned)");
    EXPECT_EQ(g_calls[2], "override:OnChanged");
    EXPECT_EQ(g_calls[3], "added:Init");
    std::vector<std::string> postInits(g_calls.begin() + 4, g_calls.end());
    // Sorted because the map is ordered by component id, which the tags do not reveal.
    std::sort(postInits.begin(), postInits.end());
    EXPECT_EQ(postInits, (std::vector<std::string>{"added:PostInit", "override:PostInit"}));

    auto transform = actor->GetComponent<TransformComponent>().lock();
    EXPECT_EQ(transform->GetPosition().x, 5.0f);
    EXPECT_EQ(transform->GetVersion(), 2u) << "Init, then the initial transform";
    for (const auto& [id, component] : actor->GetComponents())
        EXPECT_EQ(component->GetOwner(), actor);

    EXPECT_TRUE(newActors.received.empty()) << "the announcement is queued";
    events.Update();
    ASSERT_EQ(newActors.received.size(), 1u);
    auto announced = std::static_pointer_cast<EvtData_New_Actor>(newActors.received[0]);
    EXPECT_EQ(announced->GetEventType(), EvtData_New_Actor::sk_EventType);
    EXPECT_EQ(announced->actorId, actor->GetId());
    EXPECT_EQ(announced->viewId, -1);
}

TEST_F(ActorFactoryTest, DescriptionDefaultsAndEdgeShapes)
{
    // The Actor element is found although it is not the first one in the file. This actor needs no
    // Keep: without components there is no reference cycle, so it goes when the pointer does.
    auto empty = factory.CreateActor(Describe("e.xml", "<Other/><Actor/>"), {}, nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->GetComponents().empty());
    EXPECT_EQ(empty->GetType(), "") << "a missing attribute is empty, not Unknown";
    EXPECT_EQ(empty->GetResource(), "");
    EXPECT_EQ(empty->GetName(), "NoName");
    events.Update();
    EXPECT_EQ(newActors.received.size(), 1u) << "even an actor without components is announced";

    auto duplicate = Keep(factory.CreateActor(
        Describe("d.xml", R"(<Actor><ProbeComponent tag="one"/><ProbeComponent tag="two"/></Actor>)"), {}, nullptr, 0));
    // Of two elements with the same name, the first one's component stays and the second is
    // dropped.
    ASSERT_EQ(duplicate->GetComponents().size(), 1u);
    EXPECT_EQ(duplicate->GetComponent<ProbeComponent>().lock()->tag, "one");

    // The name differs from TransformComponent in the case of its first letter alone, and that is
    // enough to make it unknown.
    EXPECT_FALSE(factory.CreateActor(Describe("c.xml", "<Actor><transformComponent/></Actor>"), {}, nullptr, 0))
        << "element names are matched exactly";
}

TEST_F(ActorFactoryTest, AFailedCreationTakesThePartialActorApart)
{
    // The failures are an unknown element, an Init that returns false, and a Position without z
    // whose reader throws. In each case a probe has already been built, so there is something to
    // release.
    const struct {
        const char* body;
        bool throws;
    } cases[] = {
        {R"(<Actor><ProbeComponent/><NoSuchComponent/></Actor>)", false},
        {R"(<Actor><ProbeComponent/><SecondProbeComponent reject="true"/></Actor>)", false},
        {R"(<Actor><ProbeComponent/><TransformComponent><Position x="1" y="2"/></TransformComponent></Actor>)", true},
    };
    for (const auto& c : cases) {
        // The recorder accumulates, and the check for exactly one event below needs an empty start
        // in each round.
        newActors.received.clear();
        const std::string file = Describe("partial.xml", c.body);
        if (c.throws) {
            // A plain try block instead of EXPECT_THROW, because the message is compared as well.
            // An exception of another type is not caught here and fails the test.
            try {
                factory.CreateActor(file, {}, nullptr, 0);
                ADD_FAILURE() << "expected the reader's error to leave the factory";
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "invalid stof argument");
            }
        } else {
            EXPECT_FALSE(factory.CreateActor(file, {}, nullptr, 0)) << c.body;
        }
        // In the second case two probes were alive, the attached one and the rejected one, and
        // both must be gone.
        EXPECT_EQ(g_liveProbes, 0) << "components of the abandoned actor are released: " << c.body;
        events.Update();
        // Exactly one event, the destruction, also proves that no announcement was queued before
        // the failure.
        ASSERT_EQ(newActors.received.size(), 1u) << c.body;
        EXPECT_EQ(newActors.received[0]->GetEventType(), EvtData_Destroy_Actor::sk_EventType)
            << "the abandoned actor itself is released, never announced: " << c.body;
    }
}

// The unknown element and the rejected probe stand before SecondProbeComponent, so its presence
// afterwards shows that a failure skips one element and does not end the loop.
TEST_F(ActorFactoryTest, ModifyActorReinitialisesAddsAndSkipsFailures)
{
    auto actor = Keep(factory.CreateActor(
        Describe("m.xml", R"(<Actor><TransformComponent><Scale x="2" y="2" z="2"/></TransformComponent></Actor>)"), {},
        nullptr, 0));
    pugi::xml_document overrides;
    overrides.load_string(R"(<E name="Renamed"><TransformComponent><Position x="1" y="2" z="3"/></TransformComponent>
        <NoSuchComponent/><ProbeComponent reject="1"/><SecondProbeComponent/></E>)");
    g_calls.clear();
    factory.ModifyActor(actor, overrides.first_child());

    EXPECT_EQ(actor->GetName(), "Renamed");
    auto transform = actor->GetComponent<TransformComponent>().lock();
    EXPECT_EQ(transform->GetPosition().z, 3.0f);
    // The override gives a position but no scale, so the earlier 2 goes back to 1 instead of being
    // kept.
    EXPECT_EQ(transform->GetWorld().m[0][0], 1.0f) << "re-initialising resets the scale";
    EXPECT_FALSE(actor->GetComponent<ProbeComponent>().lock());
    EXPECT_TRUE(actor->GetComponent<SecondProbeComponent>().lock());
    EXPECT_EQ(actor->GetComponent<SecondProbeComponent>().lock()->GetOwner(), actor);
    // The two entries come from the rejected probe and the accepted second probe, both with the
    // default tag. Neither was on the actor before, so there is no "(owned)" suffix and no
    // OnChanged.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe:Init", "probe:Init"})) << "no PostInit from ModifyActor";
}

// The per-tick view of an actor: the component list in the map's order, replaced (never changed
// in place) when the set changes, and the typed look-up without reference counting.
TEST_F(ActorFactoryTest, ComponentListAndTypedLookUpFollowTheComponentSet)
{
    // Raw pointers in sequence, so comparing two results checks both identity and order.
    const auto inMapOrder = [](const Actor& actor) {
        std::vector<ActorComponent*> components;
        for (const auto& [id, component] : actor.GetComponents())
            components.push_back(component.get());
        return components;
    };
    const auto inList = [](const Actor::ComponentList& list) {
        std::vector<ActorComponent*> components;
        for (const auto& component : *list)
            components.push_back(component.get());
        return components;
    };
    auto actor = Keep(factory.CreateActor(Describe("l.xml", "<Actor><TransformComponent/><ProbeComponent/></Actor>"),
                                          {}, nullptr, 0));
    // Holds on to the list as it is now; the checks after ModifyActor and Destroy depend on it.
    const Actor::ComponentList before = actor->GetComponentList();
    EXPECT_EQ(inList(before), inMapOrder(*actor));
    EXPECT_EQ(actor->FindComponent<TransformComponent>(), actor->GetComponent<TransformComponent>().lock().get());
    EXPECT_EQ(actor->FindComponent<SecondProbeComponent>(), nullptr);

    pugi::xml_document overrides;
    overrides.load_string("<E><SecondProbeComponent/></E>");
    factory.ModifyActor(actor, overrides.first_child());
    // The list has to be fetched again, because the change produced a new one.
    EXPECT_EQ(inList(actor->GetComponentList()), inMapOrder(*actor));
    EXPECT_EQ(before->size(), 2u) << "a list taken before the change stays as it was";
    EXPECT_NE(actor->FindComponent<SecondProbeComponent>(), nullptr);

    actor->Destroy();
    EXPECT_TRUE(actor->GetComponentList()->empty());
    EXPECT_EQ(actor->FindComponent<TransformComponent>(), nullptr);
    // Two probes were alive before Destroy. SecondProbeComponent was not in the earlier list and
    // is released, while the first probe is still referenced by it.
    EXPECT_EQ(g_liveProbes, 1) << "the earlier list still holds its probe";
}

TEST_F(ActorFactoryTest, RegisteringANameTwiceKeepsTheFirstCreator)
{
    // This creator returns null, so had it replaced the first one, the creation on the next line
    // would fail.
    EXPECT_FALSE(factory.RegisterCreator("ProbeComponent", [] { return static_cast<ActorComponent*>(nullptr); }));
    // The temporary document lives until the full expression ends, so the element stays valid
    // during the call.
    EXPECT_TRUE(factory.CreateComponent(pugi::xml_document().append_child("ProbeComponent")));
    // The fixture registers just the probes, so the factory itself must have registered
    // TransformComponent.
    EXPECT_EQ(factory.GetCreatorNames().at(ComponentIdFromName("TransformComponent")), "TransformComponent");
}

} // namespace

namespace {

// A failed build says on stderr which file failed and why, naming the element at fault.
TEST_F(ActorFactoryTest, AFailedBuildIsReportedWithTheFileAndTheElement)
{
    // Each row gives a file name, its content and the fragments its report must contain. Fragments
    // rather than whole messages leave the remaining wording free to change.
    const struct {
        const char* name;
        const char* body; // null: no file at all
        std::vector<std::string> expected;
    } cases[] = {
        {"missing.xml", nullptr, {"missing.xml", "cannot be read"}},
        {"folder.xml/inside.xml", "<Actor/>", {"folder.xml", "cannot be read (it is a folder)"}},
        {"malformed.xml", "<Actor><ProbeComponent></Actor>", {"malformed.xml", "cannot be read"}},
        {"noactor.xml", "<Thing/>", {"noactor.xml", "no Actor element"}},
        {"unknown.xml",
         "<Actor><ProbeComponent/><NoSuchComponent/></Actor>",
         {"unknown.xml", "NoSuchComponent", "names no known component"}},
        {"rejected.xml",
         R"(<Actor><SecondProbeComponent reject="true"/></Actor>)",
         {"rejected.xml", "SecondProbeComponent", "rejected"}},
    };
    for (const auto& c : cases) {
        // Without a body nothing is written, and the bare name is passed on as a path that does
        // not exist.
        std::string file = c.body ? Describe(c.name, c.body) : std::string(c.name);
        // A slash in the name marks the folder case. Writing folder.xml/inside.xml creates a
        // directory called folder.xml, and its path is what the factory is asked to open.
        if (const std::string_view name = c.name; name.find('/') != std::string_view::npos)
            file = std::filesystem::path(file).parent_path().string(); // the folder holding the file
        // Capturing starts after the file is written, so the report holds the output of
        // CreateActor alone. Each capture must be ended by GetCapturedStderr before the next round
        // starts another.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(factory.CreateActor(file, {}, nullptr, 0)) << c.name;
        const std::string report = testing::internal::GetCapturedStderr();
        for (const std::string& part : c.expected)
            EXPECT_NE(report.find(part), std::string::npos) << c.name << ": \"" << report << "\" lacks " << part;
    }
}

} // namespace
