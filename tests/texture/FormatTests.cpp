/*
 * Pins down the format helpers: bit sizes, names, sRGB relabelling and pitch computation.
 * Expectations are mostly tables of raw format numbers, which F casts to the enum so that gaps and
 * out-of-range values can be tested too. The name table is also compared with the installed
 * header, and it decides which values the size and validity sweep expects to be accepted.
 */
#include "DirectXTex.h"
#include "DxgiFormatNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

using namespace DirectX;

namespace {

DXGI_FORMAT F(unsigned value)
{
    return static_cast<DXGI_FORMAT>(value);
}

// Expected size for one raw format number; 0 bits means the value has no pixel size.
struct BppCase {
    unsigned format;
    size_t bits;
};

// One or more values from every size group, with the group boundaries.
const BppCase bppCases[] = {
    {0, 0},    {1, 128},  {4, 128},  {5, 96},   {8, 96},   {9, 64},   {22, 64},  {23, 32},  {28, 32},
    {47, 32},  {48, 16},  {59, 16},  {60, 8},   {65, 8},   {66, 1},   {67, 32},  {68, 32},  {69, 32},
    {70, 4},   {71, 4},   {72, 4},   {73, 8},   {77, 8},   {78, 8},   {79, 4},   {81, 4},   {82, 8},
    {84, 8},   {85, 16},  {86, 16},  {87, 32},  {89, 32},  {93, 32},  {94, 8},   {96, 8},   {98, 8},
    {99, 8},   {100, 32}, {101, 32}, {102, 64}, {103, 12}, {104, 24}, {105, 24}, {106, 12}, {107, 32},
    {108, 64}, {109, 64}, {110, 12}, {111, 8},  {112, 8},  {113, 8},  {114, 16}, {115, 16}, {116, 0},
    {129, 0},  {130, 16}, {131, 16}, {132, 24}, {133, 0},  {189, 0},  {190, 0},  {191, 0},  {0xFFFFFFFFu, 0},
};

TEST(TextureFormats, BitsPerPixelMatchesTheFormatTable)
{
    for (const auto& c : bppCases)
        EXPECT_EQ(BitsPerPixel(F(c.format)), c.bits) << "format " << c.format;
}

// Sweeps 0 to 255 so that names, sizes and validity cannot drift apart. Values 189 and 190 are
// valid and named but have no size, hence the two exceptions.
TEST(TextureFormats, EveryNamedFormatExceptSamplerFeedbackHasAPixelSize)
{
    for (unsigned value = 0; value < 256; ++value) {
        const bool named = std::string(DXGIFormatName(F(value))) != "unknown";
        const bool sized = BitsPerPixel(F(value)) > 0;
        EXPECT_EQ(sized, named && value != 189 && value != 190) << "format " << value;
        EXPECT_EQ(IsValid(F(value)), named) << "format " << value;
    }
}

TEST(TextureFormats, MakeSRGBRelabelsTheColourFormatsOnly)
{
    const std::pair<unsigned, unsigned> cases[] = {
        {28, 29},
        {71, 72},
        {74, 75},
        {77, 78},
        {87, 91},
        {88, 93},
        {98, 99},
        // Unchanged: already sRGB, typeless, formats without an sRGB form.
        {29, 29},
        {72, 72},
        {99, 99},
        {27, 27},
        {70, 70},
        {90, 90},
        {80, 80},
        {83, 83},
        {95, 95},
        {2, 2},
        {61, 61},
        {11, 11},
        {0, 0},
        {500, 500},
    };
    // Relabelling changes only how the data is interpreted, so the bit size has to stay the same.
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(MakeSRGB(F(from)), F(to)) << "format " << from;
        EXPECT_EQ(BitsPerPixel(MakeSRGB(F(from))), BitsPerPixel(F(from)));
    }
    // Only pairs that change are checked here, because the unchanged ones include formats that are
    // sRGB already, such as 29.
    for (const auto& [from, to] : cases) {
        if (from != to) {
            EXPECT_TRUE(IsSRGB(F(to)) && !IsSRGB(F(from))) << "format " << from;
        }
    }
}

// Picks values on both sides of the gaps: 115 and 116, 129 and 130, 132 and 133, 188 to 191.
TEST(TextureFormats, NameTableSpotValues)
{
    const std::pair<unsigned, const char*> cases[] = {
        {28, "R8G8B8A8_UNORM"},
        {1, "R32G32B32A32_TYPELESS"},
        {106, "420_OPAQUE"},
        {115, "B4G4R4A4_UNORM"},
        {130, "P208"},
        {132, "V408"},
        {189, "SAMPLER_FEEDBACK_MIN_MIP_OPAQUE"},
        {190, "SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE"},
        {0, "unknown"},
        {116, "unknown"},
        {129, "unknown"},
        {133, "unknown"},
        {188, "unknown"},
        {191, "unknown"},
        {0xFFFFFFFFu, "unknown"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_STREQ(DXGIFormatName(F(value)), name) << "format " << value;
}

// The table must list exactly the enumerators of the installed dxgiformat.h.
TEST(TextureFormats, NameTableAgreesWithTheInstalledHeader)
{
    std::ifstream header("/usr/include/directx/dxgiformat.h");
    if (!header)
        GTEST_SKIP() << "dxgiformat.h not installed";
    std::map<unsigned, std::string> expected;
    // Takes only lines with a decimal value, so a hexadecimal enumerator does not match. UNKNOWN
    // is left out below because the name function answers with lowercase "unknown" for 0.
    const std::regex enumerator(R"(^\s*DXGI_FORMAT_(\w+)\s*=\s*(\d+)\s*,?\s*$)");
    std::string line;
    std::smatch match;
    while (std::getline(header, line))
        if (std::regex_match(line, match, enumerator) && match[1] != "UNKNOWN")
            expected[static_cast<unsigned>(std::stoul(match[2]))] = match[1];
    // The count is 1 to 115, 130 to 132, and 189 with 190: 115 + 3 + 2 = 120. A header with
    // another set of formats stops the test here.
    ASSERT_EQ(expected.size(), 120u);

    // Runs well past the highest named value, so extra names in the table are caught as well as
    // absent ones.
    for (unsigned value = 0; value < 1024; ++value) {
        const auto it = expected.find(value);
        EXPECT_STREQ(DXGIFormatName(F(value)), it == expected.end() ? "unknown" : it->second.c_str())
            << "format " << value;
    }
}

// Block formats round both sides up to 4 pixels: format 71 at 5x5 is 2x2 blocks of 8 bytes, giving
// a row of 16 and a slice of 32. Paired formats round the width up to 2: format 107 at width 3 is
// 2 pairs of 4 bytes. Format 66 has 1 bit per pixel, so 9 pixels take 2 bytes.
TEST(TextureFormats, ComputePitchCountsBlocksPairsAndBits)
{
    struct Case {
        unsigned format;
        size_t width, height, rowPitch, slicePitch;
    } cases[] = {
        {71, 1, 1, 8, 8},   {71, 5, 5, 16, 32},  {71, 8, 4, 16, 16}, {77, 8, 8, 32, 64}, {80, 4, 12, 8, 24},
        {98, 3, 3, 16, 16}, {28, 3, 2, 12, 24},  {6, 2, 1, 24, 24},  {66, 9, 2, 2, 4},   {107, 3, 1, 8, 8},
        {68, 4, 1, 8, 8},   {108, 3, 1, 16, 16}, {2, 1, 1, 16, 16},  {85, 3, 3, 6, 18},
    };
    for (const auto& c : cases) {
        size_t row = 0, slice = 0;
        ASSERT_EQ(ComputePitch(F(c.format), c.width, c.height, row, slice), S_OK) << "format " << c.format;
        EXPECT_EQ(row, c.rowPitch) << "format " << c.format;
        EXPECT_EQ(slice, c.slicePitch) << "format " << c.format;
    }
}

TEST(TextureFormats, ComputePitchRejectsUnknownPlanarAndOverflowingSizes)
{
    // Starting from 1 means the final check on row can pass only if a failing call wrote 0 to it.
    size_t row = 1, slice = 1;
    EXPECT_FALSE(SUCCEEDED(ComputePitch(DXGI_FORMAT_UNKNOWN, 4, 4, row, slice)));
    EXPECT_FALSE(SUCCEEDED(ComputePitch(DXGI_FORMAT_NV12, 4, 4, row, slice)));
    // At 16 bytes per pixel this width overflows the row pitch itself.
    EXPECT_FALSE(SUCCEEDED(ComputePitch(DXGI_FORMAT_R32G32B32A32_FLOAT, SIZE_MAX / 8, 1, row, slice)));
    // Here the row is 2^20 * 4 = 2^22 bytes and fits; only multiplying by the height overflows.
    EXPECT_FALSE(SUCCEEDED(ComputePitch(DXGI_FORMAT_R8G8B8A8_UNORM, 1u << 20, SIZE_MAX / 1024, row, slice)));
    EXPECT_EQ(row, 0u);
}

} // namespace
