#pragma once
// A Vulkan surface for the X11 window behind an SDL window that was not created
// for Vulkan. Kept apart because the X11 headers define macros (None, Status,
// Bool) that clash with everything else.

#include <vulkan/vulkan.h>

struct SDL_Window;

namespace standin::dxgi {

// VK_NULL_HANDLE when the window is not an X11 window or creation fails.
VkSurfaceKHR CreateXlibSurface(VkInstance instance, SDL_Window* window);

} // namespace standin::dxgi
