// Tuning a running world, on the real program in a copy of its run directory: a world file
// edited on disk shows in the next frames, a broken one leaves the world running with a message
// until it is mended, F12 saves the frame the window shows and Ctrl+S answers; and without the
// debug UI none of that happens.

// Google Test before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ProgramHarness.h"

#include <X11/keysym.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {
using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The sky between the "Actor Menu" and the "Nodes Menu": the renderer's clear colour, which the
// world file's BackgroundColor sets.
constexpr int kSkyLeft = 262;
constexpr int kSkyTop = 30;
constexpr int kSkyWidth = 10;
constexpr int kSkyHeight = 100;

const char* const kSky = R"(<BackgroundColor r="0.62" g="0.72" b="0.85"/>)";

std::string WithSky(std::string world, const std::string& sky)
{
    const size_t at = world.find(kSky);
    return at == std::string::npos ? world : world.replace(at, std::strlen(kSky), sky);
}

struct Rgb {
    double r, g, b;
};

// The mean colour of X pixels (0x00RRGGBB).
Rgb MeanOf(const std::vector<unsigned long>& pixels)
{
    Rgb sum{0, 0, 0};
    for (unsigned long pixel : pixels) {
        sum.r += (pixel >> 16) & 0xFF;
        sum.g += (pixel >> 8) & 0xFF;
        sum.b += pixel & 0xFF;
    }
    const double n = pixels.empty() ? 1.0 : static_cast<double>(pixels.size());
    return {sum.r / n, sum.g / n, sum.b / n};
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(250ms);
    }
    return condition();
}

class TuningTest : public ::testing::Test {
protected:
    // Starts the program in a copy of the run directory, `options` written beside it.
    void Start(const std::string& name, const std::string& options = "")
    {
        run = CopyRunDirectory(fs::path(ENGINE_TEST_OUTPUT_DIR) / "tuning" / name);
        if (!options.empty())
            WriteText(run / "application_options.xml", options);
        world = e2e::ReadText(run / "main_menu.xml");
        ASSERT_NE(world.find(kSky), std::string::npos) << "the demo world's sky colour changed";
        settings.executable = run / "kelvane";
        settings.outputFile = run.parent_path() / (name + ".log");
        ASSERT_TRUE(display.Open()) << "no X display";
        program = std::make_unique<Program>(settings);
        ASSERT_TRUE(program->Started());
        window = display.FindWindow(kCaption, 120s, program->Id());
        ASSERT_NE(window, 0u) << Output();
    }

    void TearDown() override
    {
        if (!program)
            return;
        if (program->Running() && window)
            display.RequestClose(window);
        const std::optional<int> exitCode = program->WaitForExit(60s);
        ASSERT_TRUE(exitCode.has_value()) << program->HangReport(settings.outputFile);
        EXPECT_EQ(*exitCode, 0) << Output();
        const std::optional<std::string> crash = FindCrashReport(Output());
        EXPECT_FALSE(crash.has_value()) << *crash;
    }

    std::string Output() const { return e2e::ReadText(settings.outputFile); }
    bool Said(const std::string& text) const { return Output().find(text) != std::string::npos; }
    Rgb Sky() { return MeanOf(display.Grab(window, kSkyLeft, kSkyTop, kSkyWidth, kSkyHeight)); }
    // Waits until the sky shows a colour `shows` accepts, a few frames after a reload at most.
    bool WaitForSky(const std::function<bool(const Rgb&)>& shows)
    {
        return WaitFor([&] { return shows(Sky()); }, 30s);
    }

    fs::path run;
    std::string world;
    LaunchSettings settings;
    TestDisplay display;
    std::unique_ptr<Program> program;
    Window window = 0;
};

TEST_F(TuningTest, AnEditedWorldFileShowsABrokenOneIsToldAndF12SavesTheFrame)
{
    Start("live");
    ASSERT_TRUE(display.WaitForMenu(window, kActorMenuLeft, 120s)) << Output();
    const Rgb blue = Sky();
    EXPECT_GT(blue.b, blue.r + 30) << "the demo's sky is light blue";

    // The sky turns red within a few frames of the edit.
    WriteText(run / "main_menu.xml", WithSky(world, R"(<BackgroundColor r="0.9" g="0.1" b="0.1"/>)"));
    EXPECT_TRUE(WaitForSky([](const Rgb& sky) { return sky.r > sky.b + 100; }))
        << "sky " << Sky().r << " " << Sky().g << " " << Sky().b << "\n"
        << Output();
    EXPECT_TRUE(Said("Reloaded main_menu.xml after a change to main_menu.xml")) << Output();

    // Half a file: the world runs on as it was, and the message says what failed.
    WriteText(run / "main_menu.xml", world.substr(0, world.size() / 2));
    EXPECT_TRUE(
        WaitFor([&] { return Said("The world was not reloaded (the running one stays): main_menu.xml: "); }, 30s))
        << Output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(program->Running());
    EXPECT_GT(Sky().r, Sky().b + 100) << "the running world stays";

    // Mended, it loads again: green.
    WriteText(run / "main_menu.xml", WithSky(world, R"(<BackgroundColor r="0.1" g="0.8" b="0.1"/>)"));
    EXPECT_TRUE(WaitForSky([](const Rgb& sky) { return sky.g > sky.r + 100; })) << Output();

    // F12: the PNG holds what the window shows (the sky and the menus' corner, which stand still).
    display.Key(XK_F12);
    std::string saved;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string output = Output();
            const std::string said = "Screenshot saved: ";
            const size_t at = output.find(said);
            if (at != std::string::npos)
                saved = output.substr(at + said.size(), output.find('\n', at) - at - said.size());
            return !saved.empty();
        },
        30s))
        << Output();
    const fs::path png = saved;
    EXPECT_EQ(png.parent_path(), run / "screenshots");
    EXPECT_EQ(png.extension(), ".png");
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    ASSERT_TRUE(pixels) << png;
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    const std::vector<unsigned long> shown = display.Grab(window, 0, 0, 300, 40);
    int differing = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned long pixel = shown[static_cast<size_t>(y) * 300 + x];
            const stbi_uc* file = pixels + (static_cast<size_t>(y) * width + x) * 3;
            const int dr = std::abs(static_cast<int>((pixel >> 16) & 0xFF) - file[0]);
            const int dg = std::abs(static_cast<int>((pixel >> 8) & 0xFF) - file[1]);
            const int db = std::abs(static_cast<int>(pixel & 0xFF) - file[2]);
            differing += std::max({dr, dg, db}) > 2;
        }
    }
    stbi_image_free(pixels);
    EXPECT_EQ(differing, 0) << "pixels of the window's top-left corner that differ from the PNG";

    // Ctrl+S reaches the save (no menu edit was made, so it says there is nothing to write).
    display.KeyWithControl(XK_s);
    EXPECT_TRUE(WaitFor([&] { return Said("Nothing saved: the menus have changed nothing"); }, 30s)) << Output();
}

TEST_F(TuningTest, WithoutTheDebugUINothingIsWatchedSavedOrShot)
{
    Start("without-debug-ui", "<PlayerOptions><Graphics><DebugUI>false</DebugUI></Graphics></PlayerOptions>");
    ASSERT_TRUE(WaitFor([&] { return Sky().b > Sky().r + 30; }, 120s)) << Output();
    const std::string edited = WithSky(world, R"(<BackgroundColor r="0.9" g="0.1" b="0.1"/>)");
    WriteText(run / "main_menu.xml", edited);
    display.Key(XK_F12);
    display.KeyWithControl(XK_s);
    std::this_thread::sleep_for(4s);
    EXPECT_GT(Sky().b, Sky().r + 30) << "the sky stays blue: the file is not looked at";
    EXPECT_FALSE(Said("Reloaded")) << Output();
    EXPECT_FALSE(Said("Screenshot")) << Output();
    EXPECT_FALSE(Said("saved")) << Output();
    EXPECT_FALSE(fs::exists(run / "screenshots"));
    EXPECT_EQ(e2e::ReadText(run / "main_menu.xml"), edited);
}
} // namespace
