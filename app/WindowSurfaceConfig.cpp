/*
 * Builds the main window's description from the options, deriving the wide title and class name
 * from their UTF-8 forms.
 */
#include "app/WindowSurfaceConfig.h"

std::wstring WidenText(const std::string& text)
{
    // MultiByteToWideChar treats a source length of 0 as an error.
    if (text.empty())
        return {};
    // This call only measures. With an explicit byte count no terminator is counted, so the string
    // gets exactly the converted length.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

WindowSurfaceConfig MakeMainWindowConfig(HINSTANCE instance, const ApplicationOptions& options)
{
    WindowSurfaceConfig config;
    config.instance = instance;
    config.title = "Kelvane";
    config.titleWide = WidenText(config.title);
    config.className = "MyTestWindowsClass";
    config.classNameWide = WidenText(config.className);
    config.width = options.width;
    config.height = options.height;
    config.windowed = !options.fullScreen;
    config.options = options;
    return config;
}
