// Keyboard translation for the Win32 stand-in: SDL scancodes to Windows
// virtual-key codes and set-1 scan codes, the US keyboard layout, and the
// 256-entry key-state arrays that GetKeyState/GetKeyboardState report.
#pragma once

#include <windows.h>

#include <SDL2/SDL.h>

#include <array>

namespace win32 {

struct KeyCode {
    BYTE virtualKey = 0;   // generic code as Windows reports it in wParam (VK_SHIFT, not VK_LSHIFT)
    BYTE specificKey = 0;  // left/right code for modifiers, else the same as virtualKey
    BYTE scanCode = 0;     // PC set-1 scan code
    bool extended = false; // the E0-prefixed keys
};

// The Windows key for an SDL key, as the US layout maps it. Keypad keys follow
// the Num Lock state the way Windows does (Num Lock off: navigation keys).
// virtualKey is 0 for keys Windows has no code for.
KeyCode TranslateKey(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock);

// The character the US layout produces for a key under a keyboard state
// (0x80 = down, bit 0 of VK_CAPITAL = Caps Lock on), or 0 for none. Ctrl with a
// letter gives the control character; Ctrl+Alt gives nothing.
wchar_t UsLayoutCharacter(UINT virtualKey, const BYTE* keyState);

// One 256-entry key-state array in the Windows layout.
class KeyStateArray {
public:
    bool IsDown(int virtualKey) const { return (keys_[virtualKey & 0xFF] & 0x80) != 0; }
    void SetKey(const KeyCode& key, bool down);
    void SetButton(BYTE virtualKey, bool down);
    // Caps Lock and Num Lock toggles as SDL reports them with each key event.
    void SetLockToggles(Uint16 modifiers);
    const BYTE* data() const { return keys_.data(); }

private:
    void Press(BYTE virtualKey, bool down);
    std::array<BYTE, 256> keys_{};
};

} // namespace win32
