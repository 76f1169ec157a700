// Real windows on an X display: the window the program gets is hidden until
// shown, Vulkan-capable, captioned with the name it was given, and its client
// area has exactly the requested size as the X server sees it.
#include "Win32TestSupport.h"

#include <Win32Bridge.h>
#include <windows.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

using namespace win32test;

namespace {

// The size of the X window itself, not SDL's idea of it.
bool ServerSideSize(HWND hwnd, unsigned& width, unsigned& height)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to know which layout the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    // The x11 part of the union is valid only for the X11 subsystem, so another video driver
    // answers false.
    if (!SDL_GetWindowWMInfo(Win32_GetSDLWindow(hwnd), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window root;
    int x, y;
    unsigned border, depth;
    // Sends the buffered requests and waits until the server has handled them, so that an earlier
    // resize is already in the geometry. False keeps the queued events.
    XSync(info.info.x11.display, False);
    // XGetGeometry returns zero on failure. It wants an address for each value, hence the unused
    // position, border and depth.
    return XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth) !=
           0;
}

TEST(WindowTest, ProgramWindowIsHiddenVulkanCapableAndExactlySized)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(screenWidth, desktop.w);
    EXPECT_EQ(screenHeight, desktop.h);

    RECT outer{0, 0, 800, 600};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    // Centres the window: on a screen 1920 wide, (1920 - 800) / 2 = 560. A screen 640 wide would
    // give -80, which is raised to 0.
    const int x = std::max(0, (screenWidth - (outer.right - outer.left)) / 2);
    const int y = std::max(0, (screenHeight - (outer.bottom - outer.top)) / 2);
    HWND hwnd = CreateTestWindow(outer.right - outer.left, outer.bottom - outer.top, x, y, L"MyTestWindowsClass");
    ASSERT_NE(hwnd, 0) << SDL_GetError();

    SDL_Window* sdl = Win32_GetSDLWindow(hwnd);
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(flags & SDL_WINDOW_VULKAN);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "MyTestWindowsClass");

    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
    // The pump ends by itself because dispatching the paint validates the window, which also makes
    // WM_PAINT the last message.
    auto messages = Pump(hwnd);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().message, static_cast<UINT>(WM_PAINT)) << "shown windows are painted";

    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    unsigned width = 0, height = 0;
    ASSERT_TRUE(ServerSideSize(hwnd, width, height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);

    DestroyWindow(hwnd);
    // Nothing retained this window, so its SDL window goes with it.
    EXPECT_EQ(Win32_GetSDLWindow(hwnd), nullptr);
    // These tests have no fixture to empty the queue, so each clears what the destruction left
    // behind.
    Pump();
}

TEST(WindowTest, WindowLargerThanTheScreenStillGetsItsClientSize)
{
    // Larger than the screen in both directions, so a size cut down to the screen would show in
    // either value.
    const int width = GetSystemMetrics(SM_CXSCREEN) + 100;
    const int height = GetSystemMetrics(SM_CYSCREEN) + 50;
    HWND hwnd = CreateTestWindow(width, height, 0, 0);
    ASSERT_NE(hwnd, 0);
    ShowWindow(hwnd, SW_SHOW);
    // Handles the events caused by showing the window before its size is read.
    Pump(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);
    DestroyWindow(hwnd);
    Pump();
}

} // namespace
