// The "Player Menu" of the running program, heard through SDL's disk audio driver: the
// program writes its mixed output to a file in real time, and the test reads it back after
// the run to find where the music was stopped and started again.

// Google Test before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ProgramHarness.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {
using namespace e2e;
using namespace std::chrono_literals;

const std::string kAudioFile = ENGINE_TEST_OUTPUT_DIR "/player-menu-audio.raw";

// The mixer's output: signed 16-bit stereo at 44.1 kHz.
constexpr size_t kFramesPerSecond = 44100;
// How much of the track's opening is compared: half a second.
constexpr size_t kCompared = kFramesPerSecond / 2;
// Stop and Play are more than a second apart; the music itself is never that long digital silence.
constexpr size_t kShortestPause = kFramesPerSecond * 3 / 10;
// A restart that lines up with the opening may still be a few samples off.
constexpr long kLagRange = 64;

// "Play" and "Stop" share the Player Menu's second row.
constexpr int kPlayX = kPlayerMenuLeft + 26;
constexpr int kStopX = kPlayerMenuLeft + 70;
constexpr int kButtonsY = RowY(1);

// Each frame as the sum of its two channels.
std::vector<float> ReadFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    int16_t pair[2];
    std::vector<float> frames;
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair))
        frames.push_back(float(pair[0]) + float(pair[1]));
    return frames;
}

// The normalised correlation of two equally long stretches: 1 when one is a scaled copy of the other.
double Correlation(const float* a, const float* b, size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The best correlation of `reference` with the stretch of `frames` at `start`, a few samples either way.
double BestCorrelation(const std::vector<float>& frames, size_t start, const float* reference)
{
    double best = -1.0;
    for (long lag = -kLagRange; lag <= kLagRange; ++lag) {
        const long at = long(start) + lag;
        if (at >= 0 && size_t(at) + kCompared <= frames.size())
            best = std::max(best, Correlation(frames.data() + at, reference, kCompared));
    }
    return best;
}

struct Pause {
    size_t begin = 0; // the first silent frame
    size_t end = 0;   // the first frame that sounds again
};

// The longest run of exact silence after `from` that sound follows.
std::optional<Pause> LongestPause(const std::vector<float>& frames, size_t from)
{
    std::optional<Pause> longest;
    size_t i = from;
    while (i < frames.size()) {
        if (frames[i] != 0.0f) {
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < frames.size() && frames[i] == 0.0f)
            ++i;
        if (i < frames.size() && (!longest || i - begin > longest->end - longest->begin))
            longest = Pause{begin, i};
    }
    return longest;
}

// The disk audio driver, writing into a fresh file.
LaunchSettings DiskAudio()
{
    std::filesystem::remove(kAudioFile);
    LaunchSettings settings;
    settings.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", kAudioFile}};
    return settings;
}

class PlayerMenuAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Open()) << "no X display";
        ASSERT_TRUE(program.Started());
    }

    TestDisplay display;
    Program program{DiskAudio()};
};

TEST_F(PlayerMenuAudioTest, StopThenPlayStartsTheMusicAgainFromItsBeginning)
{
    const Window window = display.FindWindow(kCaption, 20s, program.Id());
    ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    ASSERT_TRUE(display.WaitForMenu(window, kPlayerMenuLeft, 30s)) << "no Player Menu";
    // The menu starts collapsed to its title bar; its arrow opens it.
    display.Click(window, kPlayerMenuLeft + kCollapseArrowDx, kTitleBarY);
    // Let the music run well past its opening before it is stopped.
    std::this_thread::sleep_for(2s);
    display.Click(window, kStopX, kButtonsY);
    std::this_thread::sleep_for(500ms);
    display.Click(window, kPlayX, kButtonsY);
    std::this_thread::sleep_for(2s);
    display.Key(XK_Escape);
    const std::optional<int> exitCode = program.WaitForExit(20s);
    ASSERT_TRUE(exitCode.has_value()) << "Escape did not end the run; " << program.HangReport();
    EXPECT_EQ(*exitCode, 0);

    const std::vector<float> frames = ReadFrames(kAudioFile);
    // The music starts at the first sound written; its first half second is the reference.
    const auto sound = std::find_if(frames.begin(), frames.end(), [](float f) { return f != 0.0f; });
    ASSERT_NE(sound, frames.end()) << "no music was written";
    const size_t opening = size_t(sound - frames.begin());
    ASSERT_GE(frames.size(), opening + kCompared);
    const float* reference = frames.data() + opening;

    // The pause between Stop and Play marks the press.
    const std::optional<Pause> pause = LongestPause(frames, opening + kCompared);
    ASSERT_TRUE(pause.has_value()) << "the music never stopped and sounded again";
    EXPECT_GE(pause->end - pause->begin, kShortestPause) << "no pause between Stop and Play";
    ASSERT_GE(pause->begin, opening + 2 * kCompared) << "stopped too early to tell";
    ASSERT_GE(frames.size(), pause->end + kCompared + size_t(kLagRange)) << "too little written after Play";

    EXPECT_GT(BestCorrelation(frames, pause->end, reference), 0.95) << "after Play the music is not its opening";
    EXPECT_LT(BestCorrelation(frames, pause->begin - kCompared, reference), 0.5)
        << "the music was at its opening before Stop too";
}
} // namespace
