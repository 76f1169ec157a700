/*
 * Checks how ReadApplicationOptions turns an XML file into settings. Each table row pairs a
 * document with the expected return value and the complete expected options; the parameterised
 * test writes the document to disk, reads it into default options and compares the two sets field
 * by field. Expected options are built by changing defaults, so a row also shows that the settings
 * it leaves out stay as they were. A separate test covers a path with no file and pins down the
 * main defaults the rows rely on.
 */
#include "app/ApplicationOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {
struct OptionsCase {
    const char* name;
    const char* xml;
    bool expectedResult;
    ApplicationOptions expected;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
ApplicationOptions With(void (*change)(ApplicationOptions&))
{
    ApplicationOptions options;
    change(options);
    return options;
}

// The case name in the file name keeps cases from overwriting each other. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before the path is
// returned.
std::filesystem::path WriteOptionsFile(const std::string& caseName, const std::string& xml)
{
    const auto path = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / ("options_" + caseName + ".xml");
    std::ofstream(path) << xml;
    return path;
}

// A field added to ApplicationOptions needs a line here, or a wrong value in it would go unnoticed
// in every case.
void ExpectSameOptions(const ApplicationOptions& actual, const ApplicationOptions& expected)
{
    EXPECT_EQ(actual.renderer, expected.renderer);
    EXPECT_EQ(actual.runFullSpeed, expected.runFullSpeed);
    EXPECT_EQ(actual.fullScreen, expected.fullScreen);
    EXPECT_EQ(actual.fullScreenMax, expected.fullScreenMax);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.debugUI, expected.debugUI);
    EXPECT_FLOAT_EQ(actual.sfxVolume, expected.sfxVolume);
    EXPECT_FLOAT_EQ(actual.musicVolume, expected.musicVolume);
}

const OptionsCase kCases[] = {
    {"complete",
     "<PlayerOptions><Graphics><DebugUI>true</DebugUI><FullScreen>false</FullScreen>"
     "<FullScreenMax>true</FullScreenMax><RunFullSpeed>false</RunFullSpeed><Width>1280</Width>"
     "<Height>720</Height><Renderer>Direct3D 12</Renderer></Graphics>"
     "<Sound musicVolume=\"0.8\" sfxVolume=\"1\"/></PlayerOptions>",
     true, With([](ApplicationOptions& o) {
         // The document's other values equal the defaults, so only these three differ.
         o.width = 1280;
         o.height = 720;
         o.musicVolume = 0.8f;
     })},
    {"hex_and_padded_negative_sizes",
     "<PlayerOptions><Graphics><Width>0x500</Width><Height>  -5</Height></Graphics></PlayerOptions>", true,
     With([](ApplicationOptions& o) {
         // 0x500 is 5 · 256 = 1280. Leading spaces are skipped, and a negative size is passed on
         // without a range check.
         o.width = 1280;
         o.height = -5;
     })},
    {"size_beyond_32_bits_saturates",
     "<PlayerOptions><Graphics><Width>99999999999</Width><Height>-99999999999</Height></Graphics></PlayerOptions>",
     true, With([](ApplicationOptions& o) {
         // Values are clamped, not wrapped: keeping the low 32 bits of 99999999999 would give
         // 1215752191 instead.
         o.width = INT32_MAX;
         o.height = INT32_MIN;
     })},
    {"non_numeric_size_reads_zero", "<PlayerOptions><Graphics><Width>wide</Width></Graphics></PlayerOptions>", true,
     With([](ApplicationOptions& o) { o.width = 0; })},
    {"booleans_by_first_letter",
     "<PlayerOptions><Graphics><DebugUI>no</DebugUI><FullScreen>yes</FullScreen>"
     "<FullScreenMax>0</FullScreenMax><RunFullSpeed>True</RunFullSpeed></Graphics></PlayerOptions>",
     true, With([](ApplicationOptions& o) {
         o.debugUI = false;
         o.fullScreen = true;
         o.fullScreenMax = false;
         o.runFullSpeed = true;
     })},
    {"empty_elements_keep_values",
     "<PlayerOptions><Graphics><DebugUI/><Width></Width><Renderer/></Graphics></PlayerOptions>", true,
     ApplicationOptions{}},
    {"renderer_name_exact", "<PlayerOptions><Graphics><Renderer>Direct3D 11</Renderer></Graphics></PlayerOptions>",
     true, With([](ApplicationOptions& o) { o.renderer = RendererKind_Direct3D11; })},
    {"renderer_name_wrong_case_ignored",
     "<PlayerOptions><Graphics><Renderer>direct3d 11</Renderer></Graphics></PlayerOptions>", true,
     ApplicationOptions{}},
    {"only_first_renderer_counts",
     "<PlayerOptions><Graphics><Renderer>bogus</Renderer><Renderer>OpenGL</Renderer></Graphics></PlayerOptions>", true,
     ApplicationOptions{}},
    {"only_first_graphics_counts",
     "<PlayerOptions><Graphics><Width>1024</Width></Graphics><Graphics><Width>640</Width><Height>480</Height></"
     "Graphics></PlayerOptions>",
     true, With([](ApplicationOptions& o) { o.width = 1024; })},
    {"sound_attributes", "<PlayerOptions><Sound musicVolume=\"  0.25dB\" sfxVolume=\"loud\"/></PlayerOptions>", true,
     With([](ApplicationOptions& o) {
         // The number is read up to the first character that does not fit, so "  0.25dB" gives
         // 0.25. Text with no number gives 0, unlike a missing attribute, which keeps the old
         // value.
         o.musicVolume = 0.25f;
         o.sfxVolume = 0.0f;
     })},
    {"sound_missing_attribute_keeps_value", "<PlayerOptions><Sound sfxVolume=\"0.5\"/></PlayerOptions>", true,
     With([](ApplicationOptions& o) { o.sfxVolume = 0.5f; })},
    {"other_root_changes_nothing", "<Options><Graphics><Width>1024</Width></Graphics></Options>", false,
     ApplicationOptions{}},
    {"malformed_xml", "<PlayerOptions><Graphics><Width>1024</Width></Graphics>", false, ApplicationOptions{}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures; without it
// the struct would appear as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadApplicationOptionsCases : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ReadApplicationOptionsCases, UpdatesOnlyWhatTheFileSets)
{
    const OptionsCase& c = GetParam();
    const auto path = WriteOptionsFile(c.name, c.xml);

    ApplicationOptions options;
    EXPECT_EQ(ReadApplicationOptions(options, path.wstring()), c.expectedResult);
    // Compared after a false result too: a wrong root or malformed XML must leave the options
    // untouched, even where a Width of 1024 could be read.
    ExpectSameOptions(options, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadApplicationOptionsCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadApplicationOptions, MissingFileKeepsDefaults)
{
    ApplicationOptions options;
    EXPECT_FALSE(ReadApplicationOptions(options, L"no_such_directory/application_options.xml"));
    ExpectSameOptions(options, ApplicationOptions{});
    EXPECT_EQ(options.width, 800);
    EXPECT_EQ(options.height, 600);
    EXPECT_EQ(options.renderer, RendererKind_Direct3D12);
    EXPECT_TRUE(options.debugUI);
}
} // namespace
