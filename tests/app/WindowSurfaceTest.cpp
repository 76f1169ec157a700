// The window's messages, produced by the Win32 stand-in from injected system events,
// and the events the window surface turns them into.

#include "app/WindowSurface.h"

#include "actors/ActorFactory.h"
#include "app/WindowSurfaceConfig.h"
#include "events/EventManager.h"
#include "events/Events.h"
#include "logic/BaseEngineLogic.h"
#include "logic/Engine.h"
#include "logic/IEngineView.h"

#include <Win32Bridge.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {
using Log = std::vector<std::string>;

// Restored breaks out to the final return, so a value outside the three enumerators would also
// read "restored" and no path leaves the function without a text.
const char* KindName(WindowSizeKind kind)
{
    switch (kind) {
    case WindowSizeKind::Minimized:
        return "minimized";
    case WindowSizeKind::Maximized:
        return "maximized";
    case WindowSizeKind::Restored:
        break;
    }
    return "restored";
}

// ---------------------------------------------------------------------------
// Records the window events of one surface as short texts.

class EventRecorder {
public:
    // Adds one delegate per entry of kTypes, bound to this object. The manager is kept by
    // reference, so it has to outlive the recorder.
    explicit EventRecorder(IEventManager& manager)
        : manager(manager)
    {
        for (EventType type : kTypes)
            manager.AddListener(MakeDelegate(this, &EventRecorder::OnEvent), type);
    }
    // Walks the same table as the constructor. The delegates are made anew, so removal relies on a
    // delegate for the same object and method comparing equal; one left behind would call into a
    // destroyed recorder.
    ~EventRecorder()
    {
        for (EventType type : kTypes)
            manager.RemoveListener(MakeDelegate(this, &EventRecorder::OnEvent), type);
    }

    // One text per event, in order of arrival. Tests compare the whole list, so an extra or
    // reordered event fails just as a lost one does.
    Log log;
    // Raw OS messages are counted apart from the log, so the exact comparison of log does not
    // depend on how many messages one action produces.
    int osMessages = 0;

private:
    // A type with a case in OnEvent but no entry here never reaches the recorder. A type entered
    // here without a case there would log an empty text.
    static constexpr EventType kTypes[] = {
        EvtData_Window_Close::sk_EventType,
        EvtData_Resize_Window::sk_EventType,
        EvtData_Key_Pressed_Event::sk_EventType,
        EvtData_Key_Released_Event::sk_EventType,
        EvtData_Mouse_Motion::sk_EventType,
        EvtData_Mouse_Button_Pressed::sk_EventType,
        EvtData_Mouse_Button_Released::sk_EventType,
        EvtData_Mouse_Wheel::sk_EventType,
        EvtData_DPI_Scale::sk_EventType,
        EvtData_OS_Message::sk_EventType,
    };

    // The event type picks the static_cast, so each case must name the class that carries that
    // type. The texts built here are matched literally by the expected lists below; a change of
    // wording has to be made in both places.
    void OnEvent(IEventDataPtr event)
    {
        std::ostringstream text;
        switch (event->GetEventType()) {
        case EvtData_OS_Message::sk_EventType:
            ++osMessages;
            // Returns instead of breaking, because a break would append an empty text to the log.
            return;
        case EvtData_Window_Close::sk_EventType: {
            const auto& close = static_cast<const EvtData_Window_Close&>(*event);
            text << "close " << close.closing;
            break;
        }
        case EvtData_Resize_Window::sk_EventType: {
            const auto& resize = static_cast<const EvtData_Resize_Window&>(*event);
            text << "resize " << resize.width << "x" << resize.height << " " << KindName(resize.kind);
            break;
        }
        case EvtData_Key_Pressed_Event::sk_EventType:
        case EvtData_Key_Released_Event::sk_EventType: {
            // Press and release are separate event classes that share KeyboardState. The inner
            // cast goes to the concrete class and the outer one to the common base, so one piece
            // of formatting serves both.
            const auto& key =
                event->GetEventType() == EvtData_Key_Pressed_Event::sk_EventType
                    ? static_cast<const KeyboardState&>(static_cast<const EvtData_Key_Pressed_Event&>(*event))
                    : static_cast<const KeyboardState&>(static_cast<const EvtData_Key_Released_Event&>(*event));
            // The word down or up comes from the state field, not from the event type, so a
            // release event with a wrong state shows in the text. Only the key code is
            // hexadecimal: Shift+A reads "key down 41 char 65 shift", where 41 is hexadecimal and
            // 65 decimal.
            text << (key.state ? "key down " : "key up ") << std::hex << key.key << std::dec << " char "
                 << key.character << (key.shift ? " shift" : "") << (key.control ? " control" : "")
                 << (key.alt ? " alt" : "");
            break;
        }
        case EvtData_Mouse_Motion::sk_EventType: {
            const auto& motion = static_cast<const EvtData_Mouse_Motion&>(*event);
            text << "motion " << motion.x << "," << motion.y << " rel " << motion.relX << "," << motion.relY
                 << (motion.left ? " left" : "");
            break;
        }
        case EvtData_Mouse_Button_Pressed::sk_EventType:
        case EvtData_Mouse_Button_Released::sk_EventType: {
            // Same double cast as for the keys, here to the shared MouseButtonState.
            const auto& button =
                event->GetEventType() == EvtData_Mouse_Button_Pressed::sk_EventType
                    ? static_cast<const MouseButtonState&>(static_cast<const EvtData_Mouse_Button_Pressed&>(*event))
                    : static_cast<const MouseButtonState&>(static_cast<const EvtData_Mouse_Button_Released&>(*event));
            // The left and right flags tell which buttons are held: pressing the left button at
            // 5,5 gives "button down 1 at 5,5 left", and its release drops the trailing " left".
            text << (button.state ? "button down " : "button up ") << button.button << " at " << button.x << ","
                 << button.y << (button.left ? " left" : "") << (button.right ? " right" : "");
            break;
        }
        case EvtData_Mouse_Wheel::sk_EventType: {
            const auto& wheel = static_cast<const EvtData_Mouse_Wheel&>(*event);
            text << "wheel " << wheel.wheelDelta << " at " << wheel.x << "," << wheel.y;
            break;
        }
        case EvtData_DPI_Scale::sk_EventType:
            text << "dpi " << static_cast<const EvtData_DPI_Scale&>(*event).scale;
            break;
        }
        log.push_back(text.str());
    }

    IEventManager& manager;
};

// ---------------------------------------------------------------------------
// System events as the stand-in receives them

struct SystemEvent {
    // The kind decides which of the fields below ToSdl reads; the rest keep their defaults, so a
    // row can stop after the last value it needs.
    enum Kind { KeyDown, KeyUp, Text, Motion, ButtonDown, ButtonUp, Wheel, Window } kind;
    int a = 0; // key scancode, x, button, wheel notches or window event
    int b = 0; // key code, y
    const char* text = "";
};

// Modifiers is read and written: a shift press in one call marks the key events of later calls
// until the release. The caller owns that state and must pass the same variable for a whole
// sequence.
SDL_Event ToSdl(const SystemEvent& e, Uint32 windowId, Uint16& modifiers)
{
    SDL_Event sdl{};
    switch (e.kind) {
    case SystemEvent::KeyDown:
    case SystemEvent::KeyUp: {
        const bool down = e.kind == SystemEvent::KeyDown;
        // The mask changes before it is copied into the event. The shift press therefore already
        // carries the modifier and the shift release no longer does, matching "key down 10 char 0
        // shift" and "key up 10 char 0".
        if (e.a == SDL_SCANCODE_LSHIFT)
            modifiers = down ? (modifiers | KMOD_LSHIFT) : (modifiers & ~KMOD_LSHIFT);
        sdl.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        sdl.key.windowID = windowId;
        sdl.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        sdl.key.keysym.scancode = static_cast<SDL_Scancode>(e.a);
        sdl.key.keysym.sym = e.b;
        sdl.key.keysym.mod = modifiers;
        break;
    }
    case SystemEvent::Text:
        sdl.type = SDL_TEXTINPUT;
        sdl.text.windowID = windowId;
        // SDL's text field is a fixed array; snprintf cuts a longer text and still terminates it.
        std::snprintf(sdl.text.text, sizeof(sdl.text.text), "%s", e.text);
        break;
    case SystemEvent::Motion:
        sdl.type = SDL_MOUSEMOTION;
        sdl.motion.windowID = windowId;
        sdl.motion.x = e.a;
        sdl.motion.y = e.b;
        break;
    case SystemEvent::ButtonDown:
    case SystemEvent::ButtonUp:
        sdl.type = e.kind == SystemEvent::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        sdl.button.windowID = windowId;
        sdl.button.button = static_cast<Uint8>(e.a);
        sdl.button.state = e.kind == SystemEvent::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        sdl.button.clicks = 1;
        // Both coordinates come from b, since a holds the button number. A row with 5 therefore
        // clicks at 5,5.
        sdl.button.x = e.b;
        sdl.button.y = e.b;
        break;
    case SystemEvent::Wheel:
        sdl.type = SDL_MOUSEWHEEL;
        sdl.wheel.windowID = windowId;
        // With the normal direction a negative value turns the wheel towards the user. No position
        // is set here, so the wheel case sends a motion to 20,30 first and expects that point in
        // the wheel events.
        sdl.wheel.y = e.a;
        sdl.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case SystemEvent::Window:
        sdl.type = SDL_WINDOWEVENT;
        sdl.window.windowID = windowId;
        sdl.window.event = static_cast<Uint8>(e.a);
        // One number fills both data fields: a size change with 640 means 640 by 640, while
        // minimise, restore and maximise leave both at 0.
        sdl.window.data1 = e.b;
        sdl.window.data2 = e.b;
        break;
    }
    return sdl;
}

// ---------------------------------------------------------------------------

class WindowSurfaceTest : public ::testing::Test {
protected:
    // Declared before the surface and the recorder, so it is built first and destroyed last. The
    // recorder's destructor still calls RemoveListener on it.
    EventManager eventManager{"Window test", true};
    std::shared_ptr<WindowSurface> surface =
        CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, ApplicationOptions{}));
    // Starts listening once the surface exists and stops before the surface is destroyed, because
    // members are destroyed in reverse order.
    EventRecorder recorder{eventManager};

    void SetUp() override
    {
        // Creation happens in a member initialiser, where nothing can be asserted. A fatal failure
        // here keeps the test body from running on a null surface.
        ASSERT_NE(surface, nullptr);
        // An empty delivery injects nothing but still pumps the queue, so messages left from
        // creating the window are handled now. The log and the counter are cleared after that, not
        // before.
        Deliver({});
        recorder.log.clear();
        recorder.osMessages = 0;
    }

    // Clears the global engine even when an assertion leaves a test early. The body runs before
    // the members are destroyed, so the surface goes away with no global engine set.
    ~WindowSurfaceTest() override { Engine::SetGlobal(nullptr); }

    // Injects the events, then handles every message they produced.
    void Deliver(const std::vector<SystemEvent>& events)
    {
        // The id is looked up on each call because a test may have replaced the surface.
        const Uint32 windowId = SDL_GetWindowID(Win32_GetSDLWindow(surface->GetHandle()));
        // Modifiers start empty on each call, so a shift held at the end of one delivery does not
        // reach the next.
        Uint16 modifiers = KMOD_NONE;
        for (const SystemEvent& event : events)
            Win32_InjectSDLEvent(ToSdl(event, windowId, modifiers));
        // The window is hidden, so no paint message keeps the queue busy.
        for (int guard = 0; guard < 1000 && surface->PumpMessage(); ++guard) {
        }
    }
};

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. Expected is the complete log, not a selection.
struct TranslationCase {
    const char* name;
    std::vector<SystemEvent> events;
    Log expected;
};

// Event rows are positional: kind, a, b, text. In the shift case the text "A" directly follows the
// key press it belongs to, and the release repeats character 65 without a text of its own. In the
// resize case the first row has no counterpart in the expected list, because the window is
// restored before and after it; the four changes of state that follow give one event each.
const TranslationCase kTranslations[] = {
    {"shift_a_takes_its_character_from_wm_char",
     {{SystemEvent::KeyDown, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
      {SystemEvent::KeyDown, SDL_SCANCODE_A, SDLK_a},
      {SystemEvent::Text, 0, 0, "A"},
      {SystemEvent::KeyUp, SDL_SCANCODE_A, SDLK_a},
      {SystemEvent::KeyUp, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}},
     {"key down 10 char 0 shift", "key down 41 char 65 shift", "key up 41 char 65 shift", "key up 10 char 0"}},
    {"key_without_character",
     {{SystemEvent::KeyDown, SDL_SCANCODE_RIGHT, SDLK_RIGHT}, {SystemEvent::KeyUp, SDL_SCANCODE_RIGHT, SDLK_RIGHT}},
     {"key down 27 char 0", "key up 27 char 0"}},
    {"motion_is_relative_to_the_previous_position",
     {{SystemEvent::Motion, 10, 10}, {SystemEvent::Motion, 15, 8}},
     {"motion 10,10 rel 10,10", "motion 15,8 rel 5,-2"}},
    {"buttons_left_right_middle",
     {{SystemEvent::ButtonDown, SDL_BUTTON_LEFT, 5},
      {SystemEvent::ButtonUp, SDL_BUTTON_LEFT, 5},
      {SystemEvent::ButtonDown, SDL_BUTTON_RIGHT, 6},
      {SystemEvent::ButtonUp, SDL_BUTTON_RIGHT, 6},
      {SystemEvent::ButtonDown, SDL_BUTTON_MIDDLE, 7},
      {SystemEvent::ButtonUp, SDL_BUTTON_MIDDLE, 7}},
     {"button down 1 at 5,5 left", "button up 1 at 5,5", "button down 2 at 6,6 right", "button up 2 at 6,6",
      "button down 3 at 7,7", "button up 3 at 7,7"}},
    {"wheel_towards_the_user_in_client_coordinates",
     {{SystemEvent::Motion, 20, 30}, {SystemEvent::Wheel, -1}, {SystemEvent::Wheel, 2}},
     {"motion 20,30 rel 20,30", "wheel -1 at 20,30", "wheel 2 at 20,30"}},
    {"resize_events_only_when_the_state_changes",
     {{SystemEvent::Window, SDL_WINDOWEVENT_SIZE_CHANGED, 640},
      {SystemEvent::Window, SDL_WINDOWEVENT_MINIMIZED},
      {SystemEvent::Window, SDL_WINDOWEVENT_RESTORED},
      {SystemEvent::Window, SDL_WINDOWEVENT_MAXIMIZED},
      {SystemEvent::Window, SDL_WINDOWEVENT_RESTORED}},
     {"resize 0x0 minimized", "resize 800x600 restored", "resize 800x600 maximized", "resize 800x600 restored"}},
    {"close_raises_the_close_event", {{SystemEvent::Window, SDL_WINDOWEVENT_CLOSE}}, {"close 1"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TranslationCase. A failure then prints the case's name instead of its raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* out)
{
    *out << c.name;
}

// GoogleTest builds the fixture anew for each case, so mouse position, buttons and window state do
// not carry over from one row to the next.
class WindowTranslation : public WindowSurfaceTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(WindowTranslation, RaisesTheseEvents)
{
    const TranslationCase& c = GetParam();
    Deliver(c.events);

    EXPECT_EQ(recorder.log, c.expected);
    // A lower bound only: some messages raise no further event. The shift case injects five system
    // events and expects four texts.
    EXPECT_GE(recorder.osMessages, static_cast<int>(c.expected.size()));
}

// The generator names each test after its case; without it the tests would be numbered by
// position.
INSTANTIATE_TEST_SUITE_P(Messages, WindowTranslation, ::testing::ValuesIn(kTranslations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowSurfaceTest, CreatesTheWindowCentredHiddenAndCaptionedWithTheClassName)
{
    const HWND window = surface->GetHandle();
    EXPECT_EQ(WindowRegistry::Find(window), surface);
    // The registry's title and the caption SDL shows are two different strings, so finding a
    // surface by title does not go through the caption.
    EXPECT_EQ(WindowRegistry::FindByTitle(L"Kelvane"), surface);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_STREQ(SDL_GetWindowTitle(Win32_GetSDLWindow(window)), "MyTestWindowsClass");

    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    // Centring uses the client size. On a screen of 1920 by 1080 the corner is at (1920 - 800) / 2
    // = 560 and (1080 - 600) / 2 = 240.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 800) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 600) / 2);
    EXPECT_FLOAT_EQ(surface->GetDpiScale(), 1.0f);
}

TEST_F(WindowSurfaceTest, WindowLargerThanTheScreenStartsAtTheOrigin)
{
    ApplicationOptions huge;
    // Centring alone would put the corner at (screen - (screen + 200)) / 2 = -100; the expected 0
    // shows that a negative position is raised to the origin.
    huge.width = GetSystemMetrics(SM_CXSCREEN) + 200;
    huge.height = GetSystemMetrics(SM_CYSCREEN) + 200;
    WindowSurfaceConfig config = MakeMainWindowConfig(HINSTANCE{}, huge);
    // The fixture's surface already uses the default title; a title of its own lets a lookup by
    // title tell the two apart.
    config.titleWide = L"Huge";
    const auto large = CreateWindowSurface(config);
    ASSERT_NE(large, nullptr);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(large->GetHandle(), &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
}

TEST_F(WindowSurfaceTest, CloseHidesTheWindowWithoutDestroyingIt)
{
    Deliver({{SystemEvent::Window, SDL_WINDOWEVENT_CLOSE}});
    EXPECT_EQ(recorder.log, (Log{"close 1"}));
    EXPECT_TRUE(IsWindow(surface->GetHandle()));
    EXPECT_FALSE(IsWindowVisible(surface->GetHandle()));
    EXPECT_TRUE(WindowRegistry::Contains(surface->GetHandle()));
}

TEST_F(WindowSurfaceTest, ResizingARestoredWindowOnlyUpdatesItsSize)
{
    // The window stays restored, so the change raises no resize event and the new size is visible
    // only through the getters.
    Deliver({{SystemEvent::Window, SDL_WINDOWEVENT_SIZE_CHANGED, 640}});
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(surface->GetWidth(), 640);
    EXPECT_EQ(surface->GetHeight(), 640);
    EXPECT_FALSE(surface->IsMinimized());
    EXPECT_FALSE(surface->IsMaximized());
}

TEST_F(WindowSurfaceTest, UnregisteredWindowRaisesNothing)
{
    // The window itself still exists and the surface keeps its handle, so Deliver can address it.
    // Its messages no longer lead to a surface, and not even the raw OS message event is raised.
    WindowRegistry::RemoveHandle(surface->GetHandle());
    Deliver({{SystemEvent::Motion, 3, 4}, {SystemEvent::Window, SDL_WINDOWEVENT_CLOSE}});
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(recorder.osMessages, 0);
}

TEST_F(WindowSurfaceTest, QuitMessageEndsPumping)
{
    PostQuitMessage(0);
    // SetUp has emptied the queue, so the quit message is the next one read. Deliver also stops on
    // a false result, which is why QuitReceived is checked as well.
    EXPECT_FALSE(surface->PumpMessage());
    EXPECT_TRUE(surface->QuitReceived());
}

// ---------------------------------------------------------------------------
// Views see input first

class ConsumingView final : public IEngineView {
public:
    // The log is held by reference and must outlive the view.
    explicit ConsumingView(int32_t answer, Log& log)
        : answer(answer)
        , log(log)
    {}
    HRESULT OnRestore() override { return S_OK; }
    HRESULT OnLostDevice() override { return S_OK; }
    void OnRender(const GameTimerDelta&, std::shared_ptr<CommandList>) override {}
    void OnUpdate(const GameTimerDelta&) override {}
    uint32_t GetType() override { return 1; }
    const std::string& GetViewName() override
    {
        // The interface returns a reference, so the name needs storage that outlasts the call.
        static const std::string name = "Consuming";
        return name;
    }
    int32_t GetId() override { return 0; }
    void OnAttach(int32_t, ActorId) override {}
    int32_t OnMsgProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        // Logs before answering, so a view that consumes the message still appears in the list of
        // calls.
        log.push_back("view " + std::to_string(answer) + " msg " + std::to_string(message));
        return answer;
    }

private:
    int32_t answer;
    Log& log;
};

class EngineWithViews final : public Engine {
public:
    // Views are added in vector order, so the last element is the first to be asked about input.
    explicit EngineWithViews(std::vector<std::shared_ptr<IEngineView>> views)
    {
        auto gameLogic = std::make_shared<BaseEngineLogic>();
        for (auto& view : views)
            gameLogic->AddView(view, 0);
        // Filled through a pointer of the concrete type first, then handed to the engine's own
        // logic member.
        logic = gameLogic;
    }
};

TEST_F(WindowSurfaceTest, ViewsSeeInputLastAddedFirstAndAConsumedMessageRaisesNoInputEvent)
{
    struct ViewCase {
        const char* name;
        // The answer of the view added first, which is asked last and only if the other one
        // answered 0.
        int32_t firstAnswer;
        int32_t lastAnswer;
        Log expectedViewCalls;
        Log expectedEvents;
    };
    const std::string move = std::to_string(WM_MOUSEMOVE);
    // In the third case the later view answers 0, the message goes on to the first view, and its 1
    // stops the motion event. In the second case the 1 comes at once, so the first view is not
    // called at all.
    const ViewCase cases[] = {
        {"nobody_consumes", 0, 0, {"view 0 msg " + move, "view 0 msg " + move}, {"motion 3,4 rel 3,4"}},
        {"last_view_consumes", 0, 1, {"view 1 msg " + move}, {}},
        {"first_view_consumes", 1, 0, {"view 0 msg " + move, "view 1 msg " + move}, {}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        Log viewCalls;
        Engine::SetGlobal(std::make_shared<EngineWithViews>(
            std::vector<std::shared_ptr<IEngineView>>{std::make_shared<ConsumingView>(c.firstAnswer, viewCalls),
                                                      std::make_shared<ConsumingView>(c.lastAnswer, viewCalls)}));
        recorder.log.clear();
        recorder.osMessages = 0;
        // A fresh surface, so that relative motion starts at the origin.
        surface.reset();
        // The old surface is released before this line; a plain assignment would create the new
        // window while the old one still existed under the same title.
        surface = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, ApplicationOptions{}));
        Deliver({{SystemEvent::Motion, 3, 4}});
        EXPECT_EQ(viewCalls, c.expectedViewCalls);
        EXPECT_EQ(recorder.log, c.expectedEvents);
        // The raw OS message is raised whether or not a view consumes the input. The counter was
        // cleared before the new surface was made, so creating it must not add to the 1.
        EXPECT_EQ(recorder.osMessages, 1);
        // The views refer to viewCalls, which ends with this round, so the engine holding them is
        // dropped first.
        Engine::SetGlobal(nullptr);
    }
}
} // namespace
