// Message boxes: always written to stderr, and shown as an SDL dialog when a
// display is there to show it and nobody asked for unattended runs.
#include <windows.h>

#include "platform/win32/TextConversion.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// A dialog blocks until someone answers it, so automated and headless runs only
// get the text on stderr.
bool DialogWanted()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0)
        return false;
    if (EnvironmentSet("WIN32_NO_MESSAGE_BOX") || EnvironmentSet("CI"))
        return false;
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

Uint32 DialogFlags(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

extern "C" {

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    const std::string title = caption ? caption : "Error";
    const std::string message = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    if (DialogWanted())
        SDL_ShowSimpleMessageBox(DialogFlags(type), title.c_str(), message.c_str(), nullptr);
    return IDOK;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const std::string narrowText = win32::WideToUtf8(text ? text : L"");
    const std::string narrowCaption = win32::WideToUtf8(caption ? caption : L"Error");
    return MessageBoxA(owner, narrowText.c_str(), narrowCaption.c_str(), type);
}

} // extern "C"
