// Dear ImGui's Win32 platform backend, as the engine calls it. On Linux the platform layer
// implements these over the SDL window and SDL events behind the Win32 stand-in's window
// handles and messages.
//
// As with the Windows header, the window-procedure handler is not declared here: code that
// forwards messages declares
//   extern LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM);
// It answers 0 for every message the engine offers it, so no message is ever consumed.
#pragma once

#include <imgui.h>
#include <windows.h>

// False when the backend cannot start for this window.
bool ImGui_ImplWin32_Init(HWND hwnd);
// Releases what Init took (on Windows also its gamepad library).
void ImGui_ImplWin32_Shutdown();
// Display size, frame time, mouse position and buttons, cursor shape.
void ImGui_ImplWin32_NewFrame();
