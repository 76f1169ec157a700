#pragma once

#include "app/ApplicationOptions.h"

#include <windows.h>

#include <string>

// Describes the main window: built by the entry point, handed through the engine's
// initialisation to the window surface.
struct WindowSurfaceConfig {
    HINSTANCE instance = nullptr;
    std::string title;
    std::wstring titleWide;
    std::string className;
    std::wstring classNameWide;
    int32_t width = 0;
    int32_t height = 0;
    bool windowed = true;
    ApplicationOptions options;
};

// The main window's description for the given options: the title "Kelvane", the class
// "MyTestWindowsClass", the options' client size and a copy of the options.
WindowSurfaceConfig MakeMainWindowConfig(HINSTANCE instance, const ApplicationOptions& options);

// UTF-8 text as wide text.
std::wstring WidenText(const std::string& text);
