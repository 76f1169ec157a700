/*
 * Turns the command line's words into a CaptureOptions and works out the image name and clock tick
 * of each capture. ParseCaptureOptions walks the arguments once, passes the values of --times and
 * --fps to the helpers above it and stops at the first error, whose text the failing step has
 * written. The options may be half filled by then, so a caller may use them only after a true
 * result. CaptureFileName and CaptureTick keep no state and can be called in any order.
 */
#include "tools/capture/CaptureOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

const char* const kCaptureUsage =
    "usage: kelvane-capture --times T1,T2,... [--world FILE] [--menus] [--out DIR] [--fps N] [--every-frame]\n"
    "  --times        seconds of the run to capture, e.g. 3,12,25 (each > 0, at most 3600)\n"
    "  --world        world file of the run directory (default main_menu.xml)\n"
    "  --menus        draw the debug menus, laid out as imgui-layout.ini ships them\n"
    "  --out          folder for the PNG files (default: the current folder)\n"
    "  --fps          ticks per second of the fixed clock (default 60, 1 to 1000)\n"
    "  --every-frame  draw every tick, not only the captured ones\n";

namespace {

// Upper bound of one --times value; kCaptureUsage and the error text in ParseTimes repeat the
// number.
constexpr double kLongestRunSeconds = 3600.0;

// A whole decimal number with nothing after it.
bool ParseNumber(const std::string& text, double& value)
{
    // On an empty text strtod reads nothing and leaves end at the text's end, which the test below
    // would accept as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would reject a good
    // number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // "3s" fails because end stops at the s; "inf" and "nan" are read by strtod and fail isfinite.
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool ParseTimes(const std::string& list, std::vector<double>& times, std::string& error)
{
    std::stringstream stream(list);
    std::string item;
    // "3,,12" yields an empty item, which ParseNumber rejects. "3," yields only "3", so the
    // trailing comma is tested after the loop.
    while (std::getline(stream, item, ',')) {
        double seconds = 0;
        if (!ParseNumber(item, seconds) || seconds <= 0 || seconds > kLongestRunSeconds) {
            error = "--times: \"" + item + "\" is not a time in seconds above 0 and at most 3600";
            return false;
        }
        times.push_back(seconds);
    }
    if (times.empty() || list.back() == ',') {
        error = "--times: expected a comma-separated list of seconds, got \"" + list + "\"";
        return false;
    }
    // unique drops only neighbouring duplicates, so the sort comes first: 12,3,12 becomes 3,12.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return true;
}

bool ParseFramesPerSecond(const std::string& text, int32_t& framesPerSecond, std::string& error)
{
    double value = 0;
    // Checking the range first keeps the cast below within int32_t. "60.0" passes, "29.97" does
    // not.
    if (!ParseNumber(text, value) || value < 1 || value > 1000 || value != std::floor(value)) {
        error = "--fps: \"" + text + "\" is not a whole number from 1 to 1000";
        return false;
    }
    framesPerSecond = static_cast<int32_t>(value);
    return true;
}

std::string FormatSeconds(double seconds)
{
    std::ostringstream text;
    // The stream's default format has six significant digits and no trailing zeros: 3.0 gives "3",
    // 12.5 gives "12.5".
    text << seconds;
    return text.str();
}

} // namespace

bool ParseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--menus") {
            options.menus = true;
            continue;
        }
        if (name == "--every-frame") {
            options.everyFrame = true;
            continue;
        }
        if (name != "--times" && name != "--world" && name != "--out" && name != "--fps") {
            error = "unknown argument \"" + name + "\"";
            return false;
        }
        // The value is the next argument whatever it looks like, so "--out --menus" names a folder
        // "--menus".
        if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
            error = name + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (name == "--times") {
            // A repeated --times replaces the earlier list.
            options.times.clear();
            if (!ParseTimes(value, options.times, error))
                return false;
        } else if (name == "--world") {
            options.world = value;
        } else if (name == "--out") {
            options.outputDirectory = value;
        } else if (!ParseFramesPerSecond(value, options.framesPerSecond, error)) {
            return false;
        }
    }
    if (options.times.empty()) {
        error = "--times is required";
        return false;
    }
    return true;
}

std::string CaptureFileName(const CaptureOptions& options, double seconds)
{
    // The stem drops folder and extension: "main_menu.xml" gives "main_menu".
    const std::string stem = std::filesystem::path(options.world).stem().string();
    return stem + "-" + FormatSeconds(seconds) + "s" + (options.menus ? "-menus" : "") + ".png";
}

// Rounds up to the first tick at or after the time: 12.51 s at 60 ticks per second is 750.6, so
// tick 751.
int64_t CaptureTick(double seconds, int32_t framesPerSecond)
{
    // A small allowance keeps 3 s at 60 ticks per second on tick 180 despite rounding.
    return static_cast<int64_t>(std::ceil(seconds * framesPerSecond - 1e-6));
}
