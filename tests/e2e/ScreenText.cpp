/*
 * Finds a label in a window grab by exact pixel matching, without any text recognition. The
 * constructor bakes the font once, Render turns a string into a mask of ink and paper pixels, and
 * Find slides that mask over the grab. WaitFor repeats grab and search until the text shows or
 * time runs out. A match needs the label drawn at the baked size and on whole pixels, since
 * nothing is scaled or blended.
 */
#include "ScreenText.h"

#include "ProgramHarness.h"

#include <imgui.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace e2e {
namespace {
// A glyph pixel is ink when the font covers at least half of it; on screen ink is near white
// and everything the menus draw around it is darker.
constexpr unsigned char kInkCoverage = 128;
constexpr unsigned kBrightChannel = 190;
// How far before and after a text no other glyph may stand.
constexpr int kClearance = 3;

// All three channels must reach the threshold, so a saturated colour such as 255, 255, 100 does
// not count as ink.
bool Bright(unsigned long pixel)
{
    return ((pixel >> 16) & 0xFF) >= kBrightChannel && ((pixel >> 8) & 0xFF) >= kBrightChannel &&
           (pixel & 0xFF) >= kBrightChannel;
}

// No bright pixel in the columns [x0, x1) of the rows [y, y + height).
bool ColumnsClear(const Screen& screen, int x0, int x1, int y, int height)
{
    // Columns are clamped to the screen, so a text flush with the left or right edge counts as
    // clear there. Rows are not clamped: the caller must pass a range inside the grab.
    for (int row = y; row < y + height; ++row)
        for (int column = std::max(x0, 0); column < std::min(x1, screen.width); ++column)
            if (Bright(screen.pixels[size_t(row) * screen.width + column]))
                return false;
    return true;
}
} // namespace

Screen GrabScreen(TestDisplay& display, Window window)
{
    const XWindowAttributes attributes = display.Attributes(window);
    Screen screen;
    screen.pixels = display.Grab(window, 0, 0, attributes.width, attributes.height);
    // The size is set only when the pixel count matches it, because Find indexes pixels by width
    // and height. Otherwise the screen stays 0 x 0 without pixels, in which Find finds nothing and
    // which SavePng refuses.
    if (screen.pixels.size() == size_t(attributes.width) * size_t(attributes.height)) {
        screen.width = attributes.width;
        screen.height = attributes.height;
    } else {
        screen.pixels.clear();
    }
    return screen;
}

bool SavePng(const Screen& screen, const std::filesystem::path& file)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(screen.pixels.size() * 3);
    for (unsigned long pixel : screen.pixels)
        for (int shift : {16, 8, 0})
            rgb.push_back(static_cast<unsigned char>((pixel >> shift) & 0xFF));
    return !rgb.empty() &&
           stbi_write_png(file.c_str(), screen.width, screen.height, 3, rgb.data(), screen.width * 3) != 0;
}

ScreenText::ScreenText()
    : atlas(std::make_unique<ImFontAtlas>())
{
    // The font the program's menus use: Dear ImGui's default, which it adds when it has none.
    atlas->AddFontDefault();
    int bytesPerPixel = 0;
    unsigned char* pixels = nullptr;
    // This call builds the atlas and hands out a pointer into memory the atlas owns, so `texture`
    // is valid only as long as `atlas` lives and is not rebuilt.
    atlas->GetTexDataAsAlpha8(&pixels, &textureWidth, &textureHeight, &bytesPerPixel);
    texture = pixels;
}

// Defined here because ImFontAtlas is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
ScreenText::~ScreenText() = default;

ScreenText::Mask ScreenText::Render(const std::string& text) const
{
    const ImFont& font = *atlas->Fonts[0];
    Mask mask;
    mask.height = static_cast<int>(font.FontSize);
    float pen = 0.0f;
    // A first pass adds up the advances, since the mask's width must be known before ink can be
    // placed in it.
    for (char c : text)
        if (const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(c)))
            pen += glyph->AdvanceX;
    mask.width = static_cast<int>(std::ceil(pen));
    mask.ink.assign(size_t(mask.width) * mask.height, false);
    pen = 0.0f;
    for (char c : text) {
        const ImFontGlyph* glyph = font.FindGlyph(static_cast<ImWchar>(c));
        if (!glyph)
            continue;
        // U0 and V0 are fractions of the texture size. Rounding matters: a product of 41.9999 must
        // give texel 42, where truncation would give 41.
        const int u0 = static_cast<int>(std::lround(glyph->U0 * textureWidth));
        const int v0 = static_cast<int>(std::lround(glyph->V0 * textureHeight));
        const int width = static_cast<int>(std::lround(glyph->X1 - glyph->X0));
        const int height = static_cast<int>(std::lround(glyph->Y1 - glyph->Y0));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int mx = static_cast<int>(pen + glyph->X0) + x;
                const int my = static_cast<int>(glyph->Y0) + y;
                if (mx >= 0 && mx < mask.width && my >= 0 && my < mask.height &&
                    texture[size_t(v0 + y) * textureWidth + u0 + x] >= kInkCoverage)
                    mask.ink[size_t(my) * mask.width + mx] = true;
            }
        pen += glyph->AdvanceX;
    }
    return mask;
}

std::vector<TextSpot> ScreenText::Find(const Screen& screen, const std::string& text) const
{
    const Mask mask = Render(text);
    std::vector<TextSpot> found;
    if (mask.width == 0 || mask.width > screen.width || mask.height > screen.height)
        return found;
    // Ink first, so that most places fail on their first pixels.
    std::vector<std::pair<int, int>> ink, paper;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            (mask.ink[size_t(y) * mask.width + x] ? ink : paper).emplace_back(x, y);
    auto at = [&](int x, int y) { return screen.pixels[size_t(y) * screen.width + x]; };
    for (int top = 0; top + mask.height <= screen.height; ++top)
        for (int left = 0; left + mask.width <= screen.width; ++left) {
            auto inked = [&](const std::pair<int, int>& p) { return Bright(at(left + p.first, top + p.second)); };
            // Paper must be dark as well as ink bright, or a solid white area would match every
            // text.
            if (!std::all_of(ink.begin(), ink.end(), inked) || std::any_of(paper.begin(), paper.end(), inked))
                continue;
            // With left 10 and a mask 21 wide, columns 7 to 9 and 31 to 33 must hold no bright
            // pixel.
            if (!ColumnsClear(screen, left - kClearance, left, top, mask.height) ||
                !ColumnsClear(screen, left + mask.width, left + mask.width + kClearance, top, mask.height))
                continue;
            found.push_back({left + mask.width / 2, top + mask.height / 2, left});
        }
    return found;
}

std::vector<TextSpot> ScreenText::WaitFor(TestDisplay& display, Window window, const std::string& text,
                                          std::chrono::seconds limit) const
{
    const auto until = Clock::now() + limit;
    for (;;) {
        std::vector<TextSpot> found = Find(GrabScreen(display, window), text);
        // The time is checked after the search, so even a limit of zero searches once; an empty
        // result means the limit passed.
        if (!found.empty() || Clock::now() >= until)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
} // namespace e2e
