// Runs the real program under the test display and watches it from outside: its window,
// how long it runs and its exit code.

// Google Test before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ProgramHarness.h"

#include <X11/keysym.h>

#include <thread>

namespace {
using namespace e2e;
using namespace std::chrono_literals;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Open()) << "no X display";
        ASSERT_TRUE(program.Started());
    }

    TestDisplay display;
    Program program;
};

TEST_F(ProgramTest, OpensOneWindowAndEndsByItselfWithCodeZeroAfter34Seconds)
{
    const Window window = display.FindWindow(kCaption, 20s, program.Id());
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    const XWindowAttributes attributes = display.Attributes(window);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);

    // Half-way the program is still running: it keeps ticking until its time is up.
    std::this_thread::sleep_for(15s);
    EXPECT_TRUE(program.Running());

    const std::optional<int> exitCode = program.WaitForExit(90s);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end by itself; " << program.HangReport();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_GE(program.SecondsRun(), 34.0);
    EXPECT_LT(program.SecondsRun(), 60.0);
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheRunWithCodeZero)
{
    const Window window = display.FindWindow(kCaption, 20s, program.Id());
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    std::this_thread::sleep_for(1s);
    display.RequestClose(window);

    const std::optional<int> exitCode = program.WaitForExit(20s);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end after the close request; " << program.HangReport();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_LT(program.SecondsRun(), 30.0);
}
} // namespace

TEST_F(ProgramTest, ActorMenuTakesMouseAndKeyboardAndEscapeStillEndsTheRun)
{
    const auto testStart = Clock::now();
    const Window window = display.FindWindow(kCaption, 20s, program.Id());
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    auto menu = [&] { return display.Grab(window, kActorMenuLeft, kMenuTop, kMenuWidth, kMenuHeight); };
    display.WaitForMenu(window, kActorMenuLeft, 30s);
    // The menu starts collapsed to its title bar; its arrow opens it.
    display.Click(window, kActorMenuLeft + kCollapseArrowDx, kTitleBarY);
    std::this_thread::sleep_for(2s);
    auto row = [&](int index) { return display.Grab(window, kActorMenuLeft, RowY(index) - 10, kMenuWidth, 20); };
    const auto closed = menu();
    ASSERT_FALSE(closed.empty());

    // Clicking the "Fog" header opens it: its widgets appear.
    display.Click(window, 60, RowY(0));
    const auto opened = menu();
    EXPECT_NE(opened, closed) << "the Fog header did not open";

    // Dragging along "Fog Start At" (the third row) changes the value it shows.
    const auto before = row(2);
    display.Drag(window, 30, 150, RowY(2));
    EXPECT_NE(row(2), before) << "the slider did not move";

    // Close "Fog", open "Actors" and type an id into "ActID" (its third row).
    display.Click(window, 60, RowY(0));
    display.Click(window, 60, RowY(1));
    const auto beforeTyping = menu();
    display.Click(window, 60, RowY(3));
    display.Key(XK_2);
    display.Key(XK_Return);
    EXPECT_NE(menu(), beforeTyping) << "typing into ActID changed nothing";

    // The menus never consume the keyboard: Escape still ends the run, well before its 34 s.
    ASSERT_TRUE(program.Running());
    ASSERT_LT(std::chrono::duration<double>(Clock::now() - testStart).count(), 30.0) << "too slow to tell";
    display.Key(XK_Escape);
    const std::optional<int> exitCode = program.WaitForExit(4s);
    ASSERT_TRUE(exitCode.has_value()) << "Escape did not end the run; " << program.HangReport();
    EXPECT_EQ(*exitCode, 0);
}
