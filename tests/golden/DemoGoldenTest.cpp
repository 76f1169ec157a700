// The demo world as the capture tool draws it at 3 s, 12 s and 25 s, with and without the
// debug menus, against the references in tests/golden/demo; and the tool's refusals.

// Google Test before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "ProgramHarness.h"

#include <fstream>
#include <sstream>

namespace {

const std::filesystem::path kCaptureTool = std::filesystem::path(ENGINE_RUN_DIR) / "kelvane-capture";
const std::filesystem::path kReferences = std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/golden/demo";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The exit code is optional, so a run that yields none compares unequal to each expected number
// and fails the check.
struct CaptureRun {
    std::optional<int> exitCode;
    std::string output;
};

// Runs the tool to its end and returns its exit code with what it logged. The folder is emptied
// first, so a frame found there afterwards comes from this run and not an earlier one. Pass a
// folder that holds nothing worth keeping.
CaptureRun RunCaptureTool(const std::filesystem::path& folder, std::vector<std::string> arguments)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    e2e::LaunchSettings settings;
    settings.executable = kCaptureTool;
    settings.arguments = std::move(arguments);
    // The log lies inside the folder, which therefore has to exist before the launch.
    settings.outputFile = folder / "capture.log";
    settings.menuLayout.clear();
    e2e::Program tool(settings);
    CaptureRun run;
    run.exitCode = tool.WaitForExit(std::chrono::seconds(300));
    // Read only after the wait, when the tool has had its chance to write everything.
    run.output = ReadFile(settings.outputFile);
    return run;
}

TEST(DemoGolden, TheCapturedDemoMatchesItsReferencesWithAndWithoutTheMenus)
{
    for (const bool menus : {false, true}) {
        const std::string suffix = menus ? "-menus" : "";
        const std::filesystem::path folder = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / ("capture" + suffix);
        std::vector<std::string> arguments{"--times", "3,12,25", "--out", folder.string()};
        if (menus)
            arguments.push_back("--menus");
        const CaptureRun run = RunCaptureTool(folder, arguments);
        // Without a successful run there are no frames to judge, so the test stops here and shows
        // the tool's log.
        ASSERT_EQ(run.exitCode, std::optional<int>(0)) << run.output;

        for (const char* seconds : {"3", "12", "25"}) {
            // The frame and its reference share this name: 12 seconds with menus gives
            // "main_menu-12s-menus".
            const std::string name = std::string("main_menu-") + seconds + "s" + suffix;
            RgbaImage frame;
            std::string error;
            // An unreadable frame ends the test, while a mismatch below still lets the remaining
            // frames be compared.
            ASSERT_TRUE(ReadPng(folder / (name + ".png"), frame, error)) << error << "\n" << run.output;
            EXPECT_EQ(CheckGolden(kReferences, name, frame), "");
        }
    }
}

TEST(DemoGolden, TheCaptureToolRefusesBadArgumentsAndAWorldThatDoesNotLoad)
{
    const std::filesystem::path folder = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "capture-refusals";
    // One bad entry spoils the whole list, even though the 3 before it is valid. Bad arguments
    // exit with 2, a world that fails to load with 1.
    const CaptureRun badTime = RunCaptureTool(folder, {"--times", "3,x", "--out", folder.string()});
    EXPECT_EQ(badTime.exitCode, std::optional<int>(2));
    EXPECT_NE(badTime.output.find("\"x\" is not a time in seconds"), std::string::npos) << badTime.output;
    EXPECT_NE(badTime.output.find("usage: kelvane-capture"), std::string::npos) << badTime.output;

    const CaptureRun missingWorld =
        RunCaptureTool(folder, {"--times", "1", "--world", "no_such_world.xml", "--out", folder.string()});
    EXPECT_EQ(missingWorld.exitCode, std::optional<int>(1));
    EXPECT_NE(missingWorld.output.find("no_such_world.xml"), std::string::npos) << missingWorld.output;
    // RunCaptureTool emptied the folder before this run, so a frame here could only come from the
    // failed load.
    EXPECT_FALSE(std::filesystem::exists(folder / "no_such_world-1s.png"));
}

} // namespace
