#pragma once

#include "app/WindowSurfaceConfig.h"
#include "events/InputStates.h"
#include "events/WindowSizeKind.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

// Argument of the size notifications.
struct ResizeInfo {
    int32_t width = 0;
    int32_t height = 0;
    WindowSizeKind kind = WindowSizeKind::Restored;
};

// The program's top-level window and the translator of its messages into events.
// Every notification is triggered synchronously on the process-wide event manager.
class WindowSurface {
public:
    WindowSurface() = default;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // Destroys the window and unregisters its class.
    virtual ~WindowSurface();
    virtual void OnDpiScaleChanged(float scale);
    virtual void OnClose(bool closing);
    // Keeps the client size; raises EvtData_Resize_Window only when the window
    // becomes minimised or maximised, or is restored from either.
    virtual void OnResize(const ResizeInfo& info);
    virtual void OnMinimize(const ResizeInfo& info);
    virtual void OnMaximize(const ResizeInfo& info);
    virtual void OnRestore(const ResizeInfo& info);
    virtual void OnKeyPressed(const KeyboardState& keyboard);
    virtual void OnKeyReleased(const KeyboardState& keyboard);
    // Fills in the movement since the previous motion message of this window.
    virtual void OnMouseMoved(MouseMotionState motion);
    virtual void OnMouseButtonPressed(const MouseButtonState& button);
    virtual void OnMouseButtonReleased(const MouseButtonState& button);
    virtual void OnMouseWheel(const MouseWheelState& wheel);
    // Registers the class (once), creates the hidden window centred on the screen.
    virtual bool Create(const WindowSurfaceConfig& config);
    virtual void RegisterEventTypes();
    virtual void OnOSMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Handles the next message of this window; false when there was none or it was WM_QUIT.
    virtual bool PumpMessage();

    HWND GetHandle() const { return handle; }
    HINSTANCE GetInstance() const { return instance; }
    const std::wstring& GetWindowClassName() const { return className; }
    const std::wstring& GetTitle() const { return title; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    float GetDpiScale() const { return dpiScale; }
    bool IsFullScreen() const { return fullScreen; }
    bool IsMinimized() const { return minimized; }
    bool IsMaximized() const { return maximized; }
    // True once PumpMessage has retrieved the quit message.
    bool QuitReceived() const { return quitReceived; }

private:
    HWND handle{};
    HINSTANCE instance{};
    std::wstring className;
    std::wstring title;
    int32_t width = 1;
    int32_t height = 1;
    int32_t lastMouseX = 0;
    int32_t lastMouseY = 0;
    float dpiScale = 1.0f;
    bool fullScreen = false;
    bool minimized = false;
    bool maximized = false;
    bool quitReceived = false;
};

// A new window surface entered into both window registries, or null when the
// window could not be created (the user has already been told).
std::shared_ptr<WindowSurface> CreateWindowSurface(const WindowSurfaceConfig& config);

// The window procedure of the main window class.
LRESULT CALLBACK WindowSurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Process-wide registries of the live window surfaces, by window handle and by title.
// The window procedure finds a message's surface through the handle registry; a window
// whose handle has left it gets only the default handling.
namespace WindowRegistry {
// Adds the surface under its handle and its title; an existing entry is kept.
void Add(const std::shared_ptr<WindowSurface>& surface);
// Removes a handle; true when it was present.
bool RemoveHandle(HWND window);
// The live surface of a handle, or null.
std::shared_ptr<WindowSurface> Find(HWND window);
std::shared_ptr<WindowSurface> FindByTitle(const std::wstring& title);
bool Contains(HWND window);
// Empties both registries.
void Clear();
} // namespace WindowRegistry
