// The application's tick and its main loop, run against a real (stand-in) window.

#include "app/Application.h"

#include "app/WindowSurface.h"
#include "app/WindowSurfaceConfig.h"
#include "events/EventManager.h"
#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "logic/Engine.h"
#include "render/NullRenderer.h"

#include <Win32Bridge.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {
int64_t fakeNow = 0;
// The application takes its clock as a plain function, which cannot carry state, so tests set the
// time through the global fakeNow.
int64_t FakeClock()
{
    return fakeNow;
}

// An engine whose renderer only holds the window, as the main loop needs it.
class WindowOnlyEngine final : public Engine {
public:
    // The renderer takes over this reference to the window, so the window lives at least as long
    // as the engine's renderer unless the renderer lets go of it.
    explicit WindowOnlyEngine(std::shared_ptr<WindowSurface> window)
    {
        auto nullRenderer = std::make_shared<NullRenderer>();
        nullRenderer->Initialize(std::move(window));
        renderer = nullRenderer;
    }
};

// Runs scripted actions on given tick numbers and records the ticks and resize kinds.
class TickScript {
public:
    std::map<int, std::function<void()>> actions;
    std::vector<GameTimerDelta> ticks;
    std::vector<WindowSizeKind> resizeKinds;

    void OnTick(IEventDataPtr event)
    {
        // The tick is stored before it is counted, so numbers start at 1 and an action for tick 3
        // runs inside the third tick.
        ticks.push_back(static_cast<const EvtData_Update_Tick&>(*event));
        const int tickNumber = static_cast<int>(ticks.size());
        if (const auto action = actions.find(tickNumber); action != actions.end())
            action->second();
        if (tickNumber >= 2000)
            PostQuitMessage(0); // keeps a broken loop from running forever
    }

    void OnResize(IEventDataPtr event)
    {
        resizeKinds.push_back(static_cast<const EvtData_Resize_Window&>(*event).kind);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest()
    {
        // The application is already constructed as a member by now, but time is measured from
        // Initialize, so the clock must be set before that call. It also removes whatever time an
        // earlier test left behind.
        fakeNow = 1'000;
        Application::SetGlobal(&application);
        EXPECT_TRUE(application.Initialize(ApplicationOptions{}));
        window = CreateWindowSurface(MakeMainWindowConfig(HINSTANCE{}, ApplicationOptions{}));
        engine = std::make_shared<WindowOnlyEngine>(window);
        Engine::SetGlobal(engine);
        events().AddListener(MakeDelegate(&script, &TickScript::OnTick), EvtData_Update_Tick::sk_EventType);
        events().AddListener(MakeDelegate(&script, &TickScript::OnResize), EvtData_Resize_Window::sk_EventType);
    }

    ~ApplicationTest() override
    {
        // Destroying a std::thread that is still joinable ends the process, so the join has to
        // come before the members are destroyed.
        if (closer.joinable())
            closer.join();
        Engine::SetGlobal(nullptr);
        engine.reset();
        window.reset();
        Application::SetGlobal(nullptr);
    }

    IEventManager& events() { return *application.GetEventManager(); }

    void InjectWindowEvent(SDL_WindowEventID kind)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        // The event names its window by SDL's numeric ID, which is looked up from the window's
        // handle.
        event.window.windowID = SDL_GetWindowID(Win32_GetSDLWindow(window->GetHandle()));
        event.window.event = static_cast<Uint8>(kind);
        Win32_InjectSDLEvent(event);
    }

    // Pushes a close request from another thread after a while, as the system would.
    void CloseLater()
    {
        // The ID is read here so that the thread captures only a number and never touches the
        // fixture. Call this once per test at most: assigning to closer while it is still joinable
        // would end the process.
        const Uint32 windowId = SDL_GetWindowID(Win32_GetSDLWindow(window->GetHandle()));
        closer = std::thread([windowId] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = windowId;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&event);
        });
    }

    Application application{HINSTANCE{}, &FakeClock};
    std::thread closer;
    std::shared_ptr<WindowSurface> window;
    std::shared_ptr<WindowOnlyEngine> engine;
    TickScript script;
};

// Delta runs from the previous tick and total from initialisation: the third paint gives 9500 -
// 5000 = 4500 and 9500 - 1000 = 8500. A paint at an unchanged clock still counts as a tick, with a
// delta of 0.
TEST_F(ApplicationTest, EachPaintIsOneTickOfTheClock)
{
    struct PaintCase {
        int64_t clock;
        int64_t expectedDelta;
        int64_t expectedTotal;
    };
    // Initialised at 1000: the first tick spans the time since then.
    const PaintCase paints[] = {{5'000, 4'000, 4'000}, {5'000, 0, 4'000}, {9'500, 4'500, 8'500}};
    for (const PaintCase& paint : paints) {
        fakeNow = paint.clock;
        events().TriggerEvent(std::make_shared<EvtData_Paint>());
        ASSERT_FALSE(script.ticks.empty());
        EXPECT_EQ(script.ticks.back().deltaTime, paint.expectedDelta);
        EXPECT_EQ(script.ticks.back().totalTime, paint.expectedTotal);
    }
    EXPECT_EQ(script.ticks.size(), std::size(paints));
}

TEST_F(ApplicationTest, RegisteringTheTickEventAgainKeepsTheFirstEntry)
{
    application.RegisterEventTypes();
    application.RegisterEventTypes();
    EXPECT_EQ(GetEventTypeName(EvtData_Update_Tick::sk_EventType), "EvtData_Update_Tick");
}

struct LoopCase {
    const char* name;
    // Tick number → what happens then.
    std::vector<std::pair<int, std::string>> script;
    bool endsWithQuit;
    int expectedTicks; // 0: not checked exactly
    std::vector<WindowSizeKind> expectedResizeKinds;
};

void PrintTo(const LoopCase& c, std::ostream* out)
{
    *out << c.name;
}

// The expected count equals the tick that closes or unregisters the window, so no further tick may
// follow it. In the minimise case the ticks from 4 to 15 show that the loop goes on while
// minimised. In the hidden case the count stays at 3 through the 200 ms wait, as nothing paints.
const LoopCase kLoops[] = {
    {"closing_the_window_ends_the_run", {{3, "close"}}, true, 3, {}},
    {"minimising_does_not_end_the_run",
     {{3, "minimise"}, {10, "restore"}, {15, "close"}},
     true,
     15,
     {WindowSizeKind::Minimized, WindowSizeKind::Restored}},
    // No paint arrives while the window is hidden: an empty queue alone must not end the run.
    {"empty_queue_does_not_end_the_run", {{3, "hide, close later"}}, true, 3, {}},
    {"leaving_the_registry_ends_the_run", {{4, "unregister"}}, false, 4, {}},
};

// ApplicationTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MainLoop : public ApplicationTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(MainLoop, EndsOnlyOnQuitOrUnregistration)
{
    const LoopCase& c = GetParam();
    const HWND handle = window->GetHandle();
    // Turns each scripted word into an action. A word that matches no branch is skipped without an
    // error, and a run with no ending action would go on until the limit of 2000 ticks.
    for (const auto& [tick, what] : c.script) {
        if (what == "close")
            script.actions[tick] = [this] { InjectWindowEvent(SDL_WINDOWEVENT_CLOSE); };
        else if (what == "minimise")
            script.actions[tick] = [this] { InjectWindowEvent(SDL_WINDOWEVENT_MINIMIZED); };
        else if (what == "restore")
            script.actions[tick] = [this] { InjectWindowEvent(SDL_WINDOWEVENT_RESTORED); };
        else if (what == "hide, close later")
            script.actions[tick] = [this, handle] {
                // Hiding comes first, so the loop has to wait on an empty queue until the close
                // request arrives from the other thread.
                ShowWindow(handle, SW_HIDE);
                CloseLater();
            };
        else if (what == "unregister")
            script.actions[tick] = [handle] { WindowRegistry::RemoveHandle(handle); };
    }

    // Run must return true for both endings; QuitReceived below tells a close from leaving the
    // registry.
    EXPECT_TRUE(application.Run(engine));

    EXPECT_EQ(window->QuitReceived(), c.endsWithQuit);
    EXPECT_EQ(static_cast<int>(script.ticks.size()), c.expectedTicks);
    EXPECT_EQ(script.resizeKinds, c.expectedResizeKinds);
    // The window outlives the run in every case, even when its handle has left the registry,
    // because the fixture still holds it.
    EXPECT_TRUE(IsWindow(handle));
    if (c.endsWithQuit) {
        EXPECT_FALSE(IsWindowVisible(handle)); // closing hides the window
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Runs, MainLoop, ::testing::ValuesIn(kLoops),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
