#pragma once
// The capture tool's command line:
//   kelvane-capture --times 3,12,25 [--world main_menu.xml] [--menus] [--out DIR] [--fps 60]
//                   [--every-frame]
// Times are seconds of the run's clock (greater than 0); the world is a file of the run
// directory; images go to DIR (the current directory by default) as
// <world>-<time>s.png, or <world>-<time>s-menus.png with the debug menus.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CaptureOptions {
    std::string world = "main_menu.xml";
    std::vector<double> times; // ascending, each once
    bool menus = false;
    std::filesystem::path outputDirectory = ".";
    int32_t framesPerSecond = 60;
    // Draw every tick instead of only the captured ones (to check that skipping draws
    // changes nothing).
    bool everyFrame = false;
};

extern const char* const kCaptureUsage;

// Reads the arguments after the program name. Returns false with a message naming the
// argument when one is unknown, lacks its value or has a value out of range.
bool ParseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// The image name of one capture: "main_menu-3s.png", "main_menu-12.5s-menus.png".
std::string CaptureFileName(const CaptureOptions& options, double seconds);

// The tick of the fixed clock at which a time is captured: the first whose clock reaches it.
int64_t CaptureTick(double seconds, int32_t framesPerSecond);
