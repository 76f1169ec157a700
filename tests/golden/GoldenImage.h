#pragma once
// Golden images: a rendered frame compared with its committed reference PNG within a
// tolerance. A pixel differs when one of its colour channels is further from the reference
// than `channelDifference`; the frame matches while no more than `differingShare` of its
// pixels differ. On a mismatch the actual frame and a difference image are written to the
// test output folder and named in the failure message.
//
// Regenerating the references after an intended change of the picture: run the tests with
// KELVANE_UPDATE_GOLDEN=1 (scripts/update-golden does that); each check then writes the
// frame as its reference instead of comparing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
};

struct GoldenTolerance {
    int channelDifference;
    double differingShare;
};

// Rasteriser noise between runs, thread counts and builds is zero on this machine; this
// tolerance leaves room for rounding differences of a rewritten but equal shader (a few
// levels on scattered pixels) and fails a frame where a light term is dropped.
inline constexpr GoldenTolerance kGoldenTolerance{4, 0.002};

struct GoldenComparison {
    size_t differing = 0; // pixels beyond the channel difference
    size_t total = 0;
    int largestDifference = 0;
};

bool ReadPng(const std::filesystem::path& path, RgbaImage& image, std::string& error);
bool WritePng(const std::filesystem::path& path, const RgbaImage& image);

// Same-sized images only.
GoldenComparison CompareImages(const RgbaImage& actual, const RgbaImage& reference, int channelDifference);
// The reference dimmed to a third, with each differing pixel in red (brighter for larger
// differences), so that a person sees where the frames part.
RgbaImage DifferenceImage(const RgbaImage& actual, const RgbaImage& reference, int channelDifference);

// Empty when `actual` matches `<referenceFolder>/<name>.png`; otherwise what differs and where
// the actual and difference images were written.
std::string CheckGolden(const std::filesystem::path& referenceFolder, const std::string& name, const RgbaImage& actual,
                        GoldenTolerance tolerance = kGoldenTolerance);
