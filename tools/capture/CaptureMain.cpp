// kelvane-capture: renders a world of the run directory at given times to PNG files, through
// the program's engine on a fixed-step clock (see CaptureRun.cpp and CaptureOptions.h).
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureRun.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!ParseCaptureOptions(arguments, options, error)) {
        std::cerr << "kelvane-capture: " << error << '\n' << kCaptureUsage;
        return 2;
    }
    try {
        return RunCapture(options);
    } catch (const std::exception& failure) {
        std::cerr << "kelvane-capture: " << failure.what() << '\n';
        return 1;
    }
}
