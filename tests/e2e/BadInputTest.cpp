// Every bad input a user can give the program, one row each: a spoiled file in a copy of the
// run directory, or a missing display, sound or graphics device. Each must end in its
// defined fallback (the program runs on until the window is closed) or in a clear message
// and a defined exit code; never in a crash, a hang or a sanitizer report.

// Google Test comes before the X11 headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ProgramHarness.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How a run with a bad input must go.
enum class Outcome {
    RunsUntilClosed, // the fallback holds: the window opens, frames run, closing ends it with 0
    EndsByItself,    // the program stops on its own with the row's exit code and message
};

// The exit code of a start-up that failed with a message (-1 as the shell sees it).
constexpr int kStartFailed = 255;

struct BadInput {
    const char* name;
    std::function<void(const fs::path& runDirectory)> spoil;
    std::vector<e2e::EnvironmentChange> environment;
    Outcome outcome;
    int exitCode = 0;
    const char* message = nullptr;             // must appear in the program's output
    std::optional<std::pair<int, int>> size{}; // the window's client size, when the row fixes it
    bool toldOnce = false;                     // the message appears once, not for each retry
};

std::function<void(const fs::path&)> Replace(const char* file, std::string text)
{
    return [=](const fs::path& run) { e2e::WriteText(run / file, text); };
}

std::function<void(const fs::path&)> Remove(const char* file)
{
    return [=](const fs::path& run) { fs::remove(run / file); };
}

// A model gone or spoiled, with its cache gone too so that the model itself is read.
std::function<void(const fs::path&)> RemoveModel(const char* model)
{
    return [=](const fs::path& run) {
        fs::remove(run / model);
        fs::remove(fs::path(run / model).replace_extension("assbin"));
    };
}

std::function<void(const fs::path&)> ReplaceModel(const char* model, std::string text)
{
    return [=](const fs::path& run) {
        e2e::WriteText(run / model, text);
        fs::remove(fs::path(run / model).replace_extension("assbin"));
    };
}

std::function<void(const fs::path&)> Unchanged()
{
    return [](const fs::path&) {};
}

std::string Options(const std::string& width, const std::string& height)
{
    return "<PlayerOptions><Graphics><Width>" + width + "</Width><Height>" + height +
           "</Height></Graphics></PlayerOptions>";
}

// Bytes that no reader accepts: a text header followed by binary noise.
std::string Garbage()
{
    std::string bytes = "this is not what the reader expects\n";
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    return bytes;
}

const char* const kMusic = "data/sound/349_604_2.8.0.3.mp3";
const char* const kActor = "data/actors/lamp.xml"; // the world's actor "Lamp"
const char* const kStaticModel = "data/models/crate/crate.obj";
const char* const kSkinnedModel = "data/models/figure/figure.gltf";

const std::vector<BadInput>& Rows()
{
    static const std::vector<BadInput> rows{
        // Options: the defaults hold where the file says nothing usable.
        {"OptionsFileMalformed",
         Replace("application_options.xml", "<PlayerOptions><Graphics><Width>"),
         {},
         Outcome::RunsUntilClosed,
         0,
         nullptr,
         std::pair{800, 600}},
        {"OptionsWithoutPlayerOptions",
         Replace("application_options.xml", "<Graphics><Width>300</Width></Graphics>"),
         {},
         Outcome::RunsUntilClosed,
         0,
         nullptr,
         std::pair{800, 600}},
        {"OptionsSizeZero", Replace("application_options.xml", Options("0", "0")), {}, Outcome::RunsUntilClosed},
        {"OptionsSizeNegative",
         Replace("application_options.xml", Options("-5", "-600")),
         {},
         Outcome::RunsUntilClosed},
        {"OptionsSizeNotANumber",
         Replace("application_options.xml", Options("wide", "1e9")),
         {},
         Outcome::RunsUntilClosed},
        {"OptionsSizeHuge",
         Replace("application_options.xml", Options("100000", "100000")),
         {},
         Outcome::EndsByItself,
         kStartFailed,
         "Could not create the render window."},
        // The main menu world: without it there is nothing to show, so the run ends.
        {"MainMenuMissing",
         Remove("main_menu.xml"),
         {},
         Outcome::EndsByItself,
         0,
         "The main menu world could not be loaded"},
        {"MainMenuMalformed",
         Replace("main_menu.xml", "<World><Actors><Actor resource=\"x\">"),
         {},
         Outcome::EndsByItself,
         0,
         "The main menu world could not be loaded"},
        {"MainMenuWithoutWorld",
         Replace("main_menu.xml", "<Actors/>"),
         {},
         Outcome::EndsByItself,
         0,
         "The main menu world could not be loaded"},
        {"MainMenuBinaryNoise",
         Replace("main_menu.xml", Garbage()),
         {},
         Outcome::EndsByItself,
         0,
         "The main menu world could not be loaded"},
        // Actors: one that cannot be built is skipped, the others are created.
        {"ActorFileMissing", Remove(kActor), {}, Outcome::RunsUntilClosed},
        {"ActorFileMalformed",
         Replace(kActor, "<Actor><TransformComponent><Position x=\"1\""),
         {},
         Outcome::RunsUntilClosed},
        {"ActorValuesNotNumbers",
         Replace(kActor, "<Actor><TransformComponent><Position x=\"far\" y=\"\" z=\"1e999\"/>"
                         "<Rotation x=\"nan\"/><Scale x=\"-0\"/></TransformComponent></Actor>"),
         {},
         Outcome::RunsUntilClosed,
         0,
         "skipped actor \"Lamp\""},
        // Models: one that cannot be read leaves its actors without a mesh; a damaged cache is
        // rebuilt from the model.
        {"StaticModelMissing", RemoveModel(kStaticModel), {}, Outcome::RunsUntilClosed},
        {"StaticModelCorrupt", ReplaceModel(kStaticModel, Garbage()), {}, Outcome::RunsUntilClosed},
        {"SkinnedModelCorrupt",
         ReplaceModel(kSkinnedModel, "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [{"),
         {},
         Outcome::RunsUntilClosed},
        {"ModelCacheCorrupt",
         Replace("data/models/crate/crate.assbin", "ASSIMP.binary-dump." + Garbage()),
         {},
         Outcome::RunsUntilClosed},
        // Textures and shaders the models need.
        {"TextureCorrupt",
         Replace("data/textures/crate.dds", Garbage()),
         {},
         Outcome::RunsUntilClosed,
         0,
         "the model \"data/models/crate/crate.obj\" could not be loaded: The texture \"data/textures/crate.dds\" "
         "could not be loaded: its contents are not a valid image of its type.",
         {},
         true},
        {"TextureTruncated",
         Replace("data/textures/orb.png", "\x89PNG\r\n\x1a\n"),
         {},
         Outcome::RunsUntilClosed,
         0,
         "the model \"data/models/orb/orb.obj\" could not be loaded: The texture \"data/textures/orb.png\" could not "
         "be loaded: its image data is damaged."},
        // A shader the program cannot read or build a pipeline from stops the run with a message
        // naming the file and the system's reason.
        {"MipShaderMissing",
         Remove("GenerateMips_CS.cso"),
         {},
         Outcome::EndsByItself,
         kStartFailed,
         "The shader \"GenerateMips_CS.cso\" could not be read: The system cannot find the file specified."},
        {"EffectShaderMissing",
         Remove("Basic_VS.cso"),
         {},
         Outcome::EndsByItself,
         kStartFailed,
         "The shader \"Basic_VS.cso\" could not be read: The system cannot find the file specified."},
        {"EffectShaderCorrupt",
         Replace("Lighting2_PS.cso", Garbage()),
         {},
         Outcome::EndsByItself,
         kStartFailed,
         "\"Lighting2_PS.cso\": The parameter is incorrect."},
        {"ShadowShaderCorrupt",
         Replace("BasicShadow_VS.cso", Garbage()),
         {},
         Outcome::EndsByItself,
         kStartFailed,
         "The pipeline state \"PSOForBasicShadow\" could not be created from \"BasicShadow_VS.cso\": The parameter "
         "is incorrect."},
        // Music and sound: the program runs silently.
        {"MusicMissing", Remove(kMusic), {}, Outcome::RunsUntilClosed},
        {"MusicCorrupt", Replace(kMusic, Garbage()), {}, Outcome::RunsUntilClosed},
        {"NoAudioDevice", Unchanged(), {{"SDL_AUDIODRIVER", "no-such-audio-driver"}}, Outcome::RunsUntilClosed},
        // Devices: without a display or a graphics device the program cannot start.
        {"NoDisplay",
         Unchanged(),
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         Outcome::EndsByItself,
         kStartFailed,
         "Could not create the render window."},
        {"NoVulkanDevice",
         Unchanged(),
         {{"VK_ICD_FILENAMES", "/nonexistent/icd.json"}, {"VK_DRIVER_FILES", "/nonexistent/icd.json"}},
         Outcome::EndsByItself,
         kStartFailed,
         "No graphics adapter qualifies"},
    };
    return rows;
}

void PrintTo(const BadInput& row, std::ostream* out)
{
    *out << row.name;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsInItsFallbackOrAClearMessage)
{
    const BadInput& row = GetParam();
    const fs::path run = e2e::CopyRunDirectory(fs::path(ENGINE_TEST_OUTPUT_DIR) / "bad-inputs" / row.name);
    row.spoil(run);

    e2e::LaunchSettings settings;
    settings.executable = run / "kelvane";
    settings.environment = row.environment;
    settings.outputFile = run.parent_path() / (std::string(row.name) + ".log");
    e2e::TestDisplay display;
    ASSERT_TRUE(display.Open()) << "no X display";
    e2e::Program program(settings);
    ASSERT_TRUE(program.Started()) << std::strerror(program.StartError());

    if (row.outcome == Outcome::RunsUntilClosed) {
        // The limits are generous: start-up under the sanitizers on a busy machine is slow.
        const Window window = display.FindWindow(e2e::kCaption, 120s, program.Id());
        ASSERT_NE(window, 0u) << "no window; output:\n" << e2e::ReadText(settings.outputFile);
        if (row.size) {
            const XWindowAttributes attributes = display.Attributes(window);
            EXPECT_EQ(attributes.width, row.size->first);
            EXPECT_EQ(attributes.height, row.size->second);
        }
        // Some frames with the bad input in place, then the user closes the window.
        std::this_thread::sleep_for(3s);
        ASSERT_TRUE(program.Running()) << e2e::ReadText(settings.outputFile);
        display.RequestClose(window);
        const std::optional<int> exitCode = program.WaitForExit(60s);
        ASSERT_TRUE(exitCode.has_value())
            << "the program did not end after the close request; " << program.HangReport(settings.outputFile);
        EXPECT_EQ(*exitCode, 0);
    } else {
        const std::optional<int> exitCode = program.WaitForExit(120s);
        ASSERT_TRUE(exitCode.has_value())
            << "the program did not end by itself; " << program.HangReport(settings.outputFile);
        EXPECT_EQ(*exitCode, row.exitCode);
    }

    const std::string output = e2e::ReadText(settings.outputFile);
    if (row.message) {
        const size_t first = output.find(row.message);
        EXPECT_NE(first, std::string::npos) << "output:\n" << output;
        if (row.toldOnce && first != std::string::npos) {
            EXPECT_EQ(output.find(row.message, first + 1), std::string::npos) << "told again:\n" << output;
        }
    }
    const std::optional<std::string> crash = e2e::FindCrashReport(output);
    EXPECT_FALSE(crash.has_value()) << *crash;
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });
} // namespace
