// Keyboard and mouse input: SDL events become Windows key and mouse messages
// with real virtual-key codes, US-layout characters, lParam bits and MK flags.
#include "Win32TestSupport.h"

#include <Win32Bridge.h>
#include <windows.h>
#include <windowsx.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace win32test;
using ::testing::ElementsAre;

namespace {

// Feeds made-up SDL events straight into the bridge and compares the messages the window then
// receives, so no real keyboard or mouse takes part. Injected events are followed by Pump before
// the record is read.
class InputTest : public WindowTest {
protected:
    void Inject(const SDL_Event& event) { Win32_InjectSDLEvent(event); }

    // Presses `held` keys, taps `key`, releases `held`; returns every key and
    // character message the window received.
    std::vector<Received> Tap(std::initializer_list<SDL_Scancode> held, SDL_Scancode key, Uint16 modifiers)
    {
        // In these tests `modifiers` carries only the lock states, caps and num. Shift, Ctrl and
        // Alt come from the held keys' own events, which is why cases using them pass 0.
        for (SDL_Scancode h : held)
            Inject(KeyEvent(window, h, true, modifiers));
        Inject(KeyEvent(window, key, true, modifiers));
        Inject(KeyEvent(window, key, false, modifiers));
        for (SDL_Scancode h : held)
            Inject(KeyEvent(window, h, false, modifiers));
        Pump();
        // The SYS variants are included because Alt combinations and F10 arrive as system key
        // messages; without them those taps would look empty.
        return ReceivedOf({WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR, WM_KEYUP, WM_SYSKEYUP});
    }
};

// Taps one key per case and checks the key-down, its lParam fields and what follows it.
TEST_F(InputTest, KeysGiveWindowsCodesAndUsLayoutCharacters)
{
    // Some rows pin down a rule. Caps lock and Shift cancel out, so together they give 'a'. Ctrl
    // turns a letter into its control code, C into 0x03. Keypad 7 without num lock is VK_HOME but
    // not extended, while the separate arrow key has the extended bit set.
    const struct {
        const char* name;
        std::initializer_list<SDL_Scancode> held;
        SDL_Scancode key;
        Uint16 modifiers;
        UINT downMessage;
        WPARAM virtualKey;
        int scanCode;
        bool extended;
        UINT charMessage; // 0: no character message
        wchar_t character;
    } cases[] = {
        {"a", {}, SDL_SCANCODE_A, 0, WM_KEYDOWN, 'A', 0x1E, false, WM_CHAR, L'a'},
        {"shift+a", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_A, 0, WM_KEYDOWN, 'A', 0x1E, false, WM_CHAR, L'A'},
        {"caps lock a", {}, SDL_SCANCODE_A, KMOD_CAPS, WM_KEYDOWN, 'A', 0x1E, false, WM_CHAR, L'A'},
        {"caps lock shift+a",
         {SDL_SCANCODE_RSHIFT},
         SDL_SCANCODE_A,
         KMOD_CAPS,
         WM_KEYDOWN,
         'A',
         0x1E,
         false,
         WM_CHAR,
         L'a'},
        {"shift+1", {SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_1, 0, WM_KEYDOWN, '1', 0x02, false, WM_CHAR, L'!'},
        {"shift+slash", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_SLASH, 0, WM_KEYDOWN, VK_OEM_2, 0x35, false, WM_CHAR, L'?'},
        {"ctrl+c", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_C, 0, WM_KEYDOWN, 'C', 0x2E, false, WM_CHAR, 0x03},
        {"alt+x", {SDL_SCANCODE_LALT}, SDL_SCANCODE_X, 0, WM_SYSKEYDOWN, 'X', 0x2D, false, WM_SYSCHAR, L'x'},
        {"left arrow", {}, SDL_SCANCODE_LEFT, 0, WM_KEYDOWN, VK_LEFT, 0x4B, true, 0, 0},
        {"keypad 7, num lock on", {}, SDL_SCANCODE_KP_7, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD7, 0x47, false, WM_CHAR, L'7'},
        {"keypad 7, num lock off", {}, SDL_SCANCODE_KP_7, 0, WM_KEYDOWN, VK_HOME, 0x47, false, 0, 0},
        {"return", {}, SDL_SCANCODE_RETURN, 0, WM_KEYDOWN, VK_RETURN, 0x1C, false, WM_CHAR, L'\r'},
        {"escape", {}, SDL_SCANCODE_ESCAPE, 0, WM_KEYDOWN, VK_ESCAPE, 0x01, false, WM_CHAR, 0x1B},
        {"F10", {}, SDL_SCANCODE_F10, 0, WM_SYSKEYDOWN, VK_F10, 0x44, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is emptied for each case, as the indexes below count from the case's first
        // message.
        received.clear();
        auto messages = Tap(c.held, c.key, c.modifiers);
        // Skip the modifiers' own messages: the tapped key's down comes after them.
        size_t at = c.held.size();
        // For shift+a, `at` is 1: message 0 is Shift going down, 1 is A going down, 2 the
        // character and 3 the key-up.
        ASSERT_GT(messages.size(), at);
        const Received& down = messages[at];
        EXPECT_EQ(down.message, c.downMessage);
        EXPECT_EQ(down.wParam, c.virtualKey);
        // In lParam the low 16 bits hold the repeat count, bits 16 to 23 the scan code and bit 24
        // the extended flag.
        EXPECT_EQ((down.lParam >> 16) & 0xFF, c.scanCode);
        EXPECT_EQ(((down.lParam >> 24) & 1) != 0, c.extended);
        EXPECT_EQ(down.lParam & 0xFFFF, 1) << "repeat count";
        // The character message must sit directly between key-down and key-up; a key without one
        // has its key-up here instead.
        const Received& next = messages[at + 1];
        if (c.charMessage) {
            EXPECT_EQ(next.message, c.charMessage);
            EXPECT_EQ(next.wParam, static_cast<WPARAM>(c.character));
            EXPECT_EQ(messages[at + 2].wParam, c.virtualKey) << "then the key-up";
        } else {
            EXPECT_TRUE(next.message == WM_KEYUP || next.message == WM_SYSKEYUP) << "no character";
        }
    }
}

// The sequence the program's window procedure depends on: during the key-down
// the WM_CHAR is already queued and Shift reads as down; during the key-up the
// keyboard state still gives 'A'.
TEST_F(InputTest, ShiftAIsSeenByTheHandlersAsTheProgramReadsIt)
{
    WPARAM peekedChar = 0;
    bool shiftDuringDown = false;
    bool leftShiftDuringDown = false;
    wchar_t releasedChar = 0;
    hook = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_KEYDOWN && wParam == 'A') {
            // PM_NOREMOVE leaves the WM_CHAR in the queue, so it is still delivered afterwards and
            // appears in the order checked below.
            MSG next;
            if (PeekMessageW(&next, hwnd, 0, 0, PM_NOREMOVE) && next.message == WM_CHAR)
                peekedChar = next.wParam;
            // The high bit, 0x8000, means the key is down. Both the combined Shift key and the
            // left one must read as down, although the message itself names only VK_SHIFT.
            shiftDuringDown = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
            leftShiftDuringDown = (GetKeyState(VK_LSHIFT) & 0x8000) != 0;
        }
        if (message == WM_KEYUP && wParam == 'A') {
            // Translates the key again from the current keyboard state. Tap releases Shift after
            // A, so Shift is still down in this state and the result is a capital.
            BYTE state[256];
            GetKeyboardState(state);
            wchar_t buffer[4]{};
            if (ToUnicodeEx(static_cast<UINT>(wParam), (lParam >> 16) & 0xFF, state, buffer, 4, 0, NULL) > 0)
                releasedChar = buffer[0];
        }
        return false;
    };
    auto messages = Tap({SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_A, 0);
    // Only the message and its key or character are compared; lParam is left to the other tests.
    std::vector<std::pair<UINT, WPARAM>> order;
    for (const Received& r : messages)
        order.emplace_back(r.message, r.wParam);
    EXPECT_THAT(order,
                ElementsAre(std::pair<UINT, WPARAM>(WM_KEYDOWN, VK_SHIFT), std::pair<UINT, WPARAM>(WM_KEYDOWN, 'A'),
                            std::pair<UINT, WPARAM>(WM_CHAR, 'A'), std::pair<UINT, WPARAM>(WM_KEYUP, 'A'),
                            std::pair<UINT, WPARAM>(WM_KEYUP, VK_SHIFT)));
    EXPECT_EQ(peekedChar, static_cast<WPARAM>('A'));
    EXPECT_TRUE(shiftDuringDown);
    EXPECT_TRUE(leftShiftDuringDown);
    EXPECT_EQ(releasedChar, L'A');
    EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000) << "released at the end";
}

// A key-down alone already yields a WM_CHAR, as the taps above show. When a text event follows the
// key, the two must still give one character, and that message must expose the text event as the
// current SDL event.
TEST_F(InputTest, TypedTextGivesOneCharacterMessageCarryingTheTextEvent)
{
    std::string textSeen;
    hook = [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_CHAR) {
            const SDL_Event* event = Win32_GetCurrentSDLEvent();
            if (event && event->type == SDL_TEXTINPUT)
                textSeen = event->text.text;
        }
        return false;
    };
    Inject(KeyEvent(window, SDL_SCANCODE_Q, true));
    Inject(TextEvent(window, "q"));
    Inject(KeyEvent(window, SDL_SCANCODE_Q, false));
    Pump();
    auto chars = ReceivedOf({WM_CHAR});
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('q'));
    EXPECT_EQ(textSeen, "q");
}

// Presses a key, repeats it and releases it, then reads the two top bits of each lParam.
TEST_F(InputTest, RepeatAndReleaseSetThePreviousStateAndTransitionBits)
{
    Inject(KeyEvent(window, SDL_SCANCODE_W, true));
    Inject(KeyEvent(window, SDL_SCANCODE_W, true, 0, 1));
    Inject(KeyEvent(window, SDL_SCANCODE_W, false));
    Pump();
    auto keys = ReceivedOf({WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 3u);
    // Brings bit 30 (was down before) to value 1 and bit 31 (going up) to value 2, so a release
    // gives 1 + 2 = 3. The cast keeps the low 32 bits, which makes the shift unsigned.
    auto bits = [](LPARAM lParam) { return (static_cast<DWORD>(lParam) >> 30) & 3; };
    EXPECT_EQ(bits(keys[0].lParam), 0u); // first press
    EXPECT_EQ(bits(keys[1].lParam), 1u); // auto-repeat: was down
    EXPECT_EQ(bits(keys[2].lParam), 3u); // release: was down, going up
}

TEST_F(InputTest, MouseMessagesCarryClientPositionAndButtonFlags)
{
    // Shift stays down through all the mouse events, so MK_SHIFT is expected in every one of them.
    Inject(KeyEvent(window, SDL_SCANCODE_LSHIFT, true));
    Inject(ButtonEvent(window, SDL_BUTTON_LEFT, true, 10, 10));
    Inject(MotionEvent(window, 15, 8));
    Inject(ButtonEvent(window, SDL_BUTTON_LEFT, false, 15, 8));
    Inject(ButtonEvent(window, SDL_BUTTON_RIGHT, true, 15, 8));
    Inject(ButtonEvent(window, SDL_BUTTON_RIGHT, false, 15, 8));
    Inject(ButtonEvent(window, SDL_BUTTON_MIDDLE, true, 15, 8));
    Inject(ButtonEvent(window, SDL_BUTTON_MIDDLE, false, 15, 8));
    Inject(KeyEvent(window, SDL_SCANCODE_LSHIFT, false));
    Pump();
    auto mouse = ReceivedOf(
        {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP});
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Received& r : mouse)
        got.emplace_back(r.message, r.wParam);
    using P = std::pair<UINT, WPARAM>;
    // A button's flag is set in its own down message and in moves while it is held, but already
    // gone in its up message.
    EXPECT_THAT(got, ElementsAre(P(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT), P(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT),
                                 P(WM_LBUTTONUP, MK_SHIFT), P(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT),
                                 P(WM_RBUTTONUP, MK_SHIFT), P(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT),
                                 P(WM_MBUTTONUP, MK_SHIFT)));
    ASSERT_EQ(mouse.size(), 7u);
    // Index 1 is the move, the one event that changes the position from 10, 10 to 15, 8.
    EXPECT_EQ(GET_X_LPARAM(mouse[1].lParam), 15);
    EXPECT_EQ(GET_Y_LPARAM(mouse[1].lParam), 8);
}

// Wheel messages carry screen coordinates, unlike the other mouse messages, so the window's
// position has to be added to the event's client position.
TEST_F(InputTest, WheelGivesNotchesOf120AtTheCursorInScreenCoordinates)
{
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(Win32_GetSDLWindow(window), &windowX, &windowY);
    Inject(WheelEvent(window, -1.0f, 30, 40)); // one notch towards the user
    Inject(WheelEvent(window, 2.0f, 31, 41));
    Pump();
    auto wheels = ReceivedOf({WM_MOUSEWHEEL});
    ASSERT_EQ(wheels.size(), 2u);
    // One notch is 120, so -1.0 gives -120 and 2.0 gives 240; the sign is kept.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), 2 * WHEEL_DELTA);
    // No key or button is held, so the flags in the low word are 0.
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheels[0].wParam), 0);
    POINT point{GET_X_LPARAM(wheels[0].lParam), GET_Y_LPARAM(wheels[0].lParam)};
    EXPECT_EQ(point.x, windowX + 30);
    EXPECT_EQ(point.y, windowY + 40);
    // Converting back must return exactly the client position that was injected, 30, 40.
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 30);
    EXPECT_EQ(point.y, 40);
}

TEST_F(InputTest, CaptureIsRememberedUntilReleased)
{
    EXPECT_EQ(GetCapture(), 0);
    // SetCapture returns the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(window), 0);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), 0);
    SetCapture(window);
    // Destroyed while it still holds the capture, without a ReleaseCapture first.
    DestroyWindow(window);
    EXPECT_EQ(GetCapture(), 0) << "destroying the window ends its capture";
}

} // namespace
