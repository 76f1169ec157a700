// The Win32 backend entry points over Dear ImGui's SDL2 backend: the SDL window behind the
// window handle, and for each window message the SDL event it came from. The SDL2 backend
// polls the mouse position and buttons each frame, as the Win32 backend polls the cursor;
// wheel, keys and text arrive through the window-procedure handler, as on Windows.

#include "imgui_impl_win32.h"

#include <Win32Bridge.h>

#include "imgui_impl_sdl.h"

bool ImGui_ImplWin32_Init(HWND hwnd)
{
    SDL_Window* window = Win32_GetSDLWindow(hwnd);
    if (!window)
        return false;
    return ImGui_ImplSDL2_InitForVulkan(window);
}

void ImGui_ImplWin32_Shutdown()
{
    ImGui_ImplSDL2_Shutdown();
}

void ImGui_ImplWin32_NewFrame()
{
    ImGui_ImplSDL2_NewFrame();
}

LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM)
{
    // Messages can arrive before the GUI exists or after it is gone.
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !ImGui::GetIO().BackendPlatformUserData)
        return 0;
    // Posted and synthesised messages have no SDL event; the SDL2 backend needs none for them.
    if (const SDL_Event* event = Win32_GetCurrentSDLEvent())
        ImGui_ImplSDL2_ProcessEvent(event);
    // The Win32 backend answers 0 for every message the engine offers: menus never consume input.
    return 0;
}
