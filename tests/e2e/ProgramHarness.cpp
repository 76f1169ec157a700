/*
 * Runs the engine as a child process and drives it from outside through an X connection, so the
 * tests see only its window, output and exit status. Program spawns the child on construction,
 * collects its status in WaitForExit and kills it on destruction if it has not been collected by
 * then. TestDisplay finds the child's window by caption and process id, then reads pixels and
 * injects input; most input calls sleep afterwards so that a slow frame can take up each step. The
 * free functions handle text files, a private copy of the run directory, and the search of
 * captured output for crash marks.
 */
#include "ProgramHarness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace e2e {
namespace {
using namespace std::chrono_literals;

// The test's environment with the given changes applied, as "NAME=value" texts.
std::vector<std::string> ChildEnvironment(const std::vector<EnvironmentChange>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    // Message boxes go to the error stream only: a dialog would wait for a click.
    std::vector<EnvironmentChange> all{{"WIN32_NO_MESSAGE_BOX", "1"}};
    // The caller's changes come after the default, so a test can replace or unset
    // WIN32_NO_MESSAGE_BOX too.
    all.insert(all.end(), changes.begin(), changes.end());
    for (const auto& [name, value] : all) {
        const std::string prefix = name + "=";
        // Old entries go first, so a name never appears twice. The "=" in the prefix keeps a
        // change to "SDL" from removing "SDL_AUDIODRIVER=disk". A change without a value stops
        // here and so unsets the variable.
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (value)
            entries.push_back(prefix + *value);
    }
    return entries;
}
} // namespace

Program::Program(const LaunchSettings& settings)
{
    if (!settings.menuLayout.empty()) {
        std::error_code ignored; // a missing layout leaves the program its own default
        std::filesystem::copy_file(settings.menuLayout, settings.executable.parent_path() / "imgui.ini",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    const std::string path = settings.executable.string();
    const std::string directory = settings.workingDirectory.string();
    const std::string output = settings.outputFile.string();
    std::vector<std::string> environment = ChildEnvironment(settings.environment);
    // envp and argv only point into the strings of environment, arguments and path, so those must
    // stay alive and unmodified until posix_spawn returns. Both arrays end with a null pointer, as
    // exec requires.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = settings.arguments;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: a relative output path
    // therefore resolves against the working directory, and stdout can join stderr only once
    // stderr is the opened file.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    // posix_spawn returns the error number instead of setting errno, and leaves pid unspecified on
    // failure. The -1 makes the destructor, WaitForExit and HangReport treat the program as not
    // running.
    startError = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (startError != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    started = Clock::now();
}

Program::~Program()
{
    // Once exitStatus is set the child has been reaped and the system may reuse its id, so no
    // signal may be sent. Otherwise waitpid follows the kill so that no zombie remains.
    if (pid > 0 && !exitStatus) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Polls without blocking, so the limit holds even when the child hangs. The child is checked
// before the clock, so a limit of zero still looks once. An empty result means it had not ended in
// time, and the call may be repeated; a status once collected is returned at once.
std::optional<int> Program::WaitForExit(std::chrono::seconds limit)
{
    const auto until = Clock::now() + limit;
    while (!exitStatus && pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // A death by signal is reported the way shells do it: SIGSEGV, signal 11, gives 139.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ended = Clock::now();
        } else if (Clock::now() >= until) {
            break;
        } else {
            std::this_thread::sleep_for(50ms);
        }
    }
    return exitStatus;
}

std::string Program::HangReport(const std::filesystem::path& outputFile) const
{
    std::string report = outputFile.empty() ? "" : "output:\n" + ReadText(outputFile) + "\n";
    report += "threads:\n";
    if (pid <= 0 || exitStatus)
        return report + "(the program is not running)";
    // Attaches to the live child, so this must run before it is killed. The timeout bounds a gdb
    // that hangs itself, and 2>&1 puts its error messages into the report.
    const std::string command = "timeout 120 gdb -p " + std::to_string(pid) +
                                " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>&1";
    FILE* gdb = popen(command.c_str(), "r");
    if (!gdb)
        return report + "(gdb could not be started)";
    std::string stacks;
    std::array<char, 4096> chunk;
    while (const size_t read = fread(chunk.data(), 1, chunk.size(), gdb))
        stacks.append(chunk.data(), read);
    // pclose gives a wait status, not a plain exit code: an exit with 1 shows as 256. A failure is
    // mentioned only if no stacks were printed.
    const int status = pclose(gdb);
    if (status != 0 && stacks.find("Thread ") == std::string::npos)
        report += "(no thread stacks: gdb ended with status " + std::to_string(status) + ")\n";
    return report + stacks;
}

TestDisplay::TestDisplay()
    : display(XOpenDisplay(nullptr))
{
    // The program may close its window between two of our requests; that is no failure here.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

TestDisplay::~TestDisplay()
{
    if (display)
        XCloseDisplay(display);
}

Window TestDisplay::FindWindow(const char* caption, std::chrono::seconds limit, pid_t owner)
{
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        // The window appears some time after the spawn, hence the repeated search. An owner of 0
        // accepts a window of any process.
        if (Window window = Search(DefaultRootWindow(display), caption, owner))
            return window;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

XWindowAttributes TestDisplay::Attributes(Window window)
{
    // Zeroed so that a failed request leaves no indeterminate fields; a map_state of 0 is
    // IsUnmapped, which Search passes over.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return attributes;
}

void TestDisplay::RequestClose(Window window)
{
    // Asks as a window manager does when the user presses the close button, so the program can run
    // its own shutdown. Killing the client would skip that.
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

// The process id a window's owner published in _NET_WM_PID, 0 when it published none.
std::vector<unsigned long> TestDisplay::Grab(Window window, int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    // XGetImage fails when the window is gone or the area reaches outside it; callers get an empty
    // vector.
    if (!image)
        return pixels;
    // Stored row by row: the pixel at (column, row) has index row * width + column.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return pixels;
}

bool TestDisplay::WaitForMenu(Window window, int left, std::chrono::seconds limit)
{
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        // The menu counts as shown once its area is no longer uniform between the first pixel and
        // the middle one. In an area 200 wide and 20 high, index 2000 is the left end of row 10.
        const auto shown = Grab(window, left, kMenuTop, kMenuWidth, kMenuHeight);
        if (!shown.empty() && shown.front() != shown[shown.size() / 2])
            return true;
        std::this_thread::sleep_for(500ms);
    }
    return false;
}

void TestDisplay::MovePointer(Window window, int x, int y)
{
    // Moved as the user's mouse moves it: a warp would not reach a program that grabbed the
    // pointer while a button is held.
    int rootX = x, rootY = y;
    Window child = 0;
    // XTest takes root coordinates for motion, while callers give positions inside the window.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(400ms);
}

// Press and release are separate calls with a wait after each, so the program can draw a frame
// with the button down. Drag relies on this to move while it is held.
void TestDisplay::Button(bool press)
{
    XTestFakeButtonEvent(display, Button1, press ? True : False, CurrentTime);
    XFlush(display);
    // A frame of the program under the sanitizers can take most of a second.
    std::this_thread::sleep_for(700ms);
}

void TestDisplay::Click(Window window, int x, int y)
{
    MovePointer(window, x, y);
    Button(true);
    Button(false);
}

// Much quicker than Click: press and release go out together, with no wait. The server handles
// requests in order, so the pointer has arrived before the press. The caller must wait for the
// effect itself.
void TestDisplay::Tap(Window window, int x, int y)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
}

void TestDisplay::Wheel(Window window, int x, int y, int notches)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    // X reports the wheel as buttons: 5 scrolls down and 4 up, so positive notches go down. Zero
    // only moves the pointer.
    const unsigned int button = notches > 0 ? Button5 : Button4;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XFlush(display);
}

void TestDisplay::Drag(Window window, int x0, int x1, int y)
{
    MovePointer(window, x0, y);
    Button(true);
    // Moves in four steps so the program sees intermediate positions. From 100 to 180 they are
    // 120, 140, 160 and 180; multiplying before dividing makes the last step land exactly on x1.
    for (int step = 1; step <= 4; ++step)
        MovePointer(window, x0 + (x1 - x0) * step / 4, y);
    Button(false);
}

// Takes no window: the events go to whichever window has the keyboard focus. Press and release
// each last half a second.
void TestDisplay::Key(KeySym key)
{
    for (const bool press : {true, false}) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), press ? True : False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(500ms);
    }
}

void TestDisplay::KeyWithControl(KeySym key)
{
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(200ms);
    // Control stays down across the whole press and release, and the waits around them keep the
    // order visible to a program that samples keys once a frame.
    Key(key);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(200ms);
}

pid_t TestDisplay::OwnerOf(Window window)
{
    // With True the atom is only looked up, not created; None means no client has used the
    // property name yet.
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    pid_t owner = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the value
        // must be read as unsigned long.
        if (format == 32 && count == 1)
            owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return owner;
}

// Searches depth first, because a window manager may put the program's window inside a frame of
// its own. Each child is tested before its descendants; the parent itself is not. Only viewable
// windows match, so one that is created but not yet mapped is left for a later search.
Window TestDisplay::Search(Window parent, const char* caption, pid_t owner)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, caption) == 0 && Attributes(children[i]).map_state == IsViewable &&
                (owner == 0 || OwnerOf(children[i]) == owner))
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = Search(children[i], caption, owner);
    }
    if (children)
        XFree(children);
    return found;
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text has been handed to the
    // system before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::filesystem::path CopyRunDirectory(const std::filesystem::path& copy)
{
    namespace fs = std::filesystem;
    // Removes what an earlier run left, so the copy starts empty; the path must not hold anything
    // worth keeping.
    fs::remove_all(copy);
    fs::create_directories(copy);
    for (const fs::directory_entry& entry : fs::directory_iterator(ENGINE_RUN_DIR)) {
        const fs::path name = entry.path().filename();
        const fs::path target = copy / name;
        if (name == "kelvane") {
            std::error_code linkFailed;
            // A hard link avoids duplicating the file but fails across file systems, in which case
            // the ordinary copy below takes over.
            fs::create_hard_link(entry.path(), target, linkFailed);
            if (!linkFailed)
                continue;
        }
        if (name == "screenshots")
            continue;
        fs::copy(entry.path(), target, fs::copy_options::recursive);
    }
    return copy;
}

std::optional<std::string> FindCrashReport(const std::string& output)
{
    constexpr std::array<std::string_view, 6> kMarks{"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                                     "runtime error:",          "terminate called",
                                                     "Segmentation fault",      "Aborted"};
    // The order of the marks decides, not their place in the output: a sanitizer's report wins
    // over an "Aborted" printed before it. substr stops at the end of the text when fewer than 400
    // characters follow.
    for (std::string_view mark : kMarks) {
        if (const size_t at = output.find(mark); at != std::string::npos)
            return output.substr(at, 400);
    }
    return std::nullopt;
}
} // namespace e2e
