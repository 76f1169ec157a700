// The music commands: parsing, failures that change nothing, MCI's play /
// pause / seek semantics, and the demo track really sounding.
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Passes no reply buffer and no callback window, so the error code is the whole result; 0 means
// success.
MCIERROR Send(const std::wstring& command)
{
    return mciSendStringW(command.c_str(), nullptr, 0, 0);
}

// Folds a failure into the text as "error N", so one string comparison checks both the call and
// its reply. The initial "unset" shows up if a call reports success without writing a reply.
std::wstring Status(const std::wstring& device, const std::wstring& item)
{
    wchar_t reply[64] = L"unset";
    const MCIERROR error = mciSendStringW((L"status " + device + L" " + item).c_str(), reply, 64, 0);
    return error == 0 ? std::wstring(reply) : L"error " + std::to_wstring(error);
}

// Needs an open device: for any other, Status returns "error N" and std::stol throws on it.
long PositionMs(const std::wstring& device)
{
    return std::stol(Status(device, L"position"));
}

// Polls until the device has played at least `ms`; the bound only keeps a broken
// build from hanging.
bool WaitForPosition(const std::wstring& device, long ms)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        // Asking for the mode first ends the wait at once when the track has stopped, paused or
        // been closed, and keeps PositionMs from parsing an error text.
        if (Status(device, L"mode") != L"playing")
            return false;
        if (PositionMs(device) >= ms)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A mono 16-bit sine tone as a WAV file.
void WriteTone(const fs::path& path, double seconds)
{
    const uint32_t rate = 22050;
    // 5.0 seconds give 110250 frames and 0.2 seconds give 4410; the lengths and end positions
    // expected below follow from these counts.
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440.0 * i / rate));
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = frames * 2;
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the
    // samples, so 36 + 8820 = 8856 for the 0.2 second tone.
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, one channel, the sample rate, 44100 bytes per second,
    // 2 bytes per frame, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// Each test works in a scratch directory, so that devices are named by
// relative paths as the program names them.
class MciTest : public ::testing::Test {
protected:
    // The old directory is saved before the switch so that TearDown can return to it. The files
    // are written anew for each test.
    void SetUp() override
    {
        original_ = fs::current_path();
        scratch_ = fs::path(ENGINE_TEST_OUTPUT_DIR) / "mci-scratch";
        fs::create_directories(scratch_);
        fs::current_path(scratch_);
        WriteTone("tone.wav", 5.0);
        WriteTone("short.wav", 0.2);
        std::ofstream("junk.mp3") << "this is not music at all";
    }

    // Open devices outlive the fixture object, and a second open of the same name fails with
    // MCIERR_DEVICE_OPEN, so whatever a test left open is closed here, also after a failed
    // assertion.
    void TearDown() override
    {
        for (const wchar_t* device : {L"tone.wav", L"short.wav", L"data/sound/349_604_2.8.0.3.mp3"})
            Send(std::wstring(L"close ") + device); // ignored where not open
        fs::current_path(original_);
    }

    fs::path original_;
    fs::path scratch_;
};

// A playing tone.wav is the witness: every bad command must return its own code and leave that
// device playing.
TEST_F(MciTest, FailuresReturnAnErrorAndChangeNothing)
{
    ASSERT_EQ(Send(L"open tone.wav type mpegvideo"), 0u);
    ASSERT_EQ(Send(L"play tone.wav"), 0u);
    const struct {
        const wchar_t* command;
        MCIERROR expected;
    } cases[] = {
        {L"", MCIERR_MISSING_COMMAND_STRING},
        {L"   ", MCIERR_MISSING_COMMAND_STRING},
        {L"fly tone.wav", MCIERR_UNRECOGNIZED_COMMAND},
        {L"play", MCIERR_MISSING_DEVICE_NAME},
        {L"play missing.mp3", MCIERR_INVALID_DEVICE_NAME},
        {L"seek missing.mp3 to start", MCIERR_INVALID_DEVICE_NAME},
        {L"close missing.mp3", MCIERR_INVALID_DEVICE_NAME},
        {L"open missing.mp3 type mpegvideo", MCIERR_FILE_NOT_FOUND},
        {L"open . type mpegvideo", MCIERR_FILE_NOT_FOUND},
        {L"open junk.mp3 type mpegvideo", MCIERR_INVALID_FILE},
        {L"open tone.wav type mpegvideo", MCIERR_DEVICE_OPEN},
        {L"open short.wav type", MCIERR_MISSING_PARAMETER},
        {L"open short.wav alias music", MCIERR_UNRECOGNIZED_KEYWORD},
        {L"open \"short.wav type mpegvideo", MCIERR_NO_CLOSING_QUOTE},
        {L"seek tone.wav", MCIERR_MISSING_PARAMETER},
        {L"seek tone.wav to middle", MCIERR_UNRECOGNIZED_KEYWORD},
        {L"play tone.wav from 0", MCIERR_UNRECOGNIZED_KEYWORD},
        {L"status tone.wav volume", MCIERR_UNRECOGNIZED_KEYWORD},
    };
    // The 5 second tone has to outlast this loop, since "playing" is still expected after the last
    // command.
    for (const auto& c : cases) {
        // Copying wide characters one by one into a narrow string is enough because the commands
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.command, c.command + std::wcslen(c.command)));
        EXPECT_EQ(Send(c.command), c.expected);
        EXPECT_EQ(Status(L"tone.wav", L"mode"), L"playing");
    }
    // No failed open may leave a device behind, neither under its file name nor under the refused
    // alias "music".
    for (const wchar_t* device : {L"missing.mp3", L"junk.mp3", L"short.wav", L"music"})
        EXPECT_EQ(Status(device, L"mode"), L"error " + std::to_wstring(MCIERR_INVALID_DEVICE_NAME)) << device;

    // "playing" needs 8 characters with its terminator, so a buffer of 3 must give an overflow
    // error rather than a shortened reply.
    wchar_t tiny[3];
    EXPECT_EQ(mciSendStringW(L"status tone.wav mode", tiny, 3, 0), static_cast<MCIERROR>(MCIERR_PARAM_OVERFLOW));
    wchar_t text[128];
    EXPECT_TRUE(mciGetErrorStringW(MCIERR_FILE_NOT_FOUND, text, 128));
    EXPECT_STREQ(text, L"Cannot find the specified file.");
}

TEST_F(MciTest, PlayContinuesFromThePositionAndSeekToStartRewinds)
{
    ASSERT_EQ(Send(L"open tone.wav type mpegvideo"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"stopped");
    // 110250 frames at 22050 per second are 5000 milliseconds.
    EXPECT_EQ(Status(L"tone.wav", L"length"), L"5000");
    ASSERT_EQ(Send(L"play tone.wav"), 0u);
    // Moves well away from 0, so that a restart would show as a smaller position in the checks
    // that follow.
    ASSERT_TRUE(WaitForPosition(L"tone.wav", 300));

    // Playing again changes nothing: no restart.
    const long beforeReplay = PositionMs(L"tone.wav");
    // The mode read next must still be "playing", so `wait` may not block until the tone has
    // ended.
    ASSERT_EQ(Send(L"play tone.wav wait"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"playing");
    EXPECT_GE(PositionMs(L"tone.wav"), beforeReplay);

    // Pause keeps the position; play continues from it.
    ASSERT_EQ(Send(L"pause tone.wav"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"paused");
    const long paused = PositionMs(L"tone.wav");
    EXPECT_GE(paused, 300);
    ASSERT_EQ(Send(L"play tone.wav"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"playing");
    EXPECT_GE(PositionMs(L"tone.wav"), paused);

    // Seek to start stops and rewinds; the next play starts from the beginning.
    ASSERT_EQ(Send(L"seek tone.wav to start"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"stopped");
    EXPECT_EQ(PositionMs(L"tone.wav"), 0);
    ASSERT_EQ(Send(L"play tone.wav"), 0u);
    EXPECT_EQ(Status(L"tone.wav", L"mode"), L"playing");
    // A fresh start has played only a moment, while `paused` is at least 300 ms; continuing from
    // the old position would fail here.
    EXPECT_LT(PositionMs(L"tone.wav"), paused);

    ASSERT_EQ(Send(L"close tone.wav"), 0u);
    EXPECT_EQ(Send(L"play tone.wav"), static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_NAME));
}

// Runs the 0.2 second tone to its end to check that the device then stops by itself, keeps its end
// position and needs a seek before it sounds again.
TEST_F(MciTest, PlayedThroughStaysAtTheEndUntilSoughtBack)
{
    ASSERT_EQ(Send(L"open short.wav type mpegvideo"), 0u);
    ASSERT_EQ(Send(L"play short.wav"), 0u);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Status(L"short.wav", L"mode") == L"playing" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Status(L"short.wav", L"mode"), L"stopped");
    // The end position is the full length: 4410 frames at 22050 per second are 200 ms.
    EXPECT_EQ(Status(L"short.wav", L"position"), L"200");
    // Playing at the end still succeeds, yet starts nothing.
    ASSERT_EQ(Send(L"play short.wav"), 0u);
    EXPECT_EQ(Status(L"short.wav", L"mode"), L"stopped") << "nothing left to play";
    ASSERT_EQ(Send(L"seek short.wav to start"), 0u);
    ASSERT_EQ(Send(L"play short.wav"), 0u);
    EXPECT_EQ(Status(L"short.wav", L"mode"), L"playing");
}

TEST_F(MciTest, WithoutAnAudioDeviceOpenFailsAndLeavesNothingOpen)
{
    // Relies on the variable being set at program start, as std::string can't be built from null.
    // The copy is needed because the setenv below may invalidate the pointer getenv returned.
    const std::string driver = std::getenv("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    EXPECT_EQ(Send(L"open tone.wav type mpegvideo"), static_cast<MCIERROR>(MCIERR_HARDWARE));
    // The name must be unknown after the failed open, not half open.
    EXPECT_EQ(Send(L"play tone.wav"), static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_NAME));
    // The environment belongs to the whole process, so the driver is put back for the open below
    // and for later tests.
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    EXPECT_EQ(Send(L"open tone.wav type mpegvideo"), 0u) << "works again once a device exists";
}

// The program's own commands on the demo track: the mixed output written by the
// disk audio driver must carry sound, not silence.
TEST_F(MciTest, DemoTrackPlaysAudibly)
{
    // The track's path is relative to the source tree, so this test leaves the scratch directory;
    // TearDown still returns to the original one.
    fs::current_path(ENGINE_SOURCE_DIR);
    const std::wstring track = L"data/sound/349_604_2.8.0.3.mp3";
    ASSERT_EQ(Send(L"open " + track + L" type mpegvideo"), 0u);
    const long length = std::stol(Status(track, L"length"));
    EXPECT_NEAR(length, 34000, 250);
    ASSERT_EQ(Send(L"play " + track), 0u);
    ASSERT_TRUE(WaitForPosition(track, 2500));
    ASSERT_EQ(Send(L"close " + track), 0u); // closes the audio device, which flushes the file

    // The mixer's output format: signed 16-bit stereo.
    std::ifstream in(ENGINE_TEST_OUTPUT_DIR "/mci-disk-audio.raw", std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the file size in bytes; half of that is the
    // number of 16-bit samples.
    std::vector<int16_t> pcm(static_cast<size_t>(in.tellg()) / 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    ASSERT_GT(pcm.size(), 44100u * 2) << "at least a second of stereo output";
    double sum = 0;
    for (int16_t s : pcm)
        sum += double(s) * s;
    // The root mean square measures loudness over the whole file. A steady sine would need an
    // amplitude of about 424 out of 32767 to reach 300.
    const double rms = std::sqrt(sum / pcm.size());
    EXPECT_GT(rms, 300.0) << "the output is (nearly) silent";
}

} // namespace
