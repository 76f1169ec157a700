// Reads the debug menus' text off the screen. The program draws its menus in Dear ImGui's
// default font at its own size, whose glyphs are crisp and white on the menus' darker
// colours; the test bakes the same font and looks for a label's glyphs in a grab of the window.

#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ImFontAtlas;

namespace e2e {
class TestDisplay;

// A grab of a whole window, 0xRRGGBB per pixel, row by row.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
};

Screen GrabScreen(TestDisplay& display, Window window);
// Writes the grab as a PNG; false when it could not be written.
bool SavePng(const Screen& screen, const std::filesystem::path& file);

// The middle of one place where a text stands, in window coordinates.
struct TextSpot {
    int x = 0;
    int y = 0;
    int left = 0; // where its first glyph starts
};

class ScreenText {
public:
    ScreenText();
    ~ScreenText();
    ScreenText(const ScreenText&) = delete;
    ScreenText& operator=(const ScreenText&) = delete;

    // Every place where `text` stands as a whole (no other glyph right before or after it),
    // top to bottom, then left to right.
    std::vector<TextSpot> Find(const Screen& screen, const std::string& text) const;

    // Grabs the window until `text` shows (or the limit passes) and returns where it stands.
    std::vector<TextSpot> WaitFor(TestDisplay& display, Window window, const std::string& text,
                                  std::chrono::seconds limit) const;

private:
    struct Mask {
        int width = 0;
        int height = 0;
        std::vector<bool> ink; // the glyphs' covered pixels
    };
    Mask Render(const std::string& text) const;

    std::unique_ptr<ImFontAtlas> atlas;
    const unsigned char* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};
} // namespace e2e
