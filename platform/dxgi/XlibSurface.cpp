/*
 * Reads the X11 display and window out of an SDL window and makes a Vulkan surface on them.
 */
#include "platform/dxgi/XlibSurface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#define VK_USE_PLATFORM_XLIB_KHR
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace standin::dxgi {

VkSurfaceKHR CreateXlibSurface(VkInstance instance, SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it must be set before the query.
    SDL_VERSION(&info.version);
    // The x11 union member read below is valid only for this subsystem.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return VK_NULL_HANDLE;
    // Null unless the instance was created with VK_KHR_xlib_surface.
    auto create =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (!create)
        return VK_NULL_HANDLE;
    VkXlibSurfaceCreateInfoKHR createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    createInfo.dpy = info.info.x11.display;
    createInfo.window = info.info.x11.window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (create(instance, &createInfo, nullptr, &surface) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return surface;
}

} // namespace standin::dxgi
