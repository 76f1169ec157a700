// The unit tests run on SDL's dummy video driver so that windows, the message
// queue and message boxes work without a display (and a message box never waits
// for a click).
#include <cstdlib>

namespace {
const bool dummyVideo = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();
} // namespace
