#pragma once
// Reads back what the X server shows in an SDL window (kept apart from the
// tests because the X11 headers define macros that clash with GoogleTest).

#include <SDL2/SDL.h>

#include <vector>

struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // 8-bit R, G, B per pixel, rows top to bottom
    const unsigned char* At(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// Empty (width 0) when the window is not an X11 window.
Pixels GrabWindow(SDL_Window* window);
