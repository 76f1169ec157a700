/*
 * Creates the program's window and turns the Windows messages it receives into events.
 * CreateWindowSurface creates the window first and enters the surface in the registries
 * afterwards; from then on WindowSurfaceProc finds the surface by its handle. A message is first
 * announced as a raw OS event, then offered to the engine's views if it is input, and only then
 * decoded and passed to a surface method that triggers a typed event. The registries hold weak
 * references, so a surface lives only as long as its owners keep it.
 */
#include "app/WindowSurface.h"

#include "events/EventTypeRegistry.h"
#include "events/Events.h"
#include "events/IEventManager.h"
#include "logic/Engine.h"
#include "logic/IEngineView.h"

#include <windows.h>
#include <windowsx.h>

#include <mutex>
#include <unordered_map>

namespace {
// ---------------------------------------------------------------------------
// Registries

struct Registries {
    // Guards both maps. It is not recursive, so a registry function must not call another one
    // while holding it.
    std::mutex mutex;
    std::unordered_map<HWND, std::weak_ptr<WindowSurface>> byHandle;
    std::unordered_map<std::wstring, std::weak_ptr<WindowSurface>> byTitle;
};

Registries& GetRegistries()
{
    // Constructed on first use, which C++ makes thread-safe, so no start-up order has to be kept.
    static Registries registries;
    return registries;
}

// The class is registered by the first Create and unregistered by the destructor.
bool windowClassRegistered = false;

void Trigger(const IEventDataPtr& event)
{
    // Without an event manager the event is dropped, so messages may arrive while none exists.
    if (IEventManager* eventManager = IEventManager::Get())
        eventManager->TriggerEvent(event);
}

// ---------------------------------------------------------------------------
// Message decoding

bool IsViewInputMessage(UINT message)
{
    // The system key messages are not listed, so Alt combinations skip the views and go straight
    // to the key events. WM_CHAR and the joystick messages are listed but have no case in the
    // window procedure: if no view consumes them, they get the default handling.
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case MM_JOY1MOVE:
    case MM_JOY2MOVE:
    case MM_JOY1ZMOVE:
    case MM_JOY2ZMOVE:
    case MM_JOY1BUTTONDOWN:
    case MM_JOY2BUTTONDOWN:
    case MM_JOY1BUTTONUP:
    case MM_JOY2BUTTONUP:
        return true;
    default:
        return false;
    }
}

// Views see input first, the most recently added first; true when one consumed it.
bool OfferToViews(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::shared_ptr<Engine> engine = Engine::Get();
    // The local list holds shared pointers, so the views in it stay alive until the loop ends,
    // whatever a handler does.
    const std::vector<std::shared_ptr<IEngineView>> views = engine->GetViews();
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        if ((*view)->OnMsgProc(window, message, wParam, lParam) != 0)
            return true;
    }
    return false;
}

bool KeyIsDown(int virtualKey)
{
    // The top bit means the key is down at the moment of the call, not when the message was
    // queued; the mask drops the other bits.
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

KeyboardState KeyboardStateOf(WPARAM wParam, uint32_t character, uint32_t state)
{
    KeyboardState keyboard;
    keyboard.key = static_cast<uint32_t>(wParam);
    keyboard.character = character;
    keyboard.state = state;
    keyboard.shift = KeyIsDown(VK_SHIFT);
    keyboard.control = KeyIsDown(VK_CONTROL);
    keyboard.alt = KeyIsDown(VK_MENU);
    return keyboard;
}

// The character of a key-down is carried by the WM_CHAR that TranslateMessage queued for it.
uint32_t CharacterOfKeyDown(HWND window)
{
    MSG next{};
    // PM_NOREMOVE leaves the WM_CHAR queued, so it is still dispatched afterwards. If another
    // message is next, or none, the key counts as having no character and the result is 0.
    if (PeekMessageW(&next, window, 0, 0, PM_NOREMOVE) && next.message == WM_CHAR)
        return static_cast<uint32_t>(next.wParam);
    return 0;
}

// The character a released key produces under the current keyboard layout.
uint32_t CharacterOfKeyUp(WPARAM wParam, LPARAM lParam)
{
    BYTE keyState[256] = {};
    GetKeyboardState(keyState);
    WCHAR buffer[4] = {};
    // Bits 16 to 23 of lParam hold the scan code: 0xC01E0001 gives 0x1E.
    const UINT scanCode = static_cast<UINT>((lParam >> 16) & 0xFF);
    const int result = ToUnicodeEx(static_cast<UINT>(wParam), scanCode, keyState, buffer, 4, 0, nullptr);
    // A positive result is the number of characters written, of which the first is used; zero (no
    // translation) and negative (a dead key) both give 0.
    return result > 0 ? static_cast<uint32_t>(buffer[0]) : 0;
}

// A template because the motion, button and wheel states are separate types that share these five
// field names.
template <class MouseState>
void SetMouseFlags(MouseState& state, WPARAM flags)
{
    state.left = (flags & MK_LBUTTON) != 0;
    state.middle = (flags & MK_MBUTTON) != 0;
    state.right = (flags & MK_RBUTTON) != 0;
    state.control = (flags & MK_CONTROL) != 0;
    state.shift = (flags & MK_SHIFT) != 0;
}

MouseButtonState MouseButtonStateOf(uint32_t button, uint32_t state, WPARAM wParam, LPARAM lParam)
{
    MouseButtonState mouse;
    mouse.button = button;
    mouse.state = state;
    SetMouseFlags(mouse, wParam);
    // These macros keep the sign, which LOWORD and HIWORD would lose: while the mouse is captured,
    // a position left of the client area arrives as 0xFFFF and must become -1, not 65535.
    mouse.x = GET_X_LPARAM(lParam);
    mouse.y = GET_Y_LPARAM(lParam);
    return mouse;
}

// Numbers the buttons 1 for left, 2 for right and 3 for middle, the same for press and release; 0
// stands for any other message.
uint32_t ButtonOfMessage(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return 3;
    default:
        return 0;
    }
}

WindowSizeKind ResizeKindOf(WPARAM wParam)
{
    switch (wParam) {
    case SIZE_MINIMIZED:
        return WindowSizeKind::Minimized;
    case SIZE_MAXIMIZED:
        return WindowSizeKind::Maximized;
    // SIZE_RESTORED covers ordinary resizing too, so this value alone does not mean that the
    // window left another state; OnResize decides that from its flags.
    default:
        return WindowSizeKind::Restored;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Registries

namespace WindowRegistry {
void Add(const std::shared_ptr<WindowSurface>& surface)
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    // An existing live entry is kept; one whose surface is gone (a reused handle or
    // title) is replaced.
    const auto insert = [&surface](auto& registry, const auto& key) {
        // emplace leaves an existing entry untouched. If two live surfaces share a title,
        // FindByTitle keeps returning the first, while both can be found by handle.
        const auto [entry, inserted] = registry.emplace(key, surface);
        if (!inserted && entry->second.expired())
            entry->second = surface;
    };
    insert(registries.byHandle, surface->GetHandle());
    insert(registries.byTitle, surface->GetTitle());
}

bool RemoveHandle(HWND window)
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    // Only the handle entry goes. The title entry stays and yields null once the surface is gone.
    return registries.byHandle.erase(window) > 0;
}

std::shared_ptr<WindowSurface> Find(HWND window)
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    const auto entry = registries.byHandle.find(window);
    // lock gives null for an expired entry, so a caller sees no difference between a dead surface
    // and an unknown handle.
    return entry == registries.byHandle.end() ? nullptr : entry->second.lock();
}

std::shared_ptr<WindowSurface> FindByTitle(const std::wstring& title)
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    const auto entry = registries.byTitle.find(title);
    return entry == registries.byTitle.end() ? nullptr : entry->second.lock();
}

bool Contains(HWND window)
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    // Counts entries without checking that they are alive, so this can be true for a handle for
    // which Find returns null.
    return registries.byHandle.count(window) > 0;
}

void Clear()
{
    Registries& registries = GetRegistries();
    std::lock_guard lock(registries.mutex);
    registries.byHandle.clear();
    registries.byTitle.clear();
}
} // namespace WindowRegistry

std::shared_ptr<WindowSurface> CreateWindowSurface(const WindowSurfaceConfig& config)
{
    auto surface = std::make_shared<WindowSurface>();
    if (!surface->Create(config))
        return nullptr;
    // Needs the handle and title that Create sets. Messages sent while the window is being created
    // therefore find no surface.
    WindowRegistry::Add(surface);
    return surface;
}

// ---------------------------------------------------------------------------
// WindowSurface

WindowSurface::~WindowSurface()
{
    // The window must go before its class, which cannot be unregistered while a window uses it.
    // The weak references have already expired here, so the messages sent by DestroyWindow get the
    // default handling.
    if (handle)
        DestroyWindow(handle);
    handle = HWND{};
    // This fails while another window of the class exists; the flag then stays set and the next
    // Create does not register the class again.
    if (UnregisterClassW(className.c_str(), instance))
        windowClassRegistered = false;
    instance = HINSTANCE{};
}

void WindowSurface::OnDpiScaleChanged(float scale)
{
    Trigger(std::make_shared<EvtData_DPI_Scale>(scale));
}

void WindowSurface::OnClose(bool closing)
{
    Trigger(std::make_shared<EvtData_Window_Close>(handle, closing ? 1 : 0));
}

void WindowSurface::OnResize(const ResizeInfo& info)
{
    // The size is kept for each notification, even when no event follows.
    width = info.width;
    height = info.height;
    bool changedState = false;
    // Dragging a border reports Restored with both flags clear, so no branch applies and no event
    // is raised. Going from maximised to minimised takes the second branch and clears maximized;
    // at most one flag is set at a time.
    if ((minimized || maximized) && info.kind == WindowSizeKind::Restored) {
        minimized = false;
        maximized = false;
        changedState = true;
    } else if (!minimized && info.kind == WindowSizeKind::Minimized) {
        minimized = true;
        maximized = false;
        changedState = true;
    } else if (!maximized && info.kind == WindowSizeKind::Maximized) {
        maximized = true;
        minimized = false;
        changedState = true;
    }
    if (changedState)
        Trigger(std::make_shared<EvtData_Resize_Window>(info.width, info.height, info.kind));
}

void WindowSurface::OnMinimize(const ResizeInfo& info)
{
    Trigger(std::make_shared<EvtData_Minimize_Window>(info.width, info.height, info.kind));
}

void WindowSurface::OnMaximize(const ResizeInfo& info)
{
    Trigger(std::make_shared<EvtData_Maximize_Window>(info.width, info.height, info.kind));
}

void WindowSurface::OnRestore(const ResizeInfo& info)
{
    Trigger(std::make_shared<EvtData_Restore_Window>(info.width, info.height, info.kind));
}

void WindowSurface::OnKeyPressed(const KeyboardState& keyboard)
{
    Trigger(std::make_shared<EvtData_Key_Pressed_Event>(keyboard));
}

void WindowSurface::OnKeyReleased(const KeyboardState& keyboard)
{
    Trigger(std::make_shared<EvtData_Key_Released_Event>(keyboard));
}

void WindowSurface::OnMouseMoved(MouseMotionState motion)
{
    // A move from (100, 50) to (97, 58) gives (-3, 8). The first motion is measured from (0, 0). A
    // move consumed by a view never gets here, so the next one covers its distance as well.
    motion.relX = motion.x - lastMouseX;
    motion.relY = motion.y - lastMouseY;
    lastMouseX = motion.x;
    lastMouseY = motion.y;
    Trigger(std::make_shared<EvtData_Mouse_Motion>(motion));
}

void WindowSurface::OnMouseButtonPressed(const MouseButtonState& button)
{
    Trigger(std::make_shared<EvtData_Mouse_Button_Pressed>(button));
}

void WindowSurface::OnMouseButtonReleased(const MouseButtonState& button)
{
    Trigger(std::make_shared<EvtData_Mouse_Button_Released>(button));
}

void WindowSurface::OnMouseWheel(const MouseWheelState& wheel)
{
    Trigger(std::make_shared<EvtData_Mouse_Wheel>(wheel));
}

bool WindowSurface::Create(const WindowSurfaceConfig& config)
{
    instance = config.instance;
    className = config.classNameWide;
    title = config.titleWide;
    width = config.width;
    height = config.height;
    fullScreen = config.options.fullScreen;

    if (!windowClassRegistered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &WindowSurfaceProc;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, nullptr);
        windowClass.hIconSm = LoadIconW(instance, nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Windows expects a system colour used as a background brush to be passed as its index
        // plus one.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = className.c_str();
        // A failure surfaces as a failed window creation below.
        windowClassRegistered = RegisterClassExW(&windowClass) != 0;
    }

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

    // The configured size is that of the client area; AdjustWindowRect adds the borders and
    // caption, so the window has to be created with the larger outer size.
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;

    // On a 1920 by 1080 screen an outer size of 1296 by 759 is placed at (312, 160). A window 2000
    // wide would get x = -40, which is raised to 0 to keep its left edge on the screen.
    int x = (screenWidth - outerWidth) / 2;
    int y = (screenHeight - outerHeight) / 2;
    if (x <= 0)
        x = 0;
    if (y <= 0)
        y = 0;

    // The caption shows the class name.
    handle = CreateWindowExW(0, className.c_str(), className.c_str(), WS_OVERLAPPEDWINDOW, x, y, outerWidth,
                             outerHeight, HWND{}, nullptr, config.instance, nullptr);
    if (!handle) {
        MessageBoxW(HWND{}, L"Could not create the render window.", L"Error", MB_OK | MB_ICONERROR);
        return false;
    }

    // 96 DPI is a scale of 1, so 144 DPI gives 1.5.
    dpiScale = static_cast<float>(GetDpiForWindow(handle)) / 96.0f;
    RegisterEventTypes();
    return true;
}

void WindowSurface::RegisterEventTypes()
{
    // Lists each event type triggered in this file; a new one belongs here too.
    RegisterEventType<EvtData_Window_Close>();
    RegisterEventType<EvtData_Paint>();
    RegisterEventType<EvtData_Resize_Window>();
    RegisterEventType<EvtData_Minimize_Window>();
    RegisterEventType<EvtData_Maximize_Window>();
    RegisterEventType<EvtData_Restore_Window>();
    RegisterEventType<EvtData_DPI_Scale>();
    RegisterEventType<EvtData_Key_Pressed_Event>();
    RegisterEventType<EvtData_Key_Released_Event>();
    RegisterEventType<EvtData_Mouse_Motion>();
    RegisterEventType<EvtData_Mouse_Button_Pressed>();
    RegisterEventType<EvtData_Mouse_Button_Released>();
    RegisterEventType<EvtData_Mouse_Wheel>();
    RegisterEventType<EvtData_OS_Message>();
}

void WindowSurface::OnOSMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Trigger(std::make_shared<EvtData_OS_Message>(window, message, wParam, lParam));
}

bool WindowSurface::PumpMessage()
{
    MSG message{};
    // WM_QUIT belongs to the thread, not to a window, yet it is retrieved despite the handle
    // filter.
    if (!PeekMessageW(&message, handle, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT) {
        // Both false results look alike to the caller; this flag, which is never cleared, tells
        // quitting from an empty queue.
        quitReceived = true;
        return false;
    }
    // Must come before the dispatch: it queues the WM_CHAR in which the key-down handler looks for
    // the character.
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

// ---------------------------------------------------------------------------
// Window procedure

LRESULT CALLBACK WindowSurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // This reference keeps the surface alive until the message is handled, even if an event
    // handler releases the last other one.
    const std::shared_ptr<WindowSurface> surface = WindowRegistry::Find(window);
    if (!surface)
        return message == WM_CREATE ? 0 : DefWindowProcW(window, message, wParam, lParam);

    // Comes before the views, so listeners see even the messages that a view consumes.
    surface->OnOSMessage(window, message, wParam, lParam);

    // A consumed message ends here: no typed event is raised, and for a button press the mouse is
    // not captured below.
    if (IsViewInputMessage(message) && OfferToViews(window, message, wParam, lParam))
        return 1;

    switch (message) {
    case WM_DESTROY:
        // The messages that still follow during destruction, such as WM_NCDESTROY, then find no
        // surface and get the default handling.
        WindowRegistry::RemoveHandle(window);
        return 0;

    case WM_SIZE:
        surface->OnResize(
            {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)), ResizeKindOf(wParam)});
        return 0;

    case WM_PAINT:
        // Not validated: the paint message keeps coming and drives the frame loop.
        Trigger(std::make_shared<EvtData_Paint>());
        return 0;

    case WM_CLOSE:
        // The window only hides; the quit message posted for the close event ends the run.
        surface->OnClose(true);
        // Runs after the close event's handlers have returned, since events are triggered
        // synchronously.
        ShowWindow(window, SW_HIDE);
        return 0;

    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_MOUSEACTIVATE:
    // Returning 0 keeps the default procedure from treating Alt with a letter as a menu shortcut.
    case WM_SYSCHAR:
    case WM_CAPTURECHANGED:
    case WM_MOUSELEAVE:
        return 0;

    case WM_KEYDOWN:
    // The default procedure does not see system keys, so Alt+F4 arrives as a key event and is not
    // turned into WM_CLOSE.
    case WM_SYSKEYDOWN:
        surface->OnKeyPressed(KeyboardStateOf(wParam, CharacterOfKeyDown(window), 1));
        return 0;

    case WM_KEYUP:
    case WM_SYSKEYUP:
        surface->OnKeyReleased(KeyboardStateOf(wParam, CharacterOfKeyUp(wParam, lParam), 0));
        return 0;

    case WM_MOUSEMOVE: {
        MouseMotionState motion;
        SetMouseFlags(motion, wParam);
        motion.x = GET_X_LPARAM(lParam);
        motion.y = GET_Y_LPARAM(lParam);
        surface->OnMouseMoved(motion);
        return 0;
    }

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Capturing the mouse lets the release arrive even when the button is let go outside the
        // window.
        SetCapture(window);
        surface->OnMouseButtonPressed(MouseButtonStateOf(ButtonOfMessage(message), 1, wParam, lParam));
        return 0;

    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // This sends WM_CAPTURECHANGED to the window at once, so the procedure is re-entered
        // before the release event is raised.
        ReleaseCapture();
        surface->OnMouseButtonReleased(MouseButtonStateOf(ButtonOfMessage(message), 0, wParam, lParam));
        return 0;

    case WM_MOUSEWHEEL: {
        // The wheel message carries screen coordinates.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Converts to client coordinates, so wheel positions match those of the other mouse
        // events.
        ScreenToClient(window, &point);
        MouseWheelState wheel;
        // One wheel notch is 120 units and the sign gives the direction: 240 becomes 2.0 and -60
        // becomes -0.5.
        wheel.wheelDelta = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0f;
        // The button and key flags are in the low word only; the high word is the wheel delta.
        SetMouseFlags(wheel, LOWORD(wParam));
        wheel.x = point.x;
        wheel.y = point.y;
        surface->OnMouseWheel(wheel);
        return 0;
    }

    case WM_DPICHANGED:
        // The suggested window rectangle is not applied.
        surface->OnDpiScaleChanged(static_cast<float>(HIWORD(wParam)) / 96.0f);
        return 0;

    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
