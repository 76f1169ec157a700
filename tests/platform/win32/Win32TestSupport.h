// Shared pieces of the Win32 stand-in tests: a window whose procedure records
// every message, SDL event builders, and a message pump like the program's.
#pragma once

#include <Win32Bridge.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace win32test {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the test window procedure saw, in order, and an optional hook that
// runs for each message before the default handling (return true = handled, 0).
inline std::vector<Received> received;
inline std::function<bool(HWND, UINT, WPARAM, LPARAM)> hook;

inline LRESULT CALLBACK RecordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({hwnd, message, wParam, lParam});
    if (hook && hook(hwnd, message, wParam, lParam))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline constexpr const wchar_t* kClassName = L"StandInTestClass";

inline void RegisterTestClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc); // fails harmlessly when an earlier test registered it
}

inline HWND CreateTestWindow(int width = 320, int height = 240, int x = 40, int y = 30,
                             const wchar_t* name = L"Stand-in test window")
{
    RegisterTestClass();
    return CreateWindowExW(0, kClassName, name, WS_OVERLAPPEDWINDOW, x, y, width, height, 0, 0,
                           GetModuleHandleW(nullptr), nullptr);
}

inline Uint32 SdlWindowId(HWND hwnd)
{
    return SDL_GetWindowID(Win32_GetSDLWindow(hwnd));
}

inline SDL_Event KeyEvent(HWND hwnd, SDL_Scancode scancode, bool down, Uint16 modifiers = 0, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlWindowId(hwnd);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(scancode);
    event.key.keysym.mod = modifiers;
    return event;
}

inline SDL_Event TextEvent(HWND hwnd, const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SdlWindowId(hwnd);
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    return event;
}

inline SDL_Event MotionEvent(HWND hwnd, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlWindowId(hwnd);
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event ButtonEvent(HWND hwnd, Uint8 button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlWindowId(hwnd);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

inline SDL_Event WheelEvent(HWND hwnd, float notches, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlWindowId(hwnd);
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return event;
}

inline SDL_Event WindowEvent(HWND hwnd, Uint8 kind, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlWindowId(hwnd);
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Pumps like the program's main loop (remove, translate, dispatch) until the
// queue is empty; WM_QUIT ends it too. Returns the messages retrieved. The
// bound protects the test against a paint message that never stops.
inline std::vector<MSG> Pump(HWND filter = 0, int bound = 1000)
{
    std::vector<MSG> retrieved;
    MSG msg;
    while (bound-- > 0 && PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) {
        retrieved.push_back(msg);
        if (msg.message == WM_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return retrieved;
}

inline std::vector<UINT> MessagesOf(const std::vector<MSG>& messages)
{
    std::vector<UINT> kinds;
    for (const MSG& m : messages)
        kinds.push_back(m.message);
    return kinds;
}

// The received messages of the given kinds, in order.
inline std::vector<Received> ReceivedOf(std::initializer_list<UINT> kinds)
{
    std::vector<Received> result;
    for (const Received& r : received) {
        for (UINT kind : kinds) {
            if (r.message == kind)
                result.push_back(r);
        }
    }
    return result;
}

// Every test gets a fresh window and an empty record; the window is destroyed
// and the queue emptied afterwards so that no state leaks into the next test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        hook = nullptr;
        window = CreateTestWindow();
        ASSERT_NE(window, 0) << SDL_GetError();
        Pump(); // anything the window system reported at creation
        received.clear();
    }

    void TearDown() override
    {
        hook = nullptr;
        if (IsWindow(window))
            DestroyWindow(window);
        Pump();
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        received.clear();
    }

    HWND window = 0;
};

} // namespace win32test
