// Runs the real program as a child process and watches it from outside: its window on the
// test display, how long it runs, its exit code and what it writes to its error stream.

#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
using Clock = std::chrono::steady_clock;

// The caption of the program's main window.
inline constexpr const char* kCaption = "MyTestWindowsClass";

// The debug menus of the first layout (ui/imgui-layout.ini, copied to run/imgui.ini) in
// window coordinates: each starts collapsed to its title bar, and its collapse arrow opens it.
// The "Actor Menu" and the "Player Menu" sit side by side along the top, 256 pixels wide, and
// open downwards; their rows of widgets are 23 pixels apart.
inline constexpr int kActorMenuLeft = 8;
inline constexpr int kPlayerMenuLeft = 272;
inline constexpr int kMenuTop = 8;
inline constexpr int kMenuWidth = 252;
inline constexpr int kMenuHeight = 200;
inline constexpr int kRowHeight = 23;
inline constexpr int kFirstRowY = 45;
// The collapse arrow of a menu whose title bar starts at `left` on the top row.
inline constexpr int kCollapseArrowDx = 10;
inline constexpr int kTitleBarY = 17;

// The middle of a menu's row of widgets (0 is the first row below the title bar).
constexpr int RowY(int row)
{
    return kFirstRowY + row * kRowHeight;
}

// One environment change for the child: a value to set, or none to remove the variable.
using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

struct LaunchSettings {
    std::filesystem::path executable = std::filesystem::path(ENGINE_RUN_DIR) / "kelvane";
    // Given after the program's name (the program itself takes none; its tools do).
    std::vector<std::string> arguments;
    // Started from a directory other than its own: the program must find its files itself.
    std::filesystem::path workingDirectory = ENGINE_TEST_OUTPUT_DIR;
    std::vector<EnvironmentChange> environment;
    // Output and error streams go to this file; empty keeps the test's own streams.
    std::filesystem::path outputFile;
    // Copied over imgui.ini beside the executable before the start: the program saves the
    // menus' positions there on exit, and a window an earlier run moved would be somewhere
    // else than where a test clicks. Empty keeps what is there.
    std::filesystem::path menuLayout = ENGINE_MENU_LAYOUT;
};

class Program {
public:
    explicit Program(const LaunchSettings& settings = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid > 0; }
    // Why the program could not be started (an errno value), 0 when it was.
    int StartError() const { return startError; }
    pid_t Id() const { return pid; }

    // The exit status once the program has ended within the time limit; a program ended
    // by a signal reports 128 plus the signal number, as a shell does.
    std::optional<int> WaitForExit(std::chrono::seconds limit);
    bool Running() { return !WaitForExit(std::chrono::seconds(0)); }
    double SecondsRun() const { return std::chrono::duration<double>(ended - started).count(); }
    // What a test reports on a program that did not end: the call stacks of all its threads,
    // read with gdb (a note instead when they cannot be read), after its output when the
    // program's streams went to a file.
    std::string HangReport(const std::filesystem::path& outputFile = {}) const;

private:
    pid_t pid = -1;
    int startError = 0;
    Clock::time_point started;
    Clock::time_point ended;
    std::optional<int> exitStatus;
};

// The test's own connection to the display the program draws on.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool Open() const { return display != nullptr; }

    // A visible top-level window with this caption; with an owner process id, only a window
    // of that process counts (other tests may show programs on the same display).
    Window FindWindow(const char* caption, std::chrono::seconds limit, pid_t owner = 0);
    XWindowAttributes Attributes(Window window);
    // What a window manager sends when the user closes a window.
    void RequestClose(Window window);

    // The pixels of a rectangle of the window (32-bit, row by row).
    std::vector<unsigned long> Grab(Window window, int x, int y, int width, int height);
    // Waits for the first frames that show the menu at `left`: its corner then differs from
    // its middle. False when it did not show within the limit.
    bool WaitForMenu(Window window, int left, std::chrono::seconds limit);

    // The user's mouse and keyboard, through the X test extension: the server treats the
    // input as real. Each step waits long enough for the program to draw a frame.
    void MovePointer(Window window, int x, int y);
    void Button(bool press);
    void Click(Window window, int x, int y);
    // A click that does not wait for the program: Dear ImGui takes a press and release that
    // arrive within one frame as a click. The caller waits for what the click shows.
    void Tap(Window window, int x, int y);
    // Press at (x0, y), move to (x1, y) in steps, release there.
    void Drag(Window window, int x0, int x1, int y);
    void Key(KeySym key);
    // Turns the mouse wheel at (x, y): positive notches scroll down, as the wheel turned
    // towards the user does.
    void Wheel(Window window, int x, int y, int notches);
    // The key with Control held down (Ctrl+S).
    void KeyWithControl(KeySym key);

private:
    Window Search(Window parent, const char* caption, pid_t owner);
    pid_t OwnerOf(Window window);

    ::Display* display;
};

// The whole text of a file, empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Replaces the file's content with `text`, as an editor saving it does.
void WriteText(const std::filesystem::path& path, const std::string& text);

// A private copy of the run directory in `copy` (emptied first), so that a test's edits, the files
// it spoils and the caches the program writes never touch the real one. Files the build links to
// are copied as files; the program itself is hard-linked where it can be; saved screenshots are
// left behind. Returns `copy`.
std::filesystem::path CopyRunDirectory(const std::filesystem::path& copy);

// A sanitizer report, an uncaught exception or an abort found in a program's output.
std::optional<std::string> FindCrashReport(const std::string& output);
} // namespace e2e
