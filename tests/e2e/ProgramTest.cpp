// Runs the real program under the test display and watches it from outside: its window,
// how long it runs and its exit code.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kCaption = "MyTestWindowsClass";

// The program as a child process, started from a directory other than its own.
class Program
{
public:
    Program()
    {
        // Message boxes go to the error stream only: a dialog would wait for a click.
        setenv("WIN32_NO_MESSAGE_BOX", "1", 1);
        const std::string path = std::string(ENGINE_RUN_DIR) + "/kelvane";
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, ENGINE_TEST_OUTPUT_DIR);
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        started = Clock::now();
    }

    ~Program()
    {
        if (pid > 0 && !exitStatus)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool Started() const { return pid > 0; }

    // The exit status once the program has ended within the time limit.
    std::optional<int> WaitForExit(std::chrono::seconds limit)
    {
        const auto until = Clock::now() + limit;
        while (!exitStatus)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                ended = Clock::now();
            }
            else if (Clock::now() >= until)
            {
                break;
            }
            else
            {
                std::this_thread::sleep_for(50ms);
            }
        }
        return exitStatus;
    }

    bool Running() { return !WaitForExit(0s); }

    double SecondsRun() const { return std::chrono::duration<double>(ended - started).count(); }

private:
    pid_t pid = -1;
    Clock::time_point started;
    Clock::time_point ended;
    std::optional<int> exitStatus;
};

// The test's own connection to the display the program draws on.
class Display
{
public:
    Display() : display(XOpenDisplay(nullptr))
    {
        // The program may close its window between two of our requests; that is no failure here.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Display()
    {
        if (display)
            XCloseDisplay(display);
    }

    bool Open() const { return display != nullptr; }

    // The program's window, found by its caption among the top-level windows.
    Window FindWindow(const char* caption, std::chrono::seconds limit)
    {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until)
        {
            if (Window window = Search(DefaultRootWindow(display), caption))
                return window;
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    XWindowAttributes Attributes(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return attributes;
    }

    // What a window manager sends when the user closes a window.
    void RequestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // The pixels of a rectangle of the window (32-bit, row by row).
    std::vector<unsigned long> Grab(Window window, int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return pixels;
    }

    // The pointer to (x, y) of the window, as the user's mouse moves it there.
    void MovePointer(Window window, int x, int y)
    {
        XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        XFlush(display);
        std::this_thread::sleep_for(400ms);
    }

    // Input through the X test extension: the server treats it as the user's own.
    void Button(Window, int, int, bool press)
    {
        XTestFakeButtonEvent(display, Button1, press ? True : False, CurrentTime);
        XFlush(display);
        // A frame of the program under the sanitizers can take most of a second.
        std::this_thread::sleep_for(700ms);
    }

    void Click(Window window, int x, int y)
    {
        MovePointer(window, x, y);
        Button(window, x, y, true);
        Button(window, x, y, false);
    }

    // Press at (x0, y), move to (x1, y) in steps, release there.
    void Drag(Window window, int x0, int x1, int y)
    {
        MovePointer(window, x0, y);
        Button(window, x0, y, true);
        for (int step = 1; step <= 4; ++step)
            MovePointer(window, x0 + (x1 - x0) * step / 4, y);
        Button(window, x1, y, false);
    }

    void Key(Window, KeySym key)
    {
        for (const bool press : {true, false})
        {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), press ? True : False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(500ms);
        }
    }

private:
    Window Search(Window parent, const char* caption)
    {
        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name)
            {
                if (std::strcmp(name, caption) == 0 && Attributes(children[i]).map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
            if (!found)
                found = Search(children[i], caption);
        }
        if (children)
            XFree(children);
        return found;
    }

    ::Display* display;
};

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Open()) << "no X display";
        ASSERT_TRUE(program.Started());
    }

    Display display;
    Program program;
};

TEST_F(ProgramTest, OpensOneWindowAndEndsByItselfWithCodeZeroAfter34Seconds)
{
    const Window window = display.FindWindow(kCaption, 20s);
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    const XWindowAttributes attributes = display.Attributes(window);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);

    // Half-way the program is still running: it keeps ticking until its time is up.
    std::this_thread::sleep_for(15s);
    EXPECT_TRUE(program.Running());

    const std::optional<int> exitCode = program.WaitForExit(90s);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end by itself";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_GE(program.SecondsRun(), 34.0);
    EXPECT_LT(program.SecondsRun(), 60.0);
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheRunWithCodeZero)
{
    const Window window = display.FindWindow(kCaption, 20s);
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    std::this_thread::sleep_for(1s);
    display.RequestClose(window);

    const std::optional<int> exitCode = program.WaitForExit(20s);
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end after the close request";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_LT(program.SecondsRun(), 30.0);
}
} // namespace

// Where the "Actor Menu" of the default layout puts its rows (window coordinates).
constexpr int kMenuLeft = 8;
constexpr int kMenuTop = 8;
constexpr int kMenuWidth = 252;
constexpr int kMenuHeight = 200;
constexpr int kRowHeight = 23;
constexpr int kFirstRowY = 45;

int RowY(int row)
{
    return kFirstRowY + row * kRowHeight;
}

TEST_F(ProgramTest, ActorMenuTakesMouseAndKeyboardAndEscapeStillEndsTheRun)
{
    const auto testStart = Clock::now();
    const Window window = display.FindWindow(kCaption, 20s);
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    auto menu = [&] { return display.Grab(window, kMenuLeft, kMenuTop, kMenuWidth, kMenuHeight); };
    // Wait for the first frames with the menus: the menu's corner differs from its middle.
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until)
    {
        const auto shown = menu();
        if (!shown.empty() && shown.front() != shown[shown.size() / 2])
            break;
        std::this_thread::sleep_for(500ms);
    }
    std::this_thread::sleep_for(2s);
    auto row = [&](int index) { return display.Grab(window, kMenuLeft, RowY(index) - 10, kMenuWidth, 20); };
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
    display.Key(window, XK_2);
    display.Key(window, XK_Return);
    EXPECT_NE(menu(), beforeTyping) << "typing into ActID changed nothing";

    // The menus never consume the keyboard: Escape still ends the run, well before its 34 s.
    ASSERT_TRUE(program.Running());
    ASSERT_LT(std::chrono::duration<double>(Clock::now() - testStart).count(), 30.0) << "too slow to tell";
    display.Key(window, XK_Escape);
    const std::optional<int> exitCode = program.WaitForExit(4s);
    ASSERT_TRUE(exitCode.has_value()) << "Escape did not end the run";
    EXPECT_EQ(*exitCode, 0);
}
