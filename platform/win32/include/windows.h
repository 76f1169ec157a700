// The subset of the Win32 user/kernel API that the engine calls, implemented over
// SDL2 by platform_win32. The basic types (HWND as int, BOOL, LONG, wchar_t
// strings, RECT, POINT, HRESULT) come from the same stub header that d3d12.h uses,
// so both agree in every translation unit.
#pragma once

#include <wsl/winadapter.h>

#include <stdint.h>

// ---------------------------------------------------------------------------
// Types missing from the stub header
// ---------------------------------------------------------------------------
typedef int16_t SHORT;
// 16 bits wide, so an atom fits the low word that MAKEINTATOM puts into a string pointer.
typedef uint16_t ATOM;
// As wide as a pointer, so the word and byte macros below can take a handle or a 64-bit parameter
// and cut it down explicitly.
typedef ULONG_PTR DWORD_PTR;
// Both message parameters are pointer-sized, so a message can carry the address of a structure as
// well as packed numbers.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;
typedef LARGE_INTEGER* LPLARGE_INTEGER;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

DECLARE_HANDLE(HINSTANCE);
// The same type as HINSTANCE, so either can be passed where the other is expected.
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HICON);
// Also one type with HICON; the compiler will not notice an icon passed as a cursor.
typedef HICON HCURSOR;
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(DPI_AWARENESS_CONTEXT);

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef WINUSERAPI
// Gives a function that is redeclared elsewhere the same C linkage as the extern "C" block below,
// so both declarations name one symbol.
#define WINUSERAPI EXTERN_C
#endif

// CALLBACK expands to nothing unless already defined, so a window procedure is then an ordinary
// function.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // Keep this field when copying or rebuilding a MSG between PeekMessageW and DispatchMessageW,
    // otherwise the SDL event behind the message is lost.
    DWORD lPrivate; // sequence number of the message, used to find its SDL event
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

// Height comes before width and y before x, the reverse of CreateWindowExW's parameters, so fill
// it by field name and not by position.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, so a style with WS_POPUP (the top bit) reads as negative; test bits instead of
    // comparing sizes.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// File times count 100-nanosecond intervals since 1 January 1601 (UTC).
typedef struct _FILETIME {
    // The low half comes first. Join the halves as (high << 32) | low, and compare two times by
    // the high half first.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// Filled by GetFileAttributesExW, which leaves it untouched when it fails.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // Here the high half comes first, unlike FILETIME. High 1 and low 0x40000000 mean 5368709120
    // bytes.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// GetFileAttributesExW accepts GetFileExInfoStandard alone; the other value fails with
// ERROR_INVALID_PARAMETER.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// ---------------------------------------------------------------------------
// Macros
// ---------------------------------------------------------------------------
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The result is unsigned: a packed coordinate of -1 comes out as 65535, so cast it to short where
// negative values can occur.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The low byte is the first argument: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The low word is the first argument: (1280, 720) packs to 0x02D00500. The high word is widened to
// DWORD before the shift, so a set top bit does not overflow a signed int.
#define MAKELONG(a, b)                                                                                                 \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension: on a 64-bit build a high word of 0xFF88 gives
// 0x00000000FF880000, with the upper half zero. The two macros below do the same.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast to short restores the sign: 0xFF88 in the high word becomes -120, one WHEEL_DELTA
// backwards.
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))
// Yields XBUTTON1 or XBUTTON2, which are not the MK_XBUTTON bits found in the low word.
#define GET_XBUTTON_WPARAM(wParam) (HIWORD(wParam))
// True for every value below 65536, null included. Test it before reading such an argument as a
// string.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Puts a 16-bit number where a string pointer is expected; the result must not be dereferenced.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

// The length counts bytes, not elements, here and in CopyMemory.
#define ZeroMemory(destination, length) memset((destination), 0, (length))
// This is memcpy, so source and destination must not overlap.
#define CopyMemory(destination, source, length) memcpy((destination), (source), (length))
// Zero and negative values, which are HRESULTs already, pass through unchanged. 112 becomes
// 0x80070070: the code in the low 16 bits, facility 7 and the failure bit. The argument is
// evaluated twice, so pass one without side effects.
#define HRESULT_FROM_WIN32(error)                                                                                      \
    ((HRESULT)(error) <= 0 ? (HRESULT)(error) : (HRESULT)(((error)&0x0000FFFF) | (7 << 16) | 0x80000000))

// What CreateFileW returns on failure. CreateSemaphoreW returns null instead, so the two need
// different checks.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// The smallest int, -2147483648, which no real coordinate would use.
#define CW_USEDEFAULT ((int)0x80000000)
#define WHEEL_DELTA 120
// The DPI of 100% scaling: 144 / 96 is a scale of 1.5. GetDpiForWindow answers this value by
// default.
#define USER_DEFAULT_SCREEN_DPI 96

// ---------------------------------------------------------------------------
// Window messages
// ---------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
// A range bound for message filters with the same value as WM_KEYDOWN, so a switch cannot have a
// case for both. WM_KEYLAST, WM_MOUSEFIRST and WM_MOUSELAST double up in the same way.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
// The four SYS messages lie 4 above their plain counterparts: 0x0100 to 0x0104, up to 0x0103 to
// 0x0107.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_UNICHAR 0x0109
#define WM_KEYLAST 0x0109
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
// Each button has down, up and double-click in a row. The wheel at 0x020A sits between the middle
// and the X buttons, so the button series has a gap there.
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_DPICHANGED 0x02E0
// Program-defined messages belong from here upwards, clear of the system numbers above.
#define WM_USER 0x0400
#define WM_APP 0x8000

// Joystick notifications (never generated here; the engine only forwards them).
#ifndef MM_JOY1MOVE
#define MM_JOY1MOVE 0x3A0
// The guard tests MM_JOY1MOVE alone, so a header that defines that one must define the other seven
// as well.
#define MM_JOY2MOVE 0x3A1
#define MM_JOY1ZMOVE 0x3A2
#define MM_JOY2ZMOVE 0x3A3
#define MM_JOY1BUTTONDOWN 0x3B5
#define MM_JOY2BUTTONDOWN 0x3B6
#define MM_JOY1BUTTONUP 0x3B7
#define MM_JOY2BUTTONUP 0x3B8
#endif

// WM_SIZE kinds
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

// Mouse-message key flags (wParam)
#define MK_LBUTTON 0x0001
// Single bits that can be combined, and not the VK_ codes: the middle button is 0x0010 here but
// VK_MBUTTON is 0x04.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
// Button numbers for the high word of wParam: the second X button is 2 here but 0x0040 among the
// key flags.
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002

// Key-message flags (high word of lParam)
#define KF_EXTENDED 0x0100
// Apply these to HIWORD(lParam), not to lParam itself: KF_REPEAT, 0x4000, is bit 30 of the whole
// value.
#define KF_DLGMODE 0x0800
#define KF_MENUMODE 0x1000
#define KF_ALTDOWN 0x2000
#define KF_REPEAT 0x4000
#define KF_UP 0x8000

#define MA_ACTIVATE 1

// ---------------------------------------------------------------------------
// Virtual-key codes
// ---------------------------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
// 0x03 is VK_CANCEL, so the mouse buttons are not consecutive and cannot be computed as VK_LBUTTON
// plus an index.
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
// The generic modifier codes are what key messages carry in wParam; the left and right codes from
// VK_LSHIFT on tell the sides apart.
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
// In a key-state array bit 0 of this entry is the Caps Lock toggle, while 0x80 means the key is
// held down.
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// Page Up, with Page Down as VK_NEXT below. The keypad produces these navigation codes too while
// Num Lock is off.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their ASCII codes.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
// The digits are consecutive, so VK_NUMPAD0 + 7 is VK_NUMPAD7.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Consecutive up to F24: key n is VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
// The characters noted from here on are those of the US layout, unshifted and shifted.
#define VK_OEM_1 0xBA      // ;:
#define VK_OEM_PLUS 0xBB   // =+
#define VK_OEM_COMMA 0xBC  // ,<
#define VK_OEM_MINUS 0xBD  // -_
#define VK_OEM_PERIOD 0xBE // .>
#define VK_OEM_2 0xBF      // /?
#define VK_OEM_3 0xC0      // `~
#define VK_OEM_4 0xDB      // [{
#define VK_OEM_5 0xDC      // \|
#define VK_OEM_6 0xDD      // ]}
#define VK_OEM_7 0xDE      // '"
#define VK_OEM_102 0xE2

// ---------------------------------------------------------------------------
// Window classes, styles, show commands, metrics
// ---------------------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040

// Zero, so it cannot be tested with a bitwise and; a window is overlapped when neither WS_POPUP
// nor WS_CHILD is set.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER and WS_DLGFRAME together. Compare (style & WS_CAPTION) with WS_CAPTION, as a
// border alone also gives a nonzero result.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Comes to 0x00CF0000.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// For the exStyle argument only: in the ordinary style the same bit is WS_THICKFRAME.
#define WS_EX_APPWINDOW 0x00040000L

// Plain values, not flags. Some have two names, such as SW_SHOWMAXIMIZED and SW_MAXIMIZE, which
// cannot both be cases of one switch.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

#define COLOR_WINDOW 5

// Zero: it merely states that PM_REMOVE is absent.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// The same number as IDI_APPLICATION; only the choice of LoadCursorW or LoadIconW tells them
// apart.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
// The icon is a value in bits 4 to 7, not a set of flags: 0x30 contains the bits of both 0x10 and
// 0x20. Mask with 0xF0 and compare, as the message box code does.
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
// MessageBoxA and MessageBoxW return this for every type, whether or not a dialog was shown.
#define IDOK 1
#define IDCANCEL 2

// Small negative numbers cast to a handle; they name a mode and point to nothing.
#define DPI_AWARENESS_CONTEXT_UNAWARE ((DPI_AWARENESS_CONTEXT)-1)
#define DPI_AWARENESS_CONTEXT_SYSTEM_AWARE ((DPI_AWARENESS_CONTEXT)-2)
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE ((DPI_AWARENESS_CONTEXT)-3)
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ((DPI_AWARENESS_CONTEXT)-4)
#define DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED ((DPI_AWARENESS_CONTEXT)-5)

// ---------------------------------------------------------------------------
// Kernel objects, waits, errors, code pages, COM
// ---------------------------------------------------------------------------
#define INFINITE 0xFFFFFFFF
// Selects the wait without a time limit. WAIT_FAILED has the same bits, but that is a result and
// this is an argument.
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define EVENT_ALL_ACCESS 0x1F0003
// Without this flag CreateEventExW makes an auto-reset event, and without the next one the event
// starts unsignalled.
#define CREATE_EVENT_MANUAL_RESET 0x00000001
#define CREATE_EVENT_INITIAL_SET 0x00000002

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
// Set by ReleaseSemaphore when the count would pass the maximum, or when the amount to add is not
// positive.
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L

// Files
#define GENERIC_READ 0x80000000L
// CreateFileW wants exactly this value; combined with GENERIC_READ it fails with
// ERROR_INVALID_PARAMETER.
#define GENERIC_WRITE 0x40000000L
// CreateFileW ignores the share mode, so these do not lock out other users of the file.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// Numbers, not flags: OPEN_EXISTING, 3, is not a mix of the other two, and CreateFileW refuses it.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define ERROR_ACCESS_DENIED 5L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_DISK_FULL 112L
// From MoveFileExW when the target exists and may not be replaced. CreateFileW with CREATE_NEW
// reports ERROR_FILE_EXISTS instead.
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L

#define CP_ACP 0
#define CP_UTF8 65001
#define WC_ERR_INVALID_CHARS 0x00000080

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

// ---------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------
#ifdef __cplusplus
extern "C" {
#endif

// Window classes and windows
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// If the window is retained through Win32_RetainWindow, this hides it, and the SDL window goes at
// the last release.
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
BOOL WINAPI IsWindowVisible(HWND window);
BOOL WINAPI IsIconic(HWND window);
BOOL WINAPI IsChild(HWND parent, HWND window);
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI SetForegroundWindow(HWND window);
HWND WINAPI GetForegroundWindow(void);
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus(void);
HWND WINAPI GetActiveWindow(void);
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
int WINAPI GetSystemMetrics(int index);
UINT WINAPI GetDpiForWindow(HWND window);
DPI_AWARENESS_CONTEXT WINAPI SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
// The owner is ignored. A null caption becomes "Error" and a null text is empty; a dialog that is
// shown blocks until it is answered.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Messages
BOOL WINAPI PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WINAPI TranslateMessage(const MSG* message);
// While this runs, Win32_GetCurrentSDLEvent gives the SDL event behind the message, so code
// needing that event must be called from the window procedure.
LRESULT WINAPI DispatchMessageW(const MSG* message);
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);

// Keyboard and mouse
SHORT WINAPI GetAsyncKeyState(int virtualKey);
SHORT WINAPI GetKeyState(int virtualKey);
// The buffer must hold 256 bytes, one for each virtual key.
BOOL WINAPI GetKeyboardState(PBYTE keyState);
int WINAPI ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferSize, UINT flags,
                       HKL layout);
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture(void);
HWND WINAPI GetCapture(void);
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI SetCursorPos(int x, int y);

// Module, process, diagnostics
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path);
DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
void WINAPI OutputDebugStringW(LPCWSTR text);
void WINAPI OutputDebugStringA(LPCSTR text);
// Meaningful right after a failure; the file and handle functions do not reset it when they
// succeed.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
void WINAPI Sleep(DWORD milliseconds);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Code pages: CP_UTF8 (and CP_ACP, treated as UTF-8) to and from UTF-32 wide text.
// Text that is not Unicode becomes U+FFFD, except that WideCharToMultiByte with
// WC_ERR_INVALID_CHARS fails with ERROR_NO_UNICODE_TRANSLATION instead.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int length,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Events and semaphores. Thread-safe; waits block on a condition variable.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// Turns the two flags into CreateEventW's arguments. The access and the name are ignored, so two
// events created with one name are separate objects.
HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access);
// Signals do not add up: setting an event twice before anyone waits still lets just one waiter
// through an auto-reset event.
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
// Returns null unless 0 <= initialCount <= maximumCount and maximumCount is above 0.
HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
// All or nothing: with a count of 3 and a maximum of 4, releasing 2 fails and the count stays 3.
// previousCount, if given, is written even then.
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
// A successful wait uses up an auto-reset signal or one semaphore count. A timeout of 0 only
// checks the state and returns at once.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WINAPI WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable);
// Serves events, semaphores and files: it tries the object table first, then the file table, and
// fails if neither knows the handle.
BOOL WINAPI CloseHandle(HANDLE object);

// Files. Names are UTF-32 wide text (UTF-8 on disk). CreateFileW opens a file for writing
// (GENERIC_WRITE with CREATE_NEW or CREATE_ALWAYS); its handle is closed with CloseHandle. MoveFileExW with
// MOVEFILE_REPLACE_EXISTING replaces the target in one step.
BOOL WINAPI GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
// Writes everything or fails, and leaves the count at 0 on failure even if some bytes were already
// written. The overlapped argument is ignored.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPVOID overlapped);
BOOL WINAPI FlushFileBuffers(HANDLE file);
// To replace a file durably, write a temporary one beside it, flush it with FlushFileBuffers,
// close it, then move it with both MOVEFILE flags.
BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL WINAPI DeleteFileW(LPCWSTR fileName);

// Threads. GetCurrentThread returns a pseudo handle that names the calling
// thread; SetThreadDescription shortens names to the 15 bytes Linux keeps.
HANDLE WINAPI GetCurrentThread(void);
DWORD WINAPI GetCurrentThreadId(void);
HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);

// COM
HRESULT WINAPI CoInitialize(LPVOID reserved);
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
void WINAPI CoUninitialize(void);

#ifdef __cplusplus
}
#endif

// Passes 0 as the extended style; call CreateWindowExW directly to set one.
#define CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance, param)                \
    CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param)

// The generic names, as a Unicode build of a Windows program sees them.
#define WNDCLASSEX WNDCLASSEXW
// These macros rename every later use of the word, class members included, so a method called
// LoadIcon must see this header in each file that declares or calls it.
#define CREATESTRUCT CREATESTRUCTW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define DefWindowProc DefWindowProcW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define SetWindowText SetWindowTextW
#define LoadIcon LoadIconW
#define LoadCursor LoadCursorW
#define MessageBox MessageBoxW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetCurrentDirectory GetCurrentDirectoryW
#define OutputDebugString OutputDebugStringW
#define GetFileAttributesEx GetFileAttributesExW
#define CreateFile CreateFileW
#define MoveFileEx MoveFileExW
#define DeleteFile DeleteFileW
#define CreateEvent CreateEventW
#define CreateEventEx CreateEventExW
#define CreateSemaphore CreateSemaphoreW
