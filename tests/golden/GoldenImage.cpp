/*
 * Compares a rendered frame with a stored PNG reference and explains any mismatch in text.
 * CheckGolden drives the rest: it loads the reference, checks that the sizes agree, counts the
 * pixels that differ too much and, on failure, leaves images in the output folder for inspection.
 * When an environment variable asks for it, the frame is written as the new reference instead and
 * nothing is compared. Pixels are tightly packed 8-bit RGBA throughout.
 */
#include "GoldenImage.h"

#include <DirectXTex.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// Only the exact value "1" switches updating on; unset or "true" still compares.
bool UpdatingReferences()
{
    const char* update = std::getenv("KELVANE_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

std::filesystem::path OutputFolder()
{
    const std::filesystem::path folder = std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / "golden";
    std::filesystem::create_directories(folder);
    return folder;
}

// Largest difference among red, green and blue; alpha is ignored. The bytes are promoted to int
// before subtracting, so 10 - 20 is -10 and does not wrap. (10, 20, 30) against (12, 15, 30) gives
// 5.
int ChannelDistance(const uint8_t* a, const uint8_t* b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

} // namespace

// On failure only the error is set and the image keeps its old contents; on success the error is
// left alone.
bool ReadPng(const std::filesystem::path& path, RgbaImage& image, std::string& error)
{
    DirectX::ScratchImage scratch;
    DirectX::TexMetadata meta{};
    const HRESULT result = DirectX::LoadFromWICFile(path.wstring().c_str(), DirectX::WIC_FLAGS_NONE, &meta, scratch);
    // The copy below assumes four bytes per pixel in RGBA order, so other formats are refused
    // rather than converted.
    if (FAILED(result) || meta.format != DXGI_FORMAT_R8G8B8A8_UNORM) {
        error = "cannot read " + path.string() + " as an 8-bit RGBA PNG";
        return false;
    }
    const DirectX::Image& pixels = scratch.GetImages()[0];
    image.width = static_cast<uint32_t>(pixels.width);
    image.height = static_cast<uint32_t>(pixels.height);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Copied row by row because rowPitch may be larger than width * 4; the result has no padding
    // between rows.
    for (size_t y = 0; y < pixels.height; ++y)
        std::copy_n(pixels.pixels + y * pixels.rowPitch, pixels.width * 4, image.rgba.data() + y * pixels.width * 4);
    return true;
}

bool WritePng(const std::filesystem::path& path, const RgbaImage& image)
{
    // The DirectX view needs a non-const pointer and does not own the pixels, so this copy must
    // outlive the save.
    std::vector<uint8_t> pixels = image.rgba;
    const DirectX::Image view{image.width,      image.height,  DXGI_FORMAT_R8G8B8A8_UNORM,
                              image.width * 4u, pixels.size(), pixels.data()};
    return SUCCEEDED(DirectX::SaveToWICFile(view, DirectX::WIC_FLAGS_NONE, DirectX::GetWICCodec(DirectX::WIC_CODEC_PNG),
                                            path.wstring().c_str()));
}

// Both images must have the same size, since the reference is indexed by the frame's pixel count.
// CheckGolden tests this first.
GoldenComparison CompareImages(const RgbaImage& actual, const RgbaImage& reference, int channelDifference)
{
    GoldenComparison comparison;
    comparison.total = static_cast<size_t>(actual.width) * actual.height;
    for (size_t i = 0; i < comparison.total; ++i) {
        const int distance = ChannelDistance(&actual.rgba[i * 4], &reference.rgba[i * 4]);
        comparison.largestDifference = std::max(comparison.largestDifference, distance);
        if (distance > channelDifference)
            ++comparison.differing;
    }
    return comparison;
}

RgbaImage DifferenceImage(const RgbaImage& actual, const RgbaImage& reference, int channelDifference)
{
    RgbaImage difference{actual.width, actual.height, std::vector<uint8_t>(actual.rgba.size())};
    for (size_t i = 0; i < difference.rgba.size(); i += 4) {
        uint8_t* out = &difference.rgba[i];
        const int distance = ChannelDistance(&actual.rgba[i], &reference.rgba[i]);
        if (distance > channelDifference) {
            // Differing pixels turn red, from mid-brightness upwards: a distance of 10 gives 148,
            // and from 64 on the value is capped at 255.
            out[0] = static_cast<uint8_t>(std::min(255, 128 + distance * 2));
            out[1] = out[2] = 0;
        } else {
            // Matching pixels show the reference at a third of its brightness, so the red stands
            // out but the place stays recognisable.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(reference.rgba[i + c] / 3);
        }
        out[3] = 255;
    }
    return difference;
}

// Returns an empty string on a match or a successful update, otherwise the text for the test to
// print.
std::string CheckGolden(const std::filesystem::path& referenceFolder, const std::string& name, const RgbaImage& actual,
                        GoldenTolerance tolerance)
{
    const std::filesystem::path referencePath = referenceFolder / (name + ".png");
    if (UpdatingReferences()) {
        std::filesystem::create_directories(referenceFolder);
        return WritePng(referencePath, actual) ? "" : "could not write the reference " + referencePath.string();
    }

    const std::filesystem::path actualPath = OutputFolder() / (name + "-actual.png");
    const std::filesystem::path differencePath = OutputFolder() / (name + "-diff.png");
    std::ostringstream message;
    message << name << ": ";
    RgbaImage reference;
    std::string error;
    if (!ReadPng(referencePath, reference, error)) {
        message << error << " (regenerate the references with scripts/update-golden)";
    } else if (reference.width != actual.width || reference.height != actual.height) {
        message << "the frame is " << actual.width << " x " << actual.height << ", the reference " << reference.width
                << " x " << reference.height;
    } else {
        const GoldenComparison comparison = CompareImages(actual, reference, tolerance.channelDifference);
        // A fraction from 0 to 1, multiplied by 100 only for the message: 50 of 10000 pixels is
        // 0.005, printed as 0.5%.
        const double share = static_cast<double>(comparison.differing) / static_cast<double>(comparison.total);
        if (share <= tolerance.differingShare)
            return "";
        WritePng(differencePath, DifferenceImage(actual, reference, tolerance.channelDifference));
        message << comparison.differing << " of " << comparison.total << " pixels (" << share * 100
                << "%) differ by more than " << tolerance.channelDifference << " (largest difference "
                << comparison.largestDifference << "), at most " << tolerance.differingShare * 100
                << "% may; difference image " << differencePath.string() << ",";
    }
    // Reached by all three failures, so the frame can be inspected even when no reference could be
    // read. The difference image exists only for equal sizes.
    WritePng(actualPath, actual);
    message << " actual image " << actualPath.string() << ", reference " << referencePath.string();
    return message.str();
}
