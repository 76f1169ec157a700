// These tests play into SDL's disk audio driver: the mixed output lands in a
// file that a test can read back to hear whether music played.
#include <cstdlib>

namespace {
const bool diskAudio = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", ENGINE_TEST_OUTPUT_DIR "/mci-disk-audio.raw", 1);
    return true;
}();
} // namespace
