// Texture files brought to the GPU: reader choice, the cache, and mip chains
// generated on the GPU compared with a CPU box filter.
#include "ResourceTestSupport.h"

#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/RootSignature.h"
#include "d3d12/Texture.h"
#include "d3d12/TextureCache.h"

#include <d3dx12.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Creates the directory on demand, and an existing one is no error, so callers can use the path
// without any setup.
fs::path OutputDir()
{
    const fs::path dir = fs::path(ENGINE_TEST_OUTPUT_DIR) / "d3d12-resources";
    fs::create_directories(dir);
    return dir;
}

// Replaces an existing file. The stream is a temporary that closes at the end of the statement, so
// the contents are on disk for a loader called right afterwards.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// RGBA pixels with structure (gradients) and detail (noise) so that a wrong
// filter footprint or offset shows in every level.
std::vector<uint8_t> TestPattern(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // The fixed seed makes the pattern a pure function of the size. Tests depend on this: they
    // call `TestPattern` again for the expected pixels instead of keeping the first result.
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The gradients run from 0 to 255 across the image: at width 16, x = 15 gives 15 * 255
            // / 15 = 255. The `max` avoids a division by zero for sizes such as 16x1.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1u, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1u, height - 1));
            p[2] = static_cast<uint8_t>(state >> 24);
            // Alpha stays between 128 and 255, so it varies without ever becoming transparent.
            p[3] = static_cast<uint8_t>(128 + ((state >> 16) & 127));
        }
    return pixels;
}

// Writes the pattern for this size as an RGBA PNG and returns its path. A failed write is recorded
// as a test failure, but the path is returned all the same.
fs::path WritePng(const std::string& name, uint32_t width, uint32_t height)
{
    const fs::path path = OutputDir() / name;
    const std::vector<uint8_t> pixels = TestPattern(width, height);
    EXPECT_NE(stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, pixels.data(),
                             static_cast<int>(width * 4)),
              0);
    return path;
}

// An uncompressed RGBA DDS with a full mip chain.
std::vector<uint8_t> EncodeDds(uint32_t size, uint32_t mipLevels)
{
    // One element more than needed: the header proper is 124 bytes, or 31 values, and just those
    // are copied behind the 4-byte magic.
    std::vector<uint32_t> header(32, 0);
    header[0] = 124;                                // size
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000; // caps, height, width, pixel format, mip count
    header[2] = size;
    header[3] = size;
    header[4] = size * 4;
    header[6] = mipLevels;
    header[18] = 32;         // pixel format size
    header[19] = 0x40 | 0x1; // RGB with alpha
    header[21] = 32;
    header[22] = 0x000000ff;
    header[23] = 0x0000ff00;
    header[24] = 0x00ff0000;
    header[25] = 0xff000000;
    header[26] = 0x1000 | 0x400000 | 0x8; // texture, mipmap, complex
    std::vector<uint8_t> bytes = {'D', 'D', 'S', ' '};
    bytes.resize(4 + 124);
    std::memcpy(bytes.data() + 4, header.data(), 124);
    // Levels follow each other without padding, each half the size of the one before and never
    // below 1. The red value marks the level: size 4 with 3 levels writes 16 pixels of red 0, 4 of
    // red 40 and 1 of red 80.
    for (uint32_t mip = 0, s = size; mip < mipLevels; ++mip, s = std::max(1u, s / 2))
        for (uint32_t i = 0; i < s * s; ++i)
            bytes.insert(bytes.end(), {uint8_t(mip * 40), 20, 30, 255});
    return bytes;
}

// The sRGB transfer curve for values from 0 to 1, linear near black and a power curve above.
// `ToSRGB` is its inverse, with the threshold expressed in linear light.
float ToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float ToSRGB(float c)
{
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Compares every level below 0 of `resource` with a 2x2 box filter of the
// level above (in linear light for sRGB data); returns the largest difference.
int LargestMipError(Device& device, ID3D12Resource* resource, const std::vector<uint8_t>& level0, bool srgb)
{
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    uint32_t width = static_cast<uint32_t>(desc.Width);
    uint32_t height = desc.Height;
    std::vector<float> level(level0.size());
    for (size_t i = 0; i < level0.size(); ++i) {
        const float value = level0[i] / 255.0f;
        // Alpha, each fourth byte, is stored linearly even in sRGB formats and is therefore not
        // converted.
        level[i] = srgb && i % 4 != 3 ? ToLinear(value) : value;
    }
    int largest = 0;
    // The reference for each level is built from the previous reference in floating point, not
    // from what the GPU produced. An error in one level is thus measured against the ideal chain
    // and does not shift the expectation for the next.
    for (uint32_t mip = 1; mip < desc.MipLevels; ++mip) {
        const uint32_t nextWidth = std::max(1u, width / 2), nextHeight = std::max(1u, height / 2);
        std::vector<float> next(static_cast<size_t>(nextWidth) * nextHeight * 4);
        for (uint32_t y = 0; y < nextHeight; ++y)
            for (uint32_t x = 0; x < nextWidth; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            // Clamping covers a side that has already shrunk to 1. For a 16x1
                            // image both rows of the footprint read row 0, so the result is the
                            // average of two neighbouring pixels, each counted twice.
                            const uint32_t sx = std::min(width - 1, x * 2 + dx);
                            const uint32_t sy = std::min(height - 1, y * 2 + dy);
                            sum += level[(static_cast<size_t>(sy) * width + sx) * 4 + c];
                        }
                    next[(static_cast<size_t>(y) * nextWidth + x) * 4 + c] = sum / 4;
                }
        const std::vector<uint8_t> gpu = ReadSubresource(device, resource, mip);
        EXPECT_EQ(gpu.size(), next.size()) << "mip " << mip;
        // A size mismatch, which includes the empty result of a failed readback, returns the
        // largest possible difference. The caller's limit then fails too, and the loop below never
        // reads past the end of `gpu`.
        if (gpu.size() != next.size())
            return 255;
        for (size_t i = 0; i < next.size(); ++i) {
            // Averaging happens in linear light and only the result is encoded again. Two black
            // and two white pixels average to 0.5, which encodes to about 0.735 and so to 188, not
            // to the 128 that averaging the stored bytes would give.
            const float value = srgb && i % 4 != 3 ? ToSRGB(next[i]) : next[i];
            const int expected = static_cast<int>(std::lround(value * 255.0f));
            largest = std::max(largest, std::abs(expected - static_cast<int>(gpu[i])));
        }
        level = std::move(next);
        width = nextWidth;
        height = nextHeight;
    }
    return largest;
}

// Fixture for tests that load through the texture cache. The cache is reached through static
// functions and outlives a single fixture, so it is emptied before and after each test; otherwise
// a texture loaded earlier could answer for a file of the same name.
class TextureLoadingTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        TextureCache::Clear();
    }
    void TearDown() override
    {
        FrameworkTest::TearDown();
        TextureCache::Clear();
    }

    CommandQueue& DirectQueue() { return TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT); }

    // Loads a texture and waits until its upload and mip work on the direct queue has finished, so
    // the caller can release it or compare its contents straight away.
    std::shared_ptr<Texture> Load(const std::wstring& fileName)
    {
        auto list = DirectQueue().GetCommandList();
        auto texture = list->LoadTextureFromFile(fileName);
        DirectQueue().WaitForFenceValue(DirectQueue().ExecuteCommandList(list));
        return texture;
    }
};

// Turns an exception into its message and success into an empty string, so that tests can check
// refusals and accepted calls with one comparison. Exceptions not derived from `std::exception`
// pass through.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// An empty name is treated like a name that does not exist. Both loads use one list, which is
// still executed afterwards, so a failed load must leave it fit for further use.
TEST_F(TextureLoadingTest, MissingFileIsReported)
{
    auto list = DirectQueue().GetCommandList();
    EXPECT_EQ(ErrorOf([&] { list->LoadTextureFromFile((OutputDir() / "no-such-file.png").wstring()); }),
              "File not found.");
    EXPECT_EQ(ErrorOf([&] { list->LoadTextureFromFile(L""); }), "File not found.");
    DirectQueue().ExecuteCommandList(list);
}

// The message depends on the extension as well as the bytes: the same noise is reported as invalid
// contents under `.dds` and as no known format under `.png`. The full path must be part of the
// text.
TEST_F(TextureLoadingTest, AFileThatCannotBeDecodedIsNamedWithWhatIsWrong)
{
    // A fixed sequence starting with 13 and 252, so it matches neither the DDS nor the PNG
    // signature.
    std::vector<uint8_t> noise(600);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919 + 13);
    // The magic and the header size field are right, but the file ends after 8 bytes, well short
    // of the 128 that magic and header need. This reaches the length error instead of the invalid
    // contents error.
    std::vector<uint8_t> ddsHeaderOnly = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* fault;
    } cases[] = {
        {"noise.dds", noise, "its contents are not a valid image of its type"},
        {"cut.dds", ddsHeaderOnly, "the file is shorter than its header says"},
        {"noise.png", noise, "it is in none of the image formats the program reads"},
    };
    for (const auto& bad : cases) {
        const fs::path path = OutputDir() / bad.file;
        WriteFile(path, bad.bytes);
        auto list = DirectQueue().GetCommandList();
        EXPECT_EQ(ErrorOf([&] { list->LoadTextureFromFile(path.wstring()); }),
                  "The texture \"" + path.string() + "\" could not be loaded: " + bad.fault + ".");
        DirectQueue().ExecuteCommandList(list);
        // A failed load must leave no cache entry, or a later load of a repaired file could be
        // answered from it.
        EXPECT_FALSE(TextureCache::Contains(path.wstring()));
    }
}

// A PNG has a single image, so the remaining levels come from the loader: 256 halves down to 1 in
// 9 levels.
TEST_F(TextureLoadingTest, PngGetsAFullSRGBChainMatchingABoxFilter)
{
    const fs::path path = WritePng("gradient256.png", 256, 256);
    const auto texture = Load(path.wstring());
    const D3D12_RESOURCE_DESC desc = texture->GetD3D12ResourceDesc();
    EXPECT_EQ(desc.MipLevels, 9);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(texture->GetName(), path.wstring());
    // Level 0 must match byte for byte. The check is fatal because the mip comparison starts from
    // the same pattern and would mean nothing if the upload were wrong.
    ASSERT_EQ(ReadSubresource(TestDevice(), texture->GetD3D12Resource().Get(), 0), TestPattern(256, 256));
    // A difference of 2 out of 255 is allowed per channel, since the GPU rounds each stored level
    // while the reference stays in floating point.
    EXPECT_LE(LargestMipError(TestDevice(), texture->GetD3D12Resource().Get(), TestPattern(256, 256), true), 2);
}

TEST_F(TextureLoadingTest, UAVCapableTextureIsFilledInPlace)
{
    // Square, oblong and one-pixel-high sizes. The last two reach 1 on one side before the other,
    // where the filter has to keep halving a single dimension.
    const struct {
        uint32_t width, height;
    } sizes[] = {{64, 64}, {32, 8}, {16, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // A mip count of 0 asks D3D12 for the full chain: 7 levels for 64x64, 6 for 32x8 and 5 for
        // 16x1. The format is not sRGB, as D3D12 does not allow unordered access on sRGB formats,
        // so the comparison below averages the stored values directly.
        const auto texture = TestDevice().CreateTexture(
            CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, size.width, size.height, 1, 0, 1, 0,
                                         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS));
        ASSERT_TRUE(texture->IsUAVCompatible());
        const std::vector<uint8_t> pixels = TestPattern(size.width, size.height);
        D3D12_SUBRESOURCE_DATA data{pixels.data(), static_cast<LONG_PTR>(size.width * 4),
                                    static_cast<LONG_PTR>(pixels.size())};
        auto list = DirectQueue().GetCommandList();
        // The upload fills level 0 alone. It has to be recorded before `GenerateMips`, which
        // derives the other levels from it.
        list->CopyTextureSubresource(texture, 0, 1, &data);
        list->GenerateMips(texture);
        DirectQueue().WaitForFenceValue(DirectQueue().ExecuteCommandList(list));
        EXPECT_LE(LargestMipError(TestDevice(), texture->GetD3D12Resource().Get(), pixels, false), 2);
    }
}

// The cache is keyed by the name as given, not by the file it leads to. `first` stays alive for
// the whole test, so its resource still exists when the second load asks for it.
TEST_F(TextureLoadingTest, SameNameIsDecodedOnceAndOtherSpellingsAgain)
{
    const fs::path path = WritePng("cached.png", 16, 16);
    const auto first = Load(path.wstring());
    EXPECT_TRUE(TextureCache::Contains(path.wstring()));

    // The file no longer decodes: only the cache can answer for that name.
    WriteFile(path, {1, 2, 3, 4});
    const auto second = Load(path.wstring());
    // A cache hit makes a new `Texture` object around the same D3D12 resource, so the two differ
    // as objects but share their pixels.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetD3D12Resource(), second->GetD3D12Resource());
    // The menus and the live-object report show a cached texture under its file name too.
    EXPECT_EQ(second->GetName(), path.wstring());

    // Joining with "." keeps the dot in the path, so this names the same file by a different
    // string. It misses the cache, goes to the file, which now holds 4 meaningless bytes, and
    // throws.
    const std::wstring otherSpelling = (path.parent_path() / "." / path.filename()).wstring();
    auto list = DirectQueue().GetCommandList();
    EXPECT_ANY_THROW(list->LoadTextureFromFile(otherSpelling));
    DirectQueue().ExecuteCommandList(list);
}

// Once no user holds the texture, loading the same name again must give a complete one, never an
// entry pointing at a released resource.
TEST_F(TextureLoadingTest, TextureReleasedByEveryUserIsReloadedIntact)
{
    const fs::path path = WritePng("released.png", 32, 32);
    Load(path.wstring()).reset();
    // Flushing after the last reference is dropped lets the queue finish its outstanding work
    // before the file is loaded again.
    DirectQueue().Flush();
    const auto again = Load(path.wstring());
    EXPECT_EQ(again->GetD3D12ResourceDesc().Width, 32u);
    EXPECT_EQ(ReadSubresource(TestDevice(), again->GetD3D12Resource().Get(), 0), TestPattern(32, 32));
}

// Three files with identical bytes differ just in name, so the name alone decides the outcome.
// Only the lower-case `.dds` loads; the others end up with a reader that cannot decode DDS data
// and throws.
TEST_F(TextureLoadingTest, ReaderIsChosenByTheExactExtension)
{
    const std::vector<uint8_t> dds = EncodeDds(4, 3);
    const fs::path lower = OutputDir() / "chain.dds";
    const fs::path upper = OutputDir() / "chain.DDS";
    // `std::filesystem` treats a leading dot as part of the stem, so this name has no extension at
    // all.
    const fs::path hidden = OutputDir() / ".dds";
    for (const auto& path : {lower, upper, hidden})
        WriteFile(path, dds);

    const auto texture = Load(lower.wstring());
    // A 4x4 image has exactly the three levels stored in the file, 4, 2 and 1. The last holds red
    // 80, a value that averaging the red 0 of level 0 could not produce.
    const D3D12_RESOURCE_DESC desc = texture->GetD3D12ResourceDesc();
    EXPECT_EQ(desc.MipLevels, 3);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // The file's own levels are kept, not regenerated.
    EXPECT_EQ(ReadSubresource(TestDevice(), texture->GetD3D12Resource().Get(), 2),
              (std::vector<uint8_t>{80, 20, 30, 255}));

    for (const auto& path : {upper, hidden}) {
        auto list = DirectQueue().GetCommandList();
        EXPECT_ANY_THROW(list->LoadTextureFromFile(path.wstring())) << path;
        DirectQueue().ExecuteCommandList(list);
    }
}

// Arrays and volumes with more than one level are refused with a message. A texture with a single
// level has nothing to generate, so the call returns quietly even for the multisampled one,
// despite the wording of the message.
TEST_F(TextureLoadingTest, MipGenerationRefusesArraysAndVolumes)
{
    const struct {
        const char* name;
        D3D12_RESOURCE_DESC desc;
        bool refused;
    } cases[] = {
        {"array", CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 6, 2), true},
        {"volume", CD3DX12_RESOURCE_DESC::Tex3D(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 8, 2), true},
        {"one level", CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, 1), false},
        {"multisampled",
         CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 1, 1, 4, 0,
                                      D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = TestDevice().CreateTexture(c.desc);
        auto list = DirectQueue().GetCommandList();
        EXPECT_EQ(ErrorOf([&] { list->GenerateMips(texture); }),
                  c.refused ? "GenerateMips is only supported for non-multi-sampled 2D Textures." : "");
        // A null texture is accepted as a call without effect. It stands outside `ErrorOf`, so an
        // exception here would fail the test.
        list->GenerateMips(nullptr);
        DirectQueue().ExecuteCommandList(list);
    }
}

// Copy queues cannot run compute shaders, so the mips of a texture loaded on one are made by a
// separate compute list. The direct queue must then wait for that list before it uses the texture.
// The gate fence makes the wait observable by keeping the compute work from finishing.
TEST_F(TextureLoadingTest, MipsFromACopyListRunOnTheComputeQueueBeforeDirectSampling)
{
    const fs::path path = WritePng("copy-queue.png", 64, 64);
    auto& copyQueue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto& computeQueue = TestDevice().GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COMPUTE);

    // Hold the compute queue until released, so that its mip work cannot finish early.
    ComPtr<ID3D12Fence> gate;
    ASSERT_EQ(D3D12Device()->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&gate)), S_OK);
    // This wait happens on the GPU timeline: the call returns at once, and later work on the
    // compute queue stays blocked until the fence reaches 1.
    ASSERT_EQ(computeQueue.GetD3D12CommandQueue()->Wait(gate.Get(), 1), S_OK);

    auto copyList = copyQueue.GetCommandList();
    const auto texture = copyList->LoadTextureFromFile(path.wstring());
    ASSERT_NE(copyList->GetGenerateMipsCommandList(), nullptr);
    // The test never submits the mip list itself, so executing the copy list has to send it to the
    // compute queue as well.
    copyQueue.ExecuteCommandList(copyList);

    // A direct list samples the texture.
    const CD3DX12_DESCRIPTOR_RANGE1 range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    CD3DX12_ROOT_PARAMETER1 parameter;
    parameter.InitAsDescriptorTable(1, &range);
    CD3DX12_VERSIONED_ROOT_SIGNATURE_DESC desc;
    desc.Init_1_1(1, &parameter);
    const auto rootSignature = TestDevice().CreateRootSignature("Sampling", desc);
    auto directList = DirectQueue().GetCommandList();
    directList->SetComputeRootSignature(rootSignature);
    // Root parameter 0, descriptor 0: the single SRV at t0 declared above. No dispatch is
    // recorded, so binding the texture is the use that has to make the direct queue wait.
    directList->SetShaderResourceView(0, 0, texture);
    const uint64_t directValue = DirectQueue().ExecuteCommandList(directList);

    // Where the queues run in parallel this is what shows a missing wait; a
    // runtime that runs all queues in submission order passes it regardless.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Deliberately non-fatal, so that the gate below is still signalled and the blocked queues can
    // drain.
    EXPECT_FALSE(DirectQueue().IsFenceComplete(directValue)) << "the direct queue did not wait for the mips";
    // Signalled from the CPU. This frees the compute queue, whose finished mips in turn let the
    // direct list complete.
    ASSERT_EQ(gate->Signal(1), S_OK);
    DirectQueue().WaitForFenceValue(directValue);
    // The readback in the comparison runs on the direct queue, so the compute work is brought to
    // an end first.
    computeQueue.Flush();
    EXPECT_LE(LargestMipError(TestDevice(), texture->GetD3D12Resource().Get(), TestPattern(64, 64), true), 2);
}

} // namespace
