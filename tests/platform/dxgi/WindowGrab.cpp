/*
 * Copies an X11 window's pixels back from the server and converts them to packed 8-bit RGB,
 * scaling each channel by the image's own colour masks; a failed step returns the empty result.
 */
#include "tests/platform/dxgi/WindowGrab.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The position of the lowest set bit and the width of a colour mask.
unsigned char Channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit, so the loop below would never find one.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long value = (pixel & mask) >> shift, max = mask >> shift;
    // Stretches any channel width to 0..255: in a 5-bit channel 31 gives 255 and 16 gives 131.
    return static_cast<unsigned char>(value * 255 / max);
}

} // namespace

Pixels GrabWindow(SDL_Window* window)
{
    Pixels pixels;
    SDL_SysWMinfo info;
    // SDL reads this version to know the struct layout the caller was built with, so it must be
    // filled in first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return pixels;
    Display* display = info.info.x11.display;
    // Waits until the server has handled the requests already sent on this connection, so that the
    // grab includes them.
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, info.info.x11.window, &attributes);
    XImage* image =
        XGetImage(display, info.info.x11.window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char* out = &pixels.rgb[3 * (static_cast<size_t>(y) * pixels.width + x)];
            out[0] = Channel(p, image->red_mask);
            out[1] = Channel(p, image->green_mask);
            out[2] = Channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return pixels;
}
