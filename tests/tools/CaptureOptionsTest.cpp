/*
 * Checks that ParseCaptureOptions turns an argument list into capture options or into an error
 * text naming the bad argument, and how a time becomes a file name and a tick number.
 */
#include "tools/capture/CaptureOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureOptions, ArgumentsAreReadAndTimesSortedOnce)
{
    CaptureOptions options;
    std::string error;
    ASSERT_TRUE(ParseCaptureOptions(
        {"--times", "25,3,12.5,3", "--menus", "--world", "World.xml", "--out", "shots", "--fps", "30"}, options, error))
        << error;
    // The 3 given twice is kept once, and the order is numeric, not that of the argument.
    EXPECT_EQ(options.times, (std::vector<double>{3, 12.5, 25}));
    EXPECT_TRUE(options.menus);
    EXPECT_EQ(options.world, "World.xml");
    EXPECT_EQ(options.outputDirectory, "shots");
    EXPECT_EQ(options.framesPerSecond, 30);
    EXPECT_EQ(CaptureFileName(options, 12.5), "World-12.5s-menus.png");
}

TEST(CaptureOptions, BadArgumentsAreRefusedByName)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    };
    const Case cases[] = {
        {{}, "--times is required"},
        {{"--times"}, "--times needs a value"},
        {{"--times", "3,,4"}, "\"\" is not a time"},
        {{"--times", "0"}, "\"0\" is not a time"},
        {{"--times", "3s"}, "\"3s\" is not a time"},
        {{"--times", "3,"}, "comma-separated"},
        {{"--times", "3", "--fps", "0"}, "--fps: \"0\""},
        {{"--times", "3", "--fps", "2.5"}, "--fps: \"2.5\""},
        {{"--times", "3", "--size", "9"}, "unknown argument \"--size\""},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string error;
        EXPECT_FALSE(ParseCaptureOptions(c.arguments, options, error)) << c.named;
        // The case's text need only occur somewhere in the message, so the wording around it is
        // free to change.
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(CaptureOptions, ATimeIsCapturedAtTheFirstTickThatReachesIt)
{
    EXPECT_EQ(CaptureTick(3, 60), 180);
    EXPECT_EQ(CaptureTick(25, 60), 1500);
    // 0.01 s at 60 ticks per second is 0.6 ticks, which rounds up to 1; 12.51 s is 750.6, hence
    // 751. Whole products such as 3 * 60 stay as they are.
    EXPECT_EQ(CaptureTick(0.01, 60), 1);
    EXPECT_EQ(CaptureTick(12.51, 60), 751);
}

} // namespace
