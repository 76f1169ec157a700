/*
 * Maps SDL keyboard input to Windows virtual keys and keeps a Windows-style key state.
 * TranslateKey turns an SDL key into a KeyCode through one table, and KeyStateArray::SetKey
 * records that key as pressed or released. UsLayoutCharacter goes from a virtual key to a
 * character, reading modifiers from an array with the same layout: bit 0x80 of a byte means the
 * key is down, and bit 0x01 is its toggle.
 */
#include "platform/win32/Keyboard.h"

namespace win32 {

namespace {

// One physical key. The table is searched by scancode alone, so a scancode should have a single
// row; the first match wins.
struct ScancodeEntry {
    SDL_Scancode scancode;
    BYTE virtualKey;
    // Differs from virtualKey only for Shift, Control and Alt, where it names the left or right
    // key. SetKey uses that difference to recognize modifiers.
    BYTE specificKey;
    BYTE scanCode;
    // Tells apart keys that share a scan code: Return and keypad Enter are both 0x1C, and only the
    // latter is extended.
    bool extended;
};

// The US keyboard: SDL scancode → virtual key, left/right key, set-1 scan code.
constexpr ScancodeEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_1, '1', '1', 0x02, false},
    {SDL_SCANCODE_2, '2', '2', 0x03, false},
    {SDL_SCANCODE_3, '3', '3', 0x04, false},
    {SDL_SCANCODE_4, '4', '4', 0x05, false},
    {SDL_SCANCODE_5, '5', '5', 0x06, false},
    {SDL_SCANCODE_6, '6', '6', 0x07, false},
    {SDL_SCANCODE_7, '7', '7', 0x08, false},
    {SDL_SCANCODE_8, '8', '8', 0x09, false},
    {SDL_SCANCODE_9, '9', '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', '0', 0x0B, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 'Q', 'Q', 0x10, false},
    {SDL_SCANCODE_W, 'W', 'W', 0x11, false},
    {SDL_SCANCODE_E, 'E', 'E', 0x12, false},
    {SDL_SCANCODE_R, 'R', 'R', 0x13, false},
    {SDL_SCANCODE_T, 'T', 'T', 0x14, false},
    {SDL_SCANCODE_Y, 'Y', 'Y', 0x15, false},
    {SDL_SCANCODE_U, 'U', 'U', 0x16, false},
    {SDL_SCANCODE_I, 'I', 'I', 0x17, false},
    {SDL_SCANCODE_O, 'O', 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 'P', 0x19, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_A, 'A', 'A', 0x1E, false},
    {SDL_SCANCODE_S, 'S', 'S', 0x1F, false},
    {SDL_SCANCODE_D, 'D', 'D', 0x20, false},
    {SDL_SCANCODE_F, 'F', 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 'H', 0x23, false},
    {SDL_SCANCODE_J, 'J', 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 'L', 0x26, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_Z, 'Z', 'Z', 0x2C, false},
    {SDL_SCANCODE_X, 'X', 'X', 0x2D, false},
    {SDL_SCANCODE_C, 'C', 'C', 0x2E, false},
    {SDL_SCANCODE_V, 'V', 'V', 0x2F, false},
    {SDL_SCANCODE_B, 'B', 'B', 0x30, false},
    {SDL_SCANCODE_N, 'N', 'N', 0x31, false},
    {SDL_SCANCODE_M, 'M', 'M', 0x32, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, VK_F1, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, VK_F3, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, VK_F5, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, VK_F7, 0x41, false},
    {SDL_SCANCODE_F8, VK_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, VK_F9, 0x43, false},
    {SDL_SCANCODE_F10, VK_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_NUMPAD7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_NUMPAD8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_NUMPAD9, 0x49, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_NUMPAD4, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_NUMPAD6, 0x4D, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_NUMPAD1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_NUMPAD2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NUMPAD3, 0x51, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_F11, VK_F11, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, VK_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_HOME, VK_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_UP, VK_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_END, VK_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_INSERT, VK_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, VK_RWIN, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_F13, VK_F13, VK_F13, 0x64, false},
    {SDL_SCANCODE_F14, VK_F14, VK_F14, 0x65, false},
    {SDL_SCANCODE_F15, VK_F15, VK_F15, 0x66, false},
    {SDL_SCANCODE_F16, VK_F16, VK_F16, 0x67, false},
    {SDL_SCANCODE_F17, VK_F17, VK_F17, 0x68, false},
    {SDL_SCANCODE_F18, VK_F18, VK_F18, 0x69, false},
    {SDL_SCANCODE_F19, VK_F19, VK_F19, 0x6A, false},
    {SDL_SCANCODE_F20, VK_F20, VK_F20, 0x6B, false},
    {SDL_SCANCODE_F21, VK_F21, VK_F21, 0x6C, false},
    {SDL_SCANCODE_F22, VK_F22, VK_F22, 0x6D, false},
    {SDL_SCANCODE_F23, VK_F23, VK_F23, 0x6E, false},
    {SDL_SCANCODE_F24, VK_F24, VK_F24, 0x76, false},
};

// With Num Lock off the keypad digits and point act as the navigation keys.
BYTE KeypadNavigationKey(BYTE virtualKey)
{
    switch (virtualKey) {
    case VK_NUMPAD0:
        return VK_INSERT;
    case VK_NUMPAD1:
        return VK_END;
    case VK_NUMPAD2:
        return VK_DOWN;
    case VK_NUMPAD3:
        return VK_NEXT;
    case VK_NUMPAD4:
        return VK_LEFT;
    case VK_NUMPAD5:
        return VK_CLEAR;
    case VK_NUMPAD6:
        return VK_RIGHT;
    case VK_NUMPAD7:
        return VK_HOME;
    case VK_NUMPAD8:
        return VK_UP;
    case VK_NUMPAD9:
        return VK_PRIOR;
    case VK_DECIMAL:
        return VK_DELETE;
    // Other keys come back unchanged, and TranslateKey relies on this to tell whether a key has a
    // navigation meaning at all.
    default:
        return virtualKey;
    }
}

// The characters a key gives on the US layout. Letters and digits are not listed, because
// UsLayoutCharacter computes them before it searches this table.
struct CharacterPair {
    BYTE virtualKey;
    char plain;
    char shifted;
};

constexpr CharacterPair kPunctuation[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},     {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},        {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},        {VK_OEM_7, '\'', '"'},    {VK_OEM_102, '\\', '|'},
    {VK_SPACE, ' ', ' '},      {VK_MULTIPLY, '*', '*'},     {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},
    {VK_DECIMAL, '.', '.'},    {VK_DIVIDE, '/', '/'},       {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},
    {VK_TAB, '\t', '\t'},      {VK_ESCAPE, '\x1b', '\x1b'},
};

// Indexed by the digit itself, so it starts with the character above 0: Shift+2 reads index 2,
// which is '@'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Gives the character for a key held with Control, or 0 if there is none. Letters become their
// place in the alphabet whatever Shift is: C gives 67 - 65 + 1 = 3, and Z gives 26.
wchar_t ControlCharacter(UINT virtualKey, bool shift)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<wchar_t>(virtualKey - 'A' + 1);
    switch (virtualKey) {
    case VK_OEM_4:
        return 0x1B;
    case VK_OEM_5:
        return 0x1C;
    case VK_OEM_6:
        return 0x1D;
    // These two control characters belong to ^ and _, which need Shift on the US layout; without
    // it the key gives nothing.
    case '6':
        return shift ? 0x1E : 0;
    case VK_OEM_MINUS:
        return shift ? 0x1F : 0;
    // Control changes these keys: Enter gives a line feed instead of the carriage return in
    // kPunctuation, and Backspace gives 0x7F instead of '\b'.
    case VK_RETURN:
        return L'\n';
    case VK_BACK:
        return 0x7F;
    case VK_SPACE:
        return L' ';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

} // namespace

KeyCode TranslateKey(SDL_Scancode scancode, SDL_Keycode keycode, bool numLock)
{
    const ScancodeEntry* found = nullptr;
    // The first pass uses the scancode of the event, so the physical position decides. Only if
    // that has no row does the second pass use the scancode derived from keycode.
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        for (const ScancodeEntry& entry : kKeys) {
            if (entry.scancode == scancode) {
                found = &entry;
                break;
            }
        }
        // An event that names only the key (for example one made by a program)
        // is looked up through the scancode SDL assigns to that key.
        scancode = SDL_GetScancodeFromKey(keycode);
    }
    if (!found)
        return {};
    KeyCode key{found->virtualKey, found->specificKey, found->scanCode, found->extended};
    // Only the virtual key changes; the scan code and extended flag stay those of the keypad. With
    // Num Lock off, keypad 7 becomes VK_HOME with scan code 0x47 and not extended, while the real
    // Home key has the same code but is extended. Both key fields are set together so that SetKey
    // does not take the key for a modifier.
    if (!numLock && !found->extended && KeypadNavigationKey(key.virtualKey) != key.virtualKey)
        key.virtualKey = key.specificKey = KeypadNavigationKey(key.virtualKey);
    return key;
}

// Returns 0 when the key gives no character. keyState is indexed by virtual key, up to the left
// and right modifier codes, so it must be a full 256-byte array.
wchar_t UsLayoutCharacter(UINT virtualKey, const BYTE* keyState)
{
    auto down = [keyState](int vk) { return (keyState[vk] & 0x80) != 0; };
    // Checks the generic key and both sides, so an array in which only one of them is set works
    // too.
    const bool shift = down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
    const bool control = down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
    const bool alt = down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
    // Caps Lock counts by its toggle bit, not by whether the key is being held.
    const bool capsLock = (keyState[VK_CAPITAL] & 1) != 0;

    if (control && alt)
        return 0; // the US layout has no AltGr characters
    // Control must be handled before the ranges below, or Control+C would give a plain letter. Alt
    // alone does not change the character.
    if (control)
        return ControlCharacter(virtualKey, shift);
    // Shift and Caps Lock cancel each other out. Virtual keys for letters equal the uppercase
    // ASCII codes, so the lowercase form needs the offset: 65 - 65 + 97 = 97 for A. Digits and
    // punctuation below ignore Caps Lock.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<wchar_t>((shift != capsLock) ? virtualKey : virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<wchar_t>(shift ? kShiftedDigits[virtualKey - '0'] : virtualKey);
    // Keypad codes overlap lowercase ASCII, as VK_NUMPAD1 is 0x61, the code of 'a'. They therefore
    // have to be converted and cannot be returned as they are.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<wchar_t>('0' + (virtualKey - VK_NUMPAD0));
    for (const CharacterPair& pair : kPunctuation) {
        if (pair.virtualKey == virtualKey)
            return static_cast<wchar_t>(shift ? pair.shifted : pair.plain);
    }
    return 0;
}

void KeyStateArray::Press(BYTE virtualKey, bool down)
{
    BYTE& key = keys_[virtualKey];
    // The low bit toggles on every press, as Windows keeps it.
    if (down && !(key & 0x80))
        key ^= 0x01;
    // The toggle test above needs the old down bit, so this comes last. Starting from 0x00, a
    // press gives 0x81, a release 0x01, the next press 0x80 and its release 0x00. A repeated press
    // while the key is down changes nothing.
    key = static_cast<BYTE>(down ? (key | 0x80) : (key & ~0x80));
}

void KeyStateArray::SetKey(const KeyCode& key, bool down)
{
    // A virtual key of 0 stands for no key; recording it would change the state of entry 0.
    if (key.virtualKey == 0)
        return;
    // The specific key has to be updated first, because the generic state below is computed from
    // the left and right entries.
    Press(key.specificKey, down);
    if (key.specificKey != key.virtualKey) {
        // The generic modifier is down while either of its two keys is.
        BYTE left = 0, right = 0;
        switch (key.virtualKey) {
        case VK_SHIFT:
            left = VK_LSHIFT, right = VK_RSHIFT;
            break;
        case VK_CONTROL:
            left = VK_LCONTROL, right = VK_RCONTROL;
            break;
        case VK_MENU:
            left = VK_LMENU, right = VK_RMENU;
            break;
        default:
            break;
        }
        // If both Shift keys are down and the left one is released, the right one keeps VK_SHIFT
        // down. Pressing the second one does not flip the generic toggle either, since Press sees
        // the key already down.
        const bool anyDown = left && ((keys_[left] | keys_[right]) & 0x80);
        Press(key.virtualKey, anyDown);
    }
}

void KeyStateArray::SetButton(BYTE virtualKey, bool down)
{
    // Unlike SetKey, this touches a single entry, with no left and right pair to combine. The
    // toggle bit still flips on each new press.
    Press(virtualKey, down);
}

void KeyStateArray::SetLockToggles(Uint16 modifiers)
{
    // Replaces only the toggle bit and keeps the down bit. The lock state from SDL overrides what
    // Press has counted, which corrects a lock that was changed while no key events arrived.
    // Scroll Lock is not set here, so its toggle comes from Press alone.
    auto setToggle = [this](BYTE vk, bool on) { keys_[vk] = static_cast<BYTE>((keys_[vk] & ~0x01) | (on ? 1 : 0)); };
    setToggle(VK_CAPITAL, (modifiers & KMOD_CAPS) != 0);
    setToggle(VK_NUMLOCK, (modifiers & KMOD_NUM) != 0);
}

} // namespace win32
