// Linux-only hooks into the Win32 stand-in for the other platform layers (the
// DXGI swap chain, the Dear ImGui SDL2 backend) and for tests. Not part of
// <windows.h>: engine code above platform/ never includes this header.
#pragma once

#include <windows.h>

#include <SDL2/SDL.h>

// The SDL window behind a window handle, or null for an unknown handle. Stays
// valid after DestroyWindow for as long as the handle is retained (see below).
SDL_Window* Win32_GetSDLWindow(HWND window);

// The window handle of an SDL window, or 0.
HWND Win32_GetWindowFromSDL(SDL_Window* window);

// Keeps the SDL window of a handle alive: DestroyWindow then only hides the window
// and takes the handle out of the Win32 view (IsWindow answers FALSE, no more
// messages); the SDL window is destroyed at the last release. Retain returns false
// for an unknown or already destroyed handle (and then must not be released).
bool Win32_RetainWindow(HWND window);
void Win32_ReleaseWindow(HWND window);

// The SDL event behind the message now being dispatched by DispatchMessageW
// (for WM_CHAR: the SDL_TEXTINPUT event that came with the key, if any), or null
// for messages that have none (posted, synthesised or sent messages).
const SDL_Event* Win32_GetCurrentSDLEvent();

// Sets what GetDpiForWindow answers for the window (96 by default: desktop scaling is
// not known to the stand-in). For tests of DPI-dependent code.
void Win32_SetWindowDpi(HWND window, UINT dpi);

// Queues an SDL event as if it had come from the system; it is translated into
// window messages by the next PeekMessageW. Events for window id 0 go to the
// window with the keyboard focus (SetFocus), else the foreground window.
// SDL_PushEvent works as well.
void Win32_InjectSDLEvent(const SDL_Event& event);
