// Windows, window classes and the message queue over SDL2.
//
// Every window is an SDL window. The thread that pumps messages (the program's
// main thread) owns one message queue made of
//   - the posted queue (PostMessageW, and the WM_CHAR of TranslateMessage),
//   - the input queue (SDL events translated into WM_* messages),
//   - the quit flag (PostQuitMessage),
//   - the paint state of each window (WM_PAINT is synthesised, never queued).
// PeekMessageW looks at them in that order, as Windows does, and never blocks.
//
// The window table is guarded by a mutex because other layers may look up the
// SDL window of a handle from any thread; everything else (queues, key state,
// classes) belongs to the pumping thread, as in Win32.
#include <Win32Bridge.h>
#include <windows.h>

#include "platform/win32/Keyboard.h"
#include "platform/win32/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using win32::KeyCode;
using win32::KeyStateArray;

// ---------------------------------------------------------------------------
// Window classes
// ---------------------------------------------------------------------------
struct WindowClass {
    ATOM atom;
    std::wstring name;
    WNDCLASSEXW info;
};

// Holds the registered classes as shared pointers, so a window keeps its class record alive
// through its own reference even after the class is removed. Lookup is a linear scan by name or by
// atom.
class ClassRegistry {
public:
    std::shared_ptr<WindowClass> Find(LPCWSTR nameOrAtom) const
    {
        if (!nameOrAtom)
            return nullptr;
        for (const auto& entry : classes_) {
            // A pointer value below 0x10000 is an atom packed into the pointer and must not be
            // read as a string; anything else is compared as text.
            if (IS_INTRESOURCE(nameOrAtom) ? entry->atom == reinterpret_cast<ULONG_PTR>(nameOrAtom)
                                           : entry->name == nameOrAtom)
                return entry;
        }
        return nullptr;
    }

    ATOM Add(const WNDCLASSEXW& info)
    {
        auto entry = std::make_shared<WindowClass>();
        entry->atom = nextAtom_++;
        entry->name = info.lpszClassName;
        entry->info = info;
        entry->info.lpszClassName = nullptr; // the caller's string need not outlive the class
        entry->info.lpszMenuName = nullptr;
        classes_.push_back(entry);
        return entry->atom;
    }

    void Remove(const std::shared_ptr<WindowClass>& entry) { std::erase(classes_, entry); }

private:
    std::vector<std::shared_ptr<WindowClass>> classes_;
    ATOM nextAtom_ = 0xC000; // the range Windows uses for registered class atoms
};

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
struct Window {
    // Zero until WindowTable::Add assigns one. The numbering starts at 1, so callers can use 0 for
    // "no window".
    HWND handle = 0;
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    int references = 1;      // the window itself plus every Win32_RetainWindow
    // Set before WM_DESTROY goes out, so that a handler calling DestroyWindow again is turned
    // away. The window still counts as live until destroyed is set.
    bool destroying = false; // WM_DESTROY is being sent
    // Once true, the live lookups miss the window, though Existing still finds it while references
    // remain.
    bool destroyed = false;
    bool visible = false;
    bool invalid = false; // needs painting
    // The last size notification, so that repeated SDL reports send one WM_SIZE.
    int sizeKind = SIZE_RESTORED;
    int sizeWidth = 0;
    int sizeHeight = 0;
    int mouseX = 0; // last client cursor position seen in an event
    int mouseY = 0;
    UINT dpi = USER_DEFAULT_SCREEN_DPI; // the standard 96 unless a test says otherwise
};

using WindowPtr = std::shared_ptr<Window>;

// Maps handles to windows under one mutex. No method calls SDL or a window procedure while holding
// the lock, so a handler may come back into the table without deadlock. The lock covers the table
// and the destroyed and references fields changed here; it does not guard the other fields of a
// Window once a pointer has been handed out.
class WindowTable {
public:
    WindowPtr Add(WindowPtr window)
    {
        std::lock_guard lock(mutex_);
        window->handle = nextHandle_++;
        windows_[window->handle] = window;
        return window;
    }

    // A live window: created and not yet destroyed.
    WindowPtr Live(HWND handle) const
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        return found != windows_.end() && !found->second->destroyed ? found->second : nullptr;
    }

    // A window whose SDL window still exists (live, or destroyed but retained).
    WindowPtr Existing(HWND handle) const
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        // A retained window is returned after DestroyWindow too, so a layer still holding a
        // reference can reach its SDL window.
        return found != windows_.end() ? found->second : nullptr;
    }

    WindowPtr LiveBySdlId(Uint32 id) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, window] : windows_) {
            if (window->sdlId == id && !window->destroyed)
                return window;
        }
        return nullptr;
    }

    std::vector<WindowPtr> AllLive() const
    {
        // The result is a snapshot taken under the lock. Callers can queue messages or destroy
        // windows while looping over it, since the shared pointers keep each Window object alive.
        std::lock_guard lock(mutex_);
        std::vector<WindowPtr> result;
        for (const auto& [handle, window] : windows_) {
            if (!window->destroyed)
                result.push_back(window);
        }
        return result;
    }

    bool Retain(HWND handle)
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end() || found->second->destroyed)
            return false;
        ++found->second->references;
        return true;
    }

    // Drops one reference; returns the SDL window to destroy at the last one.
    SDL_Window* Release(HWND handle)
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        // With one retain the count is 2: DestroyWindow brings it to 1 and gets null, and the
        // later Win32_ReleaseWindow brings it to 0 and gets the SDL window. Each outside release
        // must answer one retain, or the window's own reference is spent early.
        if (found == windows_.end() || --found->second->references > 0)
            return nullptr;
        // Handed back rather than destroyed here, so that SDL is called after the lock has been
        // dropped.
        SDL_Window* sdl = found->second->sdl;
        windows_.erase(found);
        return sdl;
    }

    // Marks the window destroyed; returns false when it already was.
    bool MarkDestroyed(HWND handle)
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end() || found->second->destroyed)
            return false;
        found->second->destroyed = true;
        return true;
    }

    bool ClassInUse(const std::shared_ptr<WindowClass>& windowClass) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, window] : windows_) {
            // Windows already destroyed but still retained do not block unregistering; they hold
            // the class record themselves.
            if (!window->destroyed && window->windowClass == windowClass)
                return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::map<HWND, WindowPtr> windows_; // ordered: paint goes to the oldest window first
    HWND nextHandle_ = 1;
};

// ---------------------------------------------------------------------------
// Message queue
// ---------------------------------------------------------------------------
struct KeyChange {
    // What the key event did to the keyboard, replayed into threadKeys by TakeFrom when the
    // message is removed. The modifiers supply the lock toggles.
    KeyCode key;
    bool down = false;
    Uint16 modifiers = 0;
};

// The same deferred update for a mouse button, which has no lock toggles to carry.
struct ButtonChange {
    BYTE virtualKey = 0;
    bool down = false;
};

struct QueuedMessage {
    MSG msg{};
    std::optional<SDL_Event> event;     // the SDL event the message came from
    std::optional<SDL_Event> textEvent; // for key-downs: the SDL_TEXTINPUT that followed
    // Applied to the thread's key state when the message is removed.
    std::optional<KeyChange> keyChange;
    std::optional<ButtonChange> buttonChange;
};

struct MessageQueue {
    std::deque<QueuedMessage> posted;
    std::deque<QueuedMessage> input;
    // A flag rather than a queued entry, so WM_QUIT comes out after the posted and input messages
    // that pass the filter. Repeated requests merge into one with the latest exit code.
    bool quitPosted = false;
    int quitCode = 0;
    // MakeMessage stamps this into lPrivate of each MSG; FindRemoved uses it to tell apart
    // messages that are otherwise equal.
    DWORD nextSequence = 1;
    // Messages removed recently, so that TranslateMessage and DispatchMessageW can
    // find the SDL events behind the MSG they are handed.
    std::deque<QueuedMessage> recentlyRemoved;
};

struct State {
    ClassRegistry classes;
    WindowTable windows;
    MessageQueue queue;
    // Runs ahead of what the program has read. If Shift is pressed and released before the program
    // reads either message, this array already shows it up, while threadKeys shows it down after
    // the first message is removed and up after the second.
    KeyStateArray queueKeys;  // as of the last SDL event translated
    KeyStateArray threadKeys; // as of the last input message removed
    HWND foreground = 0;
    HWND focus = 0;
    HWND capture = 0;
    // Set by CallProcedure around each window procedure call. It is null outside such a call, and
    // also inside one when the message has no SDL event behind it.
    const SDL_Event* currentEvent = nullptr;
    bool videoStarted = false;
    HCURSOR cursor = nullptr;
    std::unordered_map<ULONG_PTR, SDL_Cursor*> systemCursors;
};

State& GetState()
{
    static State* state = new State; // lives until exit: windows may be released from atexit handlers
    return *state;
}

// SDL's drivers that draw into memory only.
bool HeadlessVideoDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool StartVideo()
{
    State& state = GetState();
    if (state.videoStarted)
        return true;
    // Closing the last window is a WM_CLOSE like any other, not a quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_Log("Win32 stand-in: SDL video start failed: %s", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to a driver whose windows nobody can see; a program
    // would then run unseen. Only a run that asks for such a driver by name gets one.
    if (HeadlessVideoDriver(SDL_GetCurrentVideoDriver()) && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Log("Win32 stand-in: no display to open windows on (is DISPLAY set?)");
        // Undoes the start above and leaves videoStarted false, so a later call tries again from
        // the beginning.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    state.videoStarted = true;
    return true;
}

POINT CursorPosition()
{
    POINT point{0, 0};
    if (GetState().videoStarted)
        SDL_GetGlobalMouseState(&point.x, &point.y);
    return point;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& state = GetState();
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = state.videoStarted ? SDL_GetTicks() : 0;
    msg.pt = CursorPosition();
    // Every message made uses up a number, including a WM_PAINT or WM_QUIT that is merely peeked
    // at. Gaps do not matter, as the number is compared for equality.
    msg.lPrivate = state.queue.nextSequence++;
    return msg;
}

QueuedMessage& QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SDL_Event& event)
{
    QueuedMessage queued;
    queued.msg = MakeMessage(hwnd, message, wParam, lParam);
    queued.event = event;
    // The reference lets the key and button translators attach their state change to the entry
    // just queued. It is good until that entry leaves the queue, so use it at once.
    return GetState().queue.input.emplace_back(std::move(queued));
}

// The window an SDL event is meant for. Events made by a program may carry no
// window id: they go to the focus window, else the foreground window, else the
// only window.
WindowPtr TargetWindow(Uint32 windowId)
{
    State& state = GetState();
    // An event that names a window is never redirected: if that window is gone the result is null
    // and the event is dropped.
    if (windowId != 0)
        return state.windows.LiveBySdlId(windowId);
    // Capture is tried before focus and foreground. Unset entries are 0, which no window has, so
    // they fall through.
    for (HWND candidate : {state.capture, state.focus, state.foreground}) {
        if (WindowPtr window = state.windows.Live(candidate))
            return window;
    }
    auto all = state.windows.AllLive();
    // With two or more windows there is no basis for a choice, so the event goes nowhere.
    return all.size() == 1 ? all.front() : nullptr;
}

// Builds the MK_ bits from the state passed in. The translators pass queueKeys, so a mouse message
// records what was held when its event was translated, not when the program reads it.
WPARAM MouseKeyFlags(const KeyStateArray& keys)
{
    WPARAM flags = 0;
    if (keys.IsDown(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (keys.IsDown(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (keys.IsDown(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (keys.IsDown(VK_XBUTTON1))
        flags |= MK_XBUTTON1;
    if (keys.IsDown(VK_XBUTTON2))
        flags |= MK_XBUTTON2;
    if (keys.IsDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (keys.IsDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

void QueueSize(Window& window, int kind, int width, int height, const SDL_Event& event)
{
    // SDL can report one resize twice, as SIZE_CHANGED and as RESIZED; the second has the same
    // kind and size and stops here. The record changes when the message is queued, so IsIconic and
    // GetClientRect can see a minimised window before its handler does.
    if (kind == window.sizeKind && width == window.sizeWidth && height == window.sizeHeight)
        return;
    window.sizeKind = kind;
    window.sizeWidth = width;
    window.sizeHeight = height;
    QueueInput(window.handle, WM_SIZE, static_cast<WPARAM>(kind), MAKELPARAM(width, height), event);
}

void TranslateWindowEvent(const SDL_Event& event)
{
    WindowPtr window = TargetWindow(event.window.windowID);
    if (!window)
        return;
    State& state = GetState();
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdl, &width, &height);
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: {
        // A maximised window gets size events as well; asking SDL keeps their WM_SIZE from being
        // sent as SIZE_RESTORED.
        const bool maximized = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
        window->invalid = true;
        QueueSize(*window, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, event.window.data1, event.window.data2, event);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        // The recorded SIZE_MINIMIZED is what IsIconic and GetClientRect test for, so this also
        // empties the client area.
        QueueSize(*window, SIZE_MINIMIZED, 0, 0, event);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->invalid = true;
        QueueSize(*window, SIZE_MAXIMIZED, width, height, event);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        window->invalid = true;
        QueueSize(*window, SIZE_RESTORED, width, height, event);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // No message is queued: PeekMessageW makes WM_PAINT from this flag, so several exposures
        // before a paint lead to one repaint.
        window->invalid = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        QueueInput(window->handle, WM_CLOSE, 0, 0, event);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (state.focus != window->handle) {
            state.focus = window->handle;
            QueueInput(window->handle, WM_SETFOCUS, 0, 0, event);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A loss reported after focus has moved to another window must not clear the new owner.
        if (state.focus == window->handle) {
            state.focus = 0;
            QueueInput(window->handle, WM_KILLFOCUS, 0, 0, event);
        }
        break;
    default:
        break;
    }
}

void TranslateKeyEvent(const SDL_Event& event)
{
    WindowPtr window = TargetWindow(event.key.windowID);
    if (!window)
        return;
    State& state = GetState();
    const bool down = event.type == SDL_KEYDOWN;
    const Uint16 modifiers = event.key.keysym.mod;
    const KeyCode key =
        win32::TranslateKey(event.key.keysym.scancode, event.key.keysym.sym, (modifiers & KMOD_NUM) != 0);
    // Keys without a Windows code queue nothing and leave both key states untouched.
    if (key.virtualKey == 0)
        return;

    // Read before SetKey overwrites the state. SDL's repeat flag also counts as already down,
    // which covers a repeat whose first press was never translated.
    const bool wasDown = state.queueKeys.IsDown(key.specificKey) || (down && event.key.repeat != 0);
    const bool altWasDown = state.queueKeys.IsDown(VK_MENU);
    state.queueKeys.SetKey(key, down);
    state.queueKeys.SetLockToggles(modifiers);
    // For a release the state before the event decides, so letting go of Alt itself still gives
    // WM_SYSKEYUP. For a press the state after it decides, so pressing Alt gives WM_SYSKEYDOWN.
    const bool altDown = down ? state.queueKeys.IsDown(VK_MENU) : altWasDown;
    // Ctrl cancels the system form: Ctrl+Alt with a letter arrives as WM_KEYDOWN, and so does
    // Ctrl+F10.
    const bool controlDown = state.queueKeys.IsDown(VK_CONTROL);

    // Alt turns key messages into their system variants; F10 always is one.
    const bool system = (altDown || key.virtualKey == VK_F10) && !controlDown;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

    // lParam: repeat count 1, scan code, extended flag, context (Alt), previous state, transition.
    DWORD lParam = 1u | (static_cast<DWORD>(key.scanCode) << 16);
    if (key.extended)
        lParam |= 1u << 24;
    if (altDown)
        lParam |= 1u << 29;
    // Example for scan code 0x1E without Alt: a first press gives 0x001E0001, a repeat adds bit 30
    // and gives 0x401E0001, and the release has bits 30 and 31 set, giving 0xC01E0001.
    if (!down || wasDown)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;

    QueuedMessage& queued = QueueInput(window->handle, message, key.virtualKey, static_cast<LPARAM>(lParam), event);
    queued.keyChange = KeyChange{key, down, modifiers};
}

// The text SDL produces for a key press travels with that key-down, so that the
// WM_CHAR made by TranslateMessage carries it (one WM_CHAR per key, never two).
void AttachTextEvent(const SDL_Event& event)
{
    auto& input = GetState().queue.input;
    // Searches from the newest entry back, past mouse and window messages, to the latest key
    // message. Text is attached only if that is a key-down; after a key-up it is dropped, as is a
    // second text for the same press.
    for (auto it = input.rbegin(); it != input.rend(); ++it) {
        const UINT message = it->msg.message;
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            if (!it->textEvent)
                it->textEvent = event;
            return;
        }
        if (message == WM_KEYUP || message == WM_SYSKEYUP)
            return;
    }
}

void TranslateMouseMotion(const SDL_Event& event)
{
    WindowPtr window = TargetWindow(event.motion.windowID);
    if (!window)
        return;
    // Kept for TranslateMouseWheel, which falls back on it when a wheel event brings no position.
    window->mouseX = event.motion.x;
    window->mouseY = event.motion.y;
    QueueInput(window->handle, WM_MOUSEMOVE, MouseKeyFlags(GetState().queueKeys),
               MAKELPARAM(event.motion.x, event.motion.y), event);
}

void TranslateMouseButton(const SDL_Event& event)
{
    WindowPtr window = TargetWindow(event.button.windowID);
    if (!window)
        return;
    State& state = GetState();
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    BYTE virtualKey = 0;
    UINT message = 0;
    WPARAM extra = 0;
    // The two X buttons share their messages and are told apart by extra, which ends up in the
    // high word of wParam. For each button the DBLCLK message is numbered two above its DOWN
    // message, which the double-click step below relies on.
    switch (event.button.button) {
    case SDL_BUTTON_LEFT:
        virtualKey = VK_LBUTTON, message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        virtualKey = VK_RBUTTON, message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        virtualKey = VK_MBUTTON, message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case SDL_BUTTON_X1:
        virtualKey = VK_XBUTTON1, message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, extra = XBUTTON1;
        break;
    case SDL_BUTTON_X2:
        virtualKey = VK_XBUTTON2, message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, extra = XBUTTON2;
        break;
    default:
        // Other buttons have no message here; returning now leaves the key state and the
        // remembered position unchanged.
        return;
    }
    // A second click counts as a double click only for classes that ask for it.
    if (down && event.button.clicks == 2 && (window->windowClass->info.style & CS_DBLCLKS))
        message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    // Updated before MouseKeyFlags reads it, so a press includes its own button and a release does
    // not: left down alone carries MK_LBUTTON, left up alone carries 0.
    state.queueKeys.SetButton(virtualKey, down);
    window->mouseX = event.button.x;
    window->mouseY = event.button.y;
    QueuedMessage& queued = QueueInput(window->handle, message, MouseKeyFlags(state.queueKeys) | (extra << 16),
                                       MAKELPARAM(event.button.x, event.button.y), event);
    queued.buttonChange = ButtonChange{virtualKey, down};
}

void TranslateMouseWheel(const SDL_Event& event)
{
    WindowPtr window = TargetWindow(event.wheel.windowID);
    if (!window)
        return;
    const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    // The precise value wins when it is not zero. A half notch of 0.5 becomes 60 and a whole notch
    // of 1 becomes 120, or -120 when the direction is flipped.
    auto notches = [sign](float precise, Sint32 whole) {
        return static_cast<int>(
            std::lround(sign * (precise != 0.0f ? precise : static_cast<float>(whole)) * WHEEL_DELTA));
    };
    // Wheel messages carry the cursor in screen coordinates.
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(window->sdl, &windowX, &windowY);
    // A position of 0,0 is taken as missing, and the last one seen in a motion or button event is
    // used. With the window at 100,50, a client position of 20,30 is sent as 120,80.
    const int clientX = event.wheel.mouseX != 0 || event.wheel.mouseY != 0 ? event.wheel.mouseX : window->mouseX;
    const int clientY = event.wheel.mouseX != 0 || event.wheel.mouseY != 0 ? event.wheel.mouseY : window->mouseY;
    const LPARAM position = MAKELPARAM(clientX + windowX, clientY + windowY);
    const WPARAM keys = MouseKeyFlags(GetState().queueKeys);
    // One SDL event can scroll on both axes and then queues two messages, while a delta that
    // rounds to zero queues none. The cast to SHORT keeps the sign in the high word: -120 travels
    // as 0xFF88.
    if (int delta = notches(event.wheel.preciseY, event.wheel.y); delta != 0)
        QueueInput(window->handle, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<SHORT>(delta)), position, event);
    if (int delta = notches(event.wheel.preciseX, event.wheel.x); delta != 0)
        QueueInput(window->handle, WM_MOUSEHWHEEL, MAKEWPARAM(keys, static_cast<SHORT>(delta)), position, event);
}

void TranslateEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKeyEvent(event);
        break;
    case SDL_TEXTINPUT:
        AttachTextEvent(event);
        break;
    case SDL_MOUSEMOTION:
        TranslateMouseMotion(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateMouseButton(event);
        break;
    case SDL_MOUSEWHEEL:
        TranslateMouseWheel(event);
        break;
    case SDL_QUIT:
        // A request to end the program (for example a terminal interrupt) asks every window to close.
        for (const WindowPtr& window : GetState().windows.AllLive())
            QueueInput(window->handle, WM_CLOSE, 0, 0, event);
        break;
    default:
        break;
    }
}

void DrainSdlEvents()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    // Pumping needs the video subsystem. Without it, events pushed by Win32_InjectSDLEvent are
    // still taken from SDL's queue below.
    if (GetState().videoStarted)
        SDL_PumpEvents();
    SDL_Event event;
    // The SDL queue is emptied before PeekMessageW looks for a message, so a text event normally
    // finds the key-down that came just before it still in the input queue.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        TranslateEvent(event);
}

bool MatchesFilter(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // A filter handle of -1 accepts just messages without a window, 0 accepts all of them, and
    // anything else must match exactly.
    if (hwnd == -1 ? msg.hwnd != 0 : (hwnd != 0 && msg.hwnd != hwnd))
        return false;
    return (filterMin == 0 && filterMax == 0) || (msg.message >= filterMin && msg.message <= filterMax);
}

void RememberRemoved(QueuedMessage&& message)
{
    auto& recent = GetState().queue.recentlyRemoved;
    recent.push_back(std::move(message));
    // Only the last 32 removed messages can be found again. One dispatched later than that still
    // reaches its window, but without its SDL event.
    while (recent.size() > 32)
        recent.pop_front();
}

const QueuedMessage* FindRemoved(const MSG& msg)
{
    auto& recent = GetState().queue.recentlyRemoved;
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        // Message and window are compared besides the sequence number, because the caller may have
        // altered the MSG or built its own. A synthesised WM_PAINT or WM_QUIT is never in the
        // history and gives null. The pointer returned is good until the entry is pushed out, so
        // callers copy what they need.
        if (it->msg.lPrivate == msg.lPrivate && it->msg.message == msg.message && it->msg.hwnd == msg.hwnd)
            return &*it;
    }
    return nullptr;
}

// Looks for a message in one queue; removing it applies its key-state change.
bool TakeFrom(std::deque<QueuedMessage>& queue, LPMSG out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!MatchesFilter(it->msg, hwnd, filterMin, filterMax))
            continue;
        *out = it->msg;
        // Without removal the entry stays and no key state changes, so peeking again gives the
        // same message and a key does not count as down before its message is read.
        if (remove) {
            State& state = GetState();
            if (it->keyChange) {
                state.threadKeys.SetKey(it->keyChange->key, it->keyChange->down);
                state.threadKeys.SetLockToggles(it->keyChange->modifiers);
            }
            if (it->buttonChange)
                state.threadKeys.SetButton(it->buttonChange->virtualKey, it->buttonChange->down);
            RememberRemoved(std::move(*it));
            queue.erase(it);
        }
        return true;
    }
    return false;
}

void DropQueuedMessagesOf(HWND hwnd)
{
    auto& queue = GetState().queue;
    for (auto* messages : {&queue.posted, &queue.input})
        std::erase_if(*messages, [hwnd](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
}

LRESULT CallProcedure(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, const SDL_Event* event)
{
    State& state = GetState();
    // Procedures nest, for example when a handler calls SendMessageW. The outer event is put back
    // afterwards, so that the rest of the outer handler still sees its own.
    const SDL_Event* outer = state.currentEvent;
    state.currentEvent = event;
    LRESULT result = window->procedure(window->handle, message, wParam, lParam);
    state.currentEvent = outer;
    return result;
}

void ReleaseWindowReference(HWND hwnd)
{
    if (SDL_Window* sdl = GetState().windows.Release(hwnd))
        SDL_DestroyWindow(sdl);
}

// The direct counterpart of QueueSize, used by ShowWindow: WM_SIZE is delivered before ShowWindow
// returns. The state is recorded first, so a later SDL report of the same kind and size queues
// nothing.
void SetSizeState(Window& window, int kind)
{
    int width = 0, height = 0;
    if (kind != SIZE_MINIMIZED)
        SDL_GetWindowSize(window.sdl, &width, &height);
    if (kind == window.sizeKind && width == window.sizeWidth && height == window.sizeHeight)
        return;
    window.sizeKind = kind;
    window.sizeWidth = width;
    window.sizeHeight = height;
    SendMessageW(window.handle, WM_SIZE, static_cast<WPARAM>(kind), MAKELPARAM(width, height));
}

SDL_SystemCursor SystemCursorFor(ULONG_PTR id)
{
    switch (id) {
    case 32513:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514:
        return SDL_SYSTEM_CURSOR_WAIT;
    case 32515:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648:
        return SDL_SYSTEM_CURSOR_NO;
    case 32649:
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Bridge for the other platform layers
// ---------------------------------------------------------------------------
SDL_Window* Win32_GetSDLWindow(HWND window)
{
    WindowPtr found = GetState().windows.Existing(window);
    return found ? found->sdl : nullptr;
}

HWND Win32_GetWindowFromSDL(SDL_Window* window)
{
    if (!window)
        return 0;
    // Finds live windows only, so this lookup ends at DestroyWindow, whereas Win32_GetSDLWindow
    // keeps working while a reference is held.
    WindowPtr found = GetState().windows.LiveBySdlId(SDL_GetWindowID(window));
    return found ? found->handle : 0;
}

bool Win32_RetainWindow(HWND window)
{
    return GetState().windows.Retain(window);
}

void Win32_ReleaseWindow(HWND window)
{
    ReleaseWindowReference(window);
}

const SDL_Event* Win32_GetCurrentSDLEvent()
{
    return GetState().currentEvent;
}

void Win32_SetWindowDpi(HWND window, UINT dpi)
{
    if (WindowPtr found = GetState().windows.Live(window))
        found->dpi = dpi;
}

void Win32_InjectSDLEvent(const SDL_Event& event)
{
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event copy = event;
        // A pushed event takes the normal route through DrainSdlEvents, in order with the others.
        // If SDL events are not running or the push is not accepted, the event is translated here
        // at once.
        if (SDL_PushEvent(&copy) == 1)
            return;
    }
    TranslateEvent(event);
}

extern "C" {

// ---------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& state = GetState();
    if (state.classes.Find(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    return state.classes.Add(*windowClass);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    State& state = GetState();
    auto windowClass = state.classes.Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A window being destroyed still counts until its WM_DESTROY handler has returned; after that
    // the class can go.
    if (state.windows.ClassInUse(windowClass)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    state.classes.Remove(windowClass);
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    State& state = GetState();
    auto windowClass = state.classes.Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    if (!StartVideo())
        return 0;

    // No frame is added around the client area (AdjustWindowRect leaves rectangles
    // unchanged), so the requested size is the client size.
    const int clientWidth = width == CW_USEDEFAULT ? 640 : std::max(width, 1);
    // Sizes below 1 are raised to 1. WM_CREATE sees the resulting size in cx and cy, whereas x and
    // y are passed on as given, CW_USEDEFAULT included.
    const int clientHeight = height == CW_USEDEFAULT ? 480 : std::max(height, 1);
    const int left = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x;
    // x decides for both: with a default x the y value is ignored, as on Windows.
    const int top = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : y;
    const std::string title = win32::WideToUtf8(windowName ? windowName : L"");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), left, top, clientWidth, clientHeight, flags | SDL_WINDOW_VULKAN);
    if (!sdl) // video drivers without Vulkan (the dummy driver) still get a window
        sdl = SDL_CreateWindow(title.c_str(), left, top, clientWidth, clientHeight, flags);
    if (!sdl) {
        SDL_Log("Win32 stand-in: SDL_CreateWindow failed: %s", SDL_GetError());
        return 0;
    }

    auto window = std::make_shared<Window>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->windowClass = windowClass;
    window->procedure = windowClass->info.lpfnWndProc;
    window->style = style & ~WS_VISIBLE;
    // Recorded up front as a restored window of this size, so an SDL event that reports the same
    // size sends no WM_SIZE.
    window->sizeWidth = clientWidth;
    window->sizeHeight = clientHeight;
    // Assigns the handle, and must come before WM_CREATE: the handler is called with it and may
    // pass it to the other functions, which look it up in the table.
    state.windows.Add(window);

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = clientWidth;
    create.cy = clientHeight;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create), nullptr) == -1) {
        DestroyWindow(window->handle);
        return 0;
    }
    if (style & WS_VISIBLE)
        ShowWindow(window->handle, (style & WS_MAXIMIZE) ? SW_MAXIMIZE : (style & WS_MINIMIZE) ? SW_MINIMIZE : SW_SHOW);
    return window->handle;
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    State& state = GetState();
    WindowPtr window = state.windows.Live(hwnd);
    if (!window || window->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (state.capture == hwnd)
        ReleaseCapture();
    window->destroying = true;
    // The window is still live here, so the handler can use its handle and SDL window as usual.
    CallProcedure(window, WM_DESTROY, 0, 0, nullptr);
    state.windows.MarkDestroyed(hwnd);
    window->visible = false;
    SDL_HideWindow(window->sdl);
    // Done after the handler, so messages it posted to this window go as well. A PostQuitMessage
    // made there survives, because the quit request is a flag and not a queue entry.
    DropQueuedMessagesOf(hwnd);
    for (HWND* remembered : {&state.focus, &state.foreground})
        if (*remembered == hwnd)
            *remembered = 0;
    // Comes last, because it may destroy the SDL window. If another layer has retained the handle,
    // the SDL window lives on, hidden, until that layer's release.
    ReleaseWindowReference(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd)
{
    return GetState().windows.Live(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    return window && window->visible ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    return window && window->sizeKind == SIZE_MINIMIZED ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND, HWND)
{
    return FALSE;
} // there are only top-level windows

BOOL WINAPI ShowWindow(HWND hwnd, int command)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window)
        return FALSE;
    // The result tells whether the window was visible before the call, not whether the call
    // worked; a dead handle also gives FALSE.
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        window->visible = false;
        SDL_HideWindow(window->sdl);
        return wasVisible;
    }
    // Showing makes the window invalid, so that painting starts.
    window->visible = true;
    window->invalid = true;
    SDL_ShowWindow(window->sdl);
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        SDL_MinimizeWindow(window->sdl);
        SetSizeState(*window, SIZE_MINIMIZED);
        break;
    case SW_MAXIMIZE:
        SDL_MaximizeWindow(window->sdl);
        SetSizeState(*window, SIZE_MAXIMIZED);
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(window->sdl);
        SetSizeState(*window, SIZE_RESTORED);
        break;
    default:
        break;
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window)
        return FALSE;
    // Calls the procedure directly, ahead of anything queued. The invalid flag is left to the
    // handler, which clears it through BeginPaint, ValidateRect or DefWindowProcW.
    if (window->visible && window->invalid)
        CallProcedure(window, WM_PAINT, 0, 0, nullptr);
    return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window)
        return FALSE;
    GetState().foreground = hwnd;
    // A hidden window is recorded as foreground but not raised. GetForegroundWindow and
    // GetActiveWindow both read that one record.
    if (window->visible)
        SDL_RaiseWindow(window->sdl);
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void)
{
    return GetState().foreground;
}
HWND WINAPI GetActiveWindow(void)
{
    return GetState().foreground;
}

HWND WINAPI SetFocus(HWND hwnd)
{
    State& state = GetState();
    // Zero is accepted and clears the focus, while a dead handle changes nothing. A result of 0
    // can mean that failure or that no window had the focus before.
    if (hwnd != 0 && !state.windows.Live(hwnd))
        return 0;
    const HWND previous = state.focus;
    state.focus = hwnd;
    return previous;
}

HWND WINAPI GetFocus(void)
{
    return GetState().focus;
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window)
        return FALSE;
    SDL_SetWindowTitle(window->sdl, win32::WideToUtf8(text ? text : L"").c_str());
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD, BOOL)
{
    return rect ? TRUE : FALSE;
}
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD)
{
    return rect ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window || !rect)
        return FALSE;
    int width = 0, height = 0;
    if (window->sizeKind != SIZE_MINIMIZED) // a minimised window has an empty client area
        SDL_GetWindowSize(window->sdl, &width, &height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window || !rect)
        return FALSE;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &width, &height);
    *rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window || !point)
        return FALSE;
    int x = 0, y = 0;
    // SDL's position is the top left corner of the client area, so it is the whole offset: with
    // the window at 100,50, screen point 120,80 becomes 20,30. ClientToScreen adds the same offset
    // back.
    SDL_GetWindowPosition(window->sdl, &x, &y);
    point->x -= x;
    point->y -= y;
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window || !point)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    point->x += x;
    point->y += y;
    return TRUE;
}

int WINAPI GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    SDL_DisplayMode mode{};
    // StartVideo runs first because SDL has no display to report before it, so asking for the
    // screen size can be the call that starts video. The mode is that of SDL's first display.
    if (!StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        mode.w = 1920, mode.h = 1080; // no display: a common desktop size
    return index == SM_CXSCREEN ? mode.w : mode.h;
}

// Desktop scaling is not known here, so every window is at the standard 96 DPI.
UINT WINAPI GetDpiForWindow(HWND hwnd)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    return window ? window->dpi : 0;
}

DPI_AWARENESS_CONTEXT WINAPI SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT)
{
    return DPI_AWARENESS_CONTEXT_UNAWARE;
}

HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR)
{
    return nullptr;
} // the program has no icon resources

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // System cursors are identified by their resource number.
    if (instance || !name || !IS_INTRESOURCE(name))
        return nullptr;
    // The handle is the resource number itself, so nothing is allocated; SetCursor makes the
    // matching SDL cursor on first use.
    return reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(name));
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    State& state = GetState();
    HCURSOR previous = state.cursor;
    state.cursor = cursor;
    if (!state.videoStarted)
        return previous;
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return previous;
    }
    const auto id = reinterpret_cast<ULONG_PTR>(cursor);
    // A reference into the cache, so the cursor created below is stored for the next call. If
    // creation fails the slot stays null, the pointer keeps its shape, and a later call tries
    // again.
    SDL_Cursor*& sdlCursor = state.systemCursors[id];
    if (!sdlCursor)
        sdlCursor = SDL_CreateSystemCursor(SystemCursorFor(id));
    if (sdlCursor)
        SDL_SetCursor(sdlCursor);
    SDL_ShowCursor(SDL_ENABLE);
    return previous;
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    State& state = GetState();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    // Runs on each peek, whatever the filter, so the window flags and the input queue are current
    // before the search starts.
    DrainSdlEvents();

    if (TakeFrom(state.queue.posted, msg, hwnd, filterMin, filterMax, remove))
        return TRUE;
    if (TakeFrom(state.queue.input, msg, hwnd, filterMin, filterMax, remove))
        return TRUE;
    // The quit request is seen whatever window the caller filters on.
    if (state.queue.quitPosted &&
        ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
        *msg = MakeMessage(0, WM_QUIT, static_cast<WPARAM>(state.queue.quitCode), 0);
        // Without PM_REMOVE the request stands and will be reported again.
        if (remove)
            state.queue.quitPosted = false;
        return TRUE;
    }
    // Paint is reported while the window is visible and invalid; removing the
    // message does not validate the window.
    for (const WindowPtr& window : state.windows.AllLive()) {
        if (!window->visible || !window->invalid)
            continue;
        // Built afresh on each peek and never stored. A window whose handler does not validate it
        // is reported again as soon as no queued message or quit request comes first.
        MSG paint = MakeMessage(window->handle, WM_PAINT, 0, 0);
        if (MatchesFilter(paint, hwnd, filterMin, filterMax)) {
            *msg = paint;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    const UINT message = msg->message;
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)
        return message == WM_KEYUP || message == WM_SYSKEYUP;

    State& state = GetState();
    // Finds the key-down as it was taken from the queue, with the text SDL attached to it. For a
    // MSG the program made itself there is normally no match, and the US table alone decides.
    const QueuedMessage* source = FindRemoved(*msg);
    std::optional<SDL_Event> text = source ? source->textEvent : std::nullopt;
    // threadKeys holds the state as of the messages removed so far, so a Shift press still waiting
    // in the queue does not change this letter.
    wchar_t character = win32::UsLayoutCharacter(static_cast<UINT>(msg->wParam), state.threadKeys.data());
    if (character == 0 && text && !state.threadKeys.IsDown(VK_CONTROL)) {
        // A character outside the US table (another system layout): take SDL's text.
        std::wstring typed = win32::Utf8ToWide(text->text.text);
        // Just the first character is taken, which keeps to one WM_CHAR for a key press.
        if (!typed.empty())
            character = typed.front();
    }
    if (character == 0)
        return TRUE;
    // Posted, so that the key-down's handler already finds it with PM_NOREMOVE.
    QueuedMessage queued;
    queued.msg = MakeMessage(msg->hwnd, message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(character),
                             msg->lParam);
    queued.event = text;
    state.queue.posted.push_back(std::move(queued));
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    // Messages without a window, and those whose window was destroyed after they were removed, end
    // here with 0.
    WindowPtr window = GetState().windows.Live(msg->hwnd);
    if (!window)
        return 0;
    const QueuedMessage* source = FindRemoved(*msg);
    // Copied: the procedure may pump messages and push the entry out of the history.
    std::optional<SDL_Event> event = source ? source->event : std::nullopt;
    return CallProcedure(window, msg->message, msg->wParam, msg->lParam, event ? &*event : nullptr);
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    return window ? CallProcedure(window, message, wParam, lParam, nullptr) : 0;
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& state = GetState();
    // Handle 0 is allowed and queues a message that belongs to no window: a filter of 0 or -1
    // finds it, but DispatchMessageW passes it to no procedure.
    if (hwnd != 0 && !state.windows.Live(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QueuedMessage queued;
    queued.msg = MakeMessage(hwnd, message, wParam, lParam);
    state.queue.posted.push_back(std::move(queued));
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    State& state = GetState();
    state.queue.quitPosted = true;
    state.queue.quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // Without this the window would stay invalid, and PeekMessageW would go on reporting
        // WM_PAINT.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt bit set by TranslateKeyEvent. The close is posted rather than carried
        // out, so the program's own WM_CLOSE handling runs and can decline it.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            PostMessageW(hwnd, WM_CLOSE, 0, 0); // Alt+F4 closes the window
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    default:
        return 0;
    }
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    State& state = GetState();
    // Handle 0 marks every live window. The rectangle is not tracked in either case: a window is
    // invalid as a whole or not at all.
    if (hwnd == 0) {
        for (const WindowPtr& window : state.windows.AllLive())
            window->invalid = true;
        return TRUE;
    }
    WindowPtr window = state.windows.Live(hwnd);
    if (!window)
        return FALSE;
    window->invalid = true;
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT*)
{
    WindowPtr window = GetState().windows.Live(hwnd);
    if (!window)
        return FALSE;
    window->invalid = false;
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    // Validation comes before the drawing, so an InvalidateRect made while painting stays in force
    // and brings another WM_PAINT.
    if (!paint || !ValidateRect(hwnd, nullptr))
        return 0;
    *paint = PAINTSTRUCT{};
    paint->hdc = hwnd; // device contexts are not modelled; the handle stands for one
    GetClientRect(hwnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*)
{
    return TRUE;
}

// ---------------------------------------------------------------------------
// Keyboard and mouse
// ---------------------------------------------------------------------------
// Both report the key state as of the input messages retrieved so far, so a
// handler sees the modifiers that were down when its key message was made.
SHORT WINAPI GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    return static_cast<SHORT>(GetState().threadKeys.IsDown(virtualKey) ? 0x8000 : 0);
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    const BYTE state = GetState().threadKeys.data()[virtualKey];
    // A held key with its toggle on, 0x81, becomes 0x8001, which is negative as a SHORT. Caps Lock
    // switched on but not held, 0x01, becomes 1.
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

BOOL WINAPI GetKeyboardState(PBYTE keyState)
{
    if (!keyState)
        return FALSE;
    std::copy_n(GetState().threadKeys.data(), 256, keyState);
    return TRUE;
}

int WINAPI ToUnicodeEx(UINT virtualKey, UINT, const BYTE* keyState, LPWSTR buffer, int bufferSize, UINT, HKL)
{
    if (!keyState || !buffer || bufferSize <= 0 || virtualKey > 255)
        return 0;
    const wchar_t character = win32::UsLayoutCharacter(virtualKey, keyState);
    if (character == 0)
        return 0;
    buffer[0] = character;
    // The terminator is added if there is room and is not counted in the result, so a buffer of 1
    // receives the character alone.
    if (bufferSize > 1)
        buffer[1] = L'\0';
    return 1;
}

HWND WINAPI SetCapture(HWND hwnd)
{
    State& state = GetState();
    const HWND previous = state.capture;
    // A dead or zero handle leaves the capture as it was; ReleaseCapture is what ends it.
    if (!state.windows.Live(hwnd))
        return previous;
    // Besides the request to SDL, this makes the window the first choice of TargetWindow for
    // events that carry no window id.
    state.capture = hwnd;
    SDL_CaptureMouse(SDL_TRUE); // may be refused (no mouse focus); capture is then logical only
    return previous;
}

BOOL WINAPI ReleaseCapture(void)
{
    State& state = GetState();
    if (state.capture != 0) {
        state.capture = 0;
        if (state.videoStarted)
            SDL_CaptureMouse(SDL_FALSE);
    }
    return TRUE;
}

HWND WINAPI GetCapture(void)
{
    return GetState().capture;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    *point = CursorPosition();
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    if (!GetState().videoStarted)
        return FALSE;
    return SDL_WarpMouseGlobal(x, y) == 0 ? TRUE : FALSE;
}

} // extern "C"
