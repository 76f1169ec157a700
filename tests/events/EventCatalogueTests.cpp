/*
 * Holds the event classes and the event type registry to a hand-written table and to a few filled
 * payloads. Catalogue builds its rows through Entry, which hides the concrete class behind
 * std::function, so the main test can take each row through construction, text form, copy,
 * registration and creation by id knowing only IEventData. The other tests cover what defaults
 * cannot show: the text of filled payloads, reading it back, what a copy keeps, and which of two
 * registrations counts. Registrations outlive the test that makes them, so an id used in one test
 * must be new to the process.
 */
#include "events/EventTypeRegistry.h"
#include "events/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares without a tolerance, so it suits a matrix that was set to the identity, not one that
// was calculated. A NaN element gives false, because NaN differs from both 0 and 1.
bool IsIdentity(const DirectX::XMFLOAT4X4& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (m.m[row][column] != (row == column ? 1.0f : 0.0f))
                return false;
    return true;
}

// An empty result means that the class wrote nothing. Blanks are kept, so expected texts must
// include the trailing one where a class writes it, as in "5 -1 ".
std::string TextOf(const IEventData& event)
{
    std::ostringstream out;
    event.Serialize(out);
    return out.str();
}

// One row per event class: its id and name, its default payload and the text
// its default payload writes.
struct CatalogueEntry {
    // Written as a literal in the table and compared with declaredId, so a changed constant in the
    // class shows up as a failure.
    EventType id;
    // Taken from the class itself, so comparing against it proves consistency, not spelling;
    // NameIsExactlyTheClassName pins the spelling for three classes.
    std::string name;
    EventType declaredId;                // the class's own constant
    std::function<IEventDataPtr()> make; // default construction
    std::function<bool()> registerType;  // RegisterEventType<T>()
    // Runs on the default event, on its copy and on the one the registry creates, so all three
    // must carry the same payload.
    std::function<void(const IEventData&)> checkDefault;
    // A row that gives no text still asserts something: the default payload must then write
    // nothing at all.
    std::string defaultText;
};

// T appears in no argument that could name it, so each row spells it out; that also lets a plain
// lambda convert to the std::function parameter.
template <class T>
CatalogueEntry Entry(EventType id, std::function<void(const T&)> check = {}, std::string text = {})
{
    // The initialisers follow the member order of CatalogueEntry. The id and declaredId have the
    // same type, so exchanging them would still compile.
    return CatalogueEntry{id,
                          T::sk_EventName,
                          T::sk_EventType,
                          [] { return IEventDataPtr(std::make_shared<T>()); },
                          [] { return RegisterEventType<T>(); },
                          [check](const IEventData& event) {
                              // The cast also checks the concrete class, even for rows without a
                              // check of their own. A failed ASSERT leaves only this lambda: the
                              // null is not dereferenced and the calling test carries on.
                              const T* typed = dynamic_cast<const T*>(&event);
                              ASSERT_NE(typed, nullptr);
                              // Rows may omit the check, and calling an empty std::function would
                              // throw.
                              if (check)
                                  check(*typed);
                          },
                          std::move(text)};
}

// Used for the resize, minimise, maximise and restore events alike, so even a default minimise
// event is expected to say Restored.
template <class T>
void ExpectWindowSizeDefault(const T& e)
{
    EXPECT_EQ(e.width, 1);
    EXPECT_EQ(e.height, 1);
    EXPECT_EQ(e.kind, WindowSizeKind::Restored);
}

// Pressed and released events share these defaults: a default release also has state 1, so the
// event type, not this field, tells the two apart.
template <class T>
void ExpectKeyDefault(const T& e)
{
    EXPECT_EQ(e.key, 0u);
    EXPECT_EQ(e.character, 0u);
    EXPECT_EQ(e.state, 1u);
    EXPECT_FALSE(e.control || e.shift || e.alt);
}

template <class T>
void ExpectButtonDefault(const T& e)
{
    EXPECT_EQ(e.button, 0u);
    EXPECT_EQ(e.state, 1u);
    EXPECT_FALSE(e.left || e.middle || e.right || e.control || e.shift);
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
}

// A weak pointer that was never assigned counts as expired, which is how an absent node is
// recognised here.
template <class T>
void ExpectSceneComponentDefault(const T& e)
{
    EXPECT_EQ(e.actorId, 0u);
    EXPECT_EQ(e.componentId, 0u);
    EXPECT_TRUE(e.node.expired());
}

// The main test covers only the classes listed here, so a new event class needs a row with its id,
// its defaults and, if it writes one, its text.
std::vector<CatalogueEntry> Catalogue()
{
    return {
        Entry<EvtData_Paint>(0xE5DB9F0E),
        Entry<EvtData_Update_Tick>(0xF0F5D183,
                                   [](const EvtData_Update_Tick& e) {
                                       EXPECT_EQ(e.deltaTime, 0);
                                       EXPECT_EQ(e.totalTime, 0);
                                   }),
        Entry<EvtData_Window_Close>(0x81ACB28C,
                                    [](const EvtData_Window_Close& e) {
                                        EXPECT_EQ(e.closing, 1);
                                        EXPECT_EQ(e.window, HWND{});
                                    }),
        Entry<EvtData_Resize_Window>(0x9316B852, ExpectWindowSizeDefault<EvtData_Resize_Window>),
        Entry<EvtData_Minimize_Window>(0x7B75BE06, ExpectWindowSizeDefault<EvtData_Minimize_Window>),
        Entry<EvtData_Maximize_Window>(0xE811911B, ExpectWindowSizeDefault<EvtData_Maximize_Window>),
        Entry<EvtData_Restore_Window>(0x0A6229AA, ExpectWindowSizeDefault<EvtData_Restore_Window>),
        Entry<EvtData_DPI_Scale>(0x46E618C7, [](const EvtData_DPI_Scale& e) { EXPECT_EQ(e.scale, 1.0f); }),
        Entry<EvtData_Key_Pressed_Event>(0x57DBE096, ExpectKeyDefault<EvtData_Key_Pressed_Event>),
        Entry<EvtData_Key_Released_Event>(0x200335AF, ExpectKeyDefault<EvtData_Key_Released_Event>),
        Entry<EvtData_Mouse_Motion>(0xF612A105,
                                    [](const EvtData_Mouse_Motion& e) {
                                        EXPECT_FALSE(e.left || e.middle || e.right || e.control || e.shift);
                                        // The combined value is zero only if all four numbers are
                                        // zero, since a bit set in one of them survives the or.
                                        EXPECT_EQ(e.x | e.y | e.relX | e.relY, 0);
                                    }),
        Entry<EvtData_Mouse_Button_Pressed>(0x69466EDF, ExpectButtonDefault<EvtData_Mouse_Button_Pressed>),
        Entry<EvtData_Mouse_Button_Released>(0x90E19BFD, ExpectButtonDefault<EvtData_Mouse_Button_Released>),
        Entry<EvtData_Mouse_Wheel>(0xC368F0FD,
                                   [](const EvtData_Mouse_Wheel& e) {
                                       EXPECT_EQ(e.wheelDelta, 0.0f);
                                       EXPECT_FALSE(e.left || e.middle || e.right || e.control || e.shift);
                                       EXPECT_EQ(e.x | e.y, 0);
                                   }),
        Entry<EvtData_OS_Message>(
            0xD158C6EE,
            [](const EvtData_OS_Message& e) {
                // Only the message number reaches the text, followed by a blank; the window and
                // both parameters are checked here but not written.
                EXPECT_EQ(e.window, HWND{});
                EXPECT_EQ(e.message, 0u);
                EXPECT_EQ(e.wParam, WPARAM{0});
                EXPECT_EQ(e.lParam, LPARAM{0});
            },
            "0 "),
        Entry<EvtData_Environment_Loaded>(0x8E2AD6E6),
        Entry<EvtData_Request_New_Actor>(
            0x40378C64,
            [](const EvtData_Request_New_Actor& e) {
                // The empty name puts nothing before its blank, hence the leading space in the
                // row's text. Then come 0 for the missing transform and 4294967295, the decimal
                // form of 0xFFFFFFFF; the view id is left out.
                EXPECT_EQ(e.actorResource, "");
                EXPECT_FALSE(e.hasInitialTransform);
                EXPECT_TRUE(IsIdentity(e.initialTransform));
                EXPECT_EQ(e.serverActorId, 0xFFFFFFFFu);
                EXPECT_EQ(e.viewId, 0);
            },
            " 0 4294967295 "),
        Entry<EvtData_Request_Destroy_Actor>(0xF5395770,
                                             [](const EvtData_Request_Destroy_Actor& e) { EXPECT_EQ(e.actorId, 0u); }),
        Entry<EvtData_Move_Actor>(0xEEAA0A40,
                                  [](const EvtData_Move_Actor& e) {
                                      EXPECT_EQ(e.actorId, 0u);
                                      EXPECT_TRUE(IsIdentity(e.transform));
                                  }),
        Entry<EvtData_New_Actor>(
            0xE86C7C31,
            [](const EvtData_New_Actor& e) {
                EXPECT_EQ(e.actorId, 0u);
                EXPECT_EQ(e.viewId, -1);
            },
            "0 -1 "),
        Entry<EvtData_Destroy_Actor>(
            0x77DD2B3A, [](const EvtData_Destroy_Actor& e) { EXPECT_EQ(e.actorId, 0u); }, "0"),
        Entry<EvtData_New_Scene_Component>(0x34790278, ExpectSceneComponentDefault<EvtData_New_Scene_Component>),
        Entry<EvtData_Destroy_Scene_Component>(0xD7A57113,
                                               ExpectSceneComponentDefault<EvtData_Destroy_Scene_Component>),
        Entry<EvtData_Modified_Scene_Component>(0x25BD57D2,
                                                ExpectSceneComponentDefault<EvtData_Modified_Scene_Component>),
        Entry<EvtData_New_Particle_Component>(0x4E170C71,
                                              [](const EvtData_New_Particle_Component& e) {
                                                  EXPECT_EQ(e.actorId, 0u);
                                                  EXPECT_EQ(e.particle, nullptr);
                                              }),
    };
}

// Needs ids that nothing in the process has registered yet, because the first registerType call of
// each row must return true.
TEST(EventCatalogue, EveryClassHasItsIdNameDefaultPayloadTextFormAndRegistryEntry)
{
    std::set<EventType> seen;
    for (const CatalogueEntry& entry : Catalogue()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(seen.insert(entry.id).second) << "duplicate id";
        EXPECT_EQ(entry.declaredId, entry.id);

        const IEventDataPtr event = entry.make();
        EXPECT_EQ(event->GetEventType(), entry.id);
        // Compares addresses, not text. Both events are alive during the comparison, so a name
        // stored in each instance would give two addresses and fail.
        EXPECT_EQ(&event->GetName(), &entry.make()->GetName()); // one string per class
        entry.checkDefault(*event);
        EXPECT_EQ(TextOf(*event), entry.defaultText);

        const IEventDataPtr copy = event->Copy();
        // Compares pointers: Copy must return a new object, not another reference to the same one.
        EXPECT_NE(copy, event);
        EXPECT_EQ(copy->GetEventType(), entry.id);
        EXPECT_EQ(copy->GetName(), entry.name);
        // Also holds for EvtData_Request_New_Actor, whose copy resets the view id, because the
        // reset value 0 is the default too.
        entry.checkDefault(*copy);

        // The first registration stores the default creator and the name;
        // the second changes nothing.
        EXPECT_TRUE(entry.registerType());
        EXPECT_FALSE(entry.registerType());
        EXPECT_TRUE(IsEventTypeRegistered(entry.id));
        EXPECT_EQ(GetEventTypeName(entry.id), entry.name);
        const IEventDataPtr created = CreateEventOfType(entry.id);
        // A null ends the whole test here, so the remaining rows go unchecked; the expectations
        // above let the loop continue.
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->GetEventType(), entry.id);
        entry.checkDefault(*created);
    }
}

TEST(EventCatalogue, NameIsExactlyTheClassName)
{
    EXPECT_EQ(EvtData_Update_Tick().GetName(), "EvtData_Update_Tick");
    EXPECT_EQ(EvtData_Key_Pressed_Event().GetName(), "EvtData_Key_Pressed_Event");
    EXPECT_EQ(EvtData_DPI_Scale().GetName(), "EvtData_DPI_Scale");
}

TEST(EventTypeRegistry, FirstRegistrationWins)
{
    // Matches no id in the catalogue, so the result does not depend on which test runs first.
    constexpr EventType type = 0x0BADF00D;
    EXPECT_FALSE(IsEventTypeRegistered(type));
    EXPECT_EQ(CreateEventOfType(type), nullptr);
    EXPECT_EQ(GetEventTypeName(type), "");

    // The two creators differ only in the scale, 2 against 3, so the created event reveals which
    // one was kept.
    EXPECT_TRUE(RegisterEventType(
        type, [] { return IEventDataPtr(std::make_shared<EvtData_DPI_Scale>(2.0f)); }, "first"));
    EXPECT_FALSE(RegisterEventType(
        type, [] { return IEventDataPtr(std::make_shared<EvtData_DPI_Scale>(3.0f)); }, "second"));
    EXPECT_EQ(GetEventTypeName(type), "first");
    auto created = std::dynamic_pointer_cast<EvtData_DPI_Scale>(CreateEventOfType(type));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->scale, 2.0f);
}

TEST(EventCatalogue, TextForms)
{
    // All elements differ, so a wrong order would show in the text. The two fractions are exact in
    // binary and short in decimal.
    DirectX::XMFLOAT4X4 transform(1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -16.25f);
    struct Case {
        const char* what;
        IEventDataPtr event;
        std::string text;
    };
    // The number 0x0100 appears as 256. A request writes name, flag and server id, with the
    // sixteen elements row by row after the flag only when it is 1. The last two cases carry
    // non-zero payloads, so their empty text is not a result of default values.
    const Case cases[] = {
        {"new actor", std::make_shared<EvtData_New_Actor>(5, -1), "5 -1 "},
        {"destroy actor", std::make_shared<EvtData_Destroy_Actor>(77), "77"},
        {"os message", std::make_shared<EvtData_OS_Message>(HWND{}, 0x0100u, 65, 7), "256 "},
        {"request without transform",
         std::make_shared<EvtData_Request_New_Actor>("actors/ship.xml", false, transform, 42, 3),
         "actors/ship.xml 0 42 "},
        {"request with transform", std::make_shared<EvtData_Request_New_Actor>("ship.xml", true, transform, 9, 3),
         "ship.xml 1 1.5 2 3 4 5 6 7 8 9 10 11 12 13 14 15 -16.25 9 "},
        {"payload without text form", std::make_shared<EvtData_Move_Actor>(3, transform), ""},
        {"update tick", std::make_shared<EvtData_Update_Tick>(16, 32), ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(TextOf(*test.event), test.text);
    }
}

TEST(EventCatalogue, TextFormsReadBackWhatWasWritten)
{
    {
        // The targets in this test start with values unlike those written, so a field that is not
        // read back shows up.
        EvtData_New_Actor read(0, 0);
        std::istringstream in(TextOf(EvtData_New_Actor(12, -1)));
        read.Deserialize(in);
        EXPECT_EQ(read.actorId, 12u);
        EXPECT_EQ(read.viewId, -1);
    }
    {
        EvtData_Destroy_Actor read(0);
        // Lies above 2147483647, the largest signed 32-bit value, so reading the id as signed
        // would fail.
        std::istringstream in(TextOf(EvtData_Destroy_Actor(4000000000u)));
        read.Deserialize(in);
        EXPECT_EQ(read.actorId, 4000000000u);
    }
    {
        // Without an initial transform the matrix is neither written nor read.
        DirectX::XMFLOAT4X4 untouched(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        // Starts with the flag true and a matrix of nines: reading must turn the flag to false and
        // leave the nines alone.
        EvtData_Request_New_Actor read("", true, untouched, 0, 5);
        std::istringstream in(TextOf(EvtData_Request_New_Actor("actors/ship.xml", false, IdentityTransform(), 42)));
        read.Deserialize(in);
        EXPECT_EQ(read.actorResource, "actors/ship.xml");
        EXPECT_FALSE(read.hasInitialTransform);
        EXPECT_EQ(read.serverActorId, 42u);
        // The identity has 0 at this place, so a 9 shows that the sender's matrix did not arrive.
        EXPECT_EQ(read.initialTransform.m[2][3], 9.0f);
        EXPECT_EQ(read.viewId, 5);
    }
    {
        // The values run row by row, so 10.5, -2 and 3 land in the last row, at m[3][0] to
        // m[3][2].
        DirectX::XMFLOAT4X4 transform(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.5f, -2, 3, 1);
        EvtData_Request_New_Actor read;
        std::istringstream in(TextOf(EvtData_Request_New_Actor("a.xml", true, transform, 7)));
        read.Deserialize(in);
        EXPECT_TRUE(read.hasInitialTransform);
        EXPECT_EQ(read.initialTransform.m[3][0], 10.5f);
        EXPECT_EQ(read.initialTransform.m[3][1], -2.0f);
        // The id follows the matrix in the text, so 7 comes out only if reading consumed exactly
        // sixteen elements.
        EXPECT_EQ(read.serverActorId, 7u);
    }
    {
        // The OS message reads nothing back.
        EvtData_OS_Message read(HWND{}, 3);
        std::istringstream in("256 ");
        read.Deserialize(in);
        EXPECT_EQ(read.message, 3u);
        // A read would have moved the position, and a failed one would make tellg return -1.
        EXPECT_EQ(in.tellg(), 0);
    }
}

TEST(EventCatalogue, CopyKeepsPayloadAndTakesANewTimeStamp)
{
    // The events only hold the node weakly and never look inside it, so any
    // live object can stand in for one.
    auto holder = std::make_shared<int>(0);
    // Shares ownership with the int but points to it as a SceneNode. The pointer may be compared
    // and locked, never dereferenced.
    std::shared_ptr<SceneNode> node(holder, reinterpret_cast<SceneNode*>(holder.get()));
    MouseButtonState buttons;
    buttons.button = 2;
    buttons.state = 1;
    buttons.right = true;
    buttons.x = -4;
    buttons.y = 9;

    // The order matters: the casts below pick events by index and are unchecked, so a reordered
    // array would be read as the wrong class.
    const IEventDataPtr original[] = {
        std::make_shared<EvtData_Update_Tick>(GameTimerDelta{16'000'000, 2'000'000'000}),
        std::make_shared<EvtData_Mouse_Button_Pressed>(buttons),
        std::make_shared<EvtData_New_Scene_Component>(7, 0xF953AEDB, node),
    };
    for (const IEventDataPtr& event : original) {
        SCOPED_TRACE(event->GetName());
        // Wait for the steady clock to move past the original's stamp.
        while (EventClockNow() == event->GetTimeStamp()) {
        }
        const IEventDataPtr copy = event->Copy();
        // Strictly greater, which is why the loop above waits: a copy made within the same clock
        // step would carry an equal stamp.
        EXPECT_GT(copy->GetTimeStamp(), event->GetTimeStamp());
        EXPECT_EQ(copy->GetName(), event->GetName());
    }

    auto tick = std::static_pointer_cast<EvtData_Update_Tick>(original[0]->Copy());
    EXPECT_EQ(tick->deltaTime, 16'000'000);
    EXPECT_EQ(tick->totalTime, 2'000'000'000);

    auto button = std::static_pointer_cast<EvtData_Mouse_Button_Pressed>(original[1]->Copy());
    EXPECT_EQ(button->button, 2u);
    EXPECT_TRUE(button->right);
    EXPECT_FALSE(button->left);
    EXPECT_EQ(button->x, -4);
    EXPECT_EQ(button->y, 9);

    auto scene = std::static_pointer_cast<EvtData_New_Scene_Component>(original[2]->Copy());
    EXPECT_EQ(scene->actorId, 7u);
    EXPECT_EQ(scene->componentId, 0xF953AEDBu);
    // Compares addresses only, and works because the local pointer still keeps the object alive.
    EXPECT_EQ(scene->node.lock(), node);
}

TEST(EventCatalogue, CopyOfNewActorRequestResetsTheViewId)
{
    DirectX::XMFLOAT4X4 transform(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1);
    // The view id 4 differs from the value a copy receives, so the reset to 0 can be seen.
    EvtData_Request_New_Actor request("actors/ship.xml", true, transform, 12, 4);
    auto copy = std::static_pointer_cast<EvtData_Request_New_Actor>(request.Copy());
    EXPECT_EQ(copy->actorResource, "actors/ship.xml");
    EXPECT_TRUE(copy->hasInitialTransform);
    EXPECT_EQ(copy->initialTransform.m[3][2], 3.0f);
    EXPECT_EQ(copy->serverActorId, 12u);
    EXPECT_EQ(copy->viewId, 0);
}

} // namespace
