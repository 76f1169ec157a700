// Model load time with and without the cache beside each model: "cold" imports the model with
// its post-processing and writes the cache, "warm" reads the cache. Both upload the meshes and
// wait for the copy queue; textures stay in the texture cache after a first load so that both
// measure the model alone. Each run also reports the peak of resident memory above what was
// resident when it started ("peak_rss_MB").
//
// The models are the demo set under data/models when the source tree has one (copied with
// data/textures into a scratch folder, so caches are never written into the tree), otherwise
// models generated here: a dense static grid and the two-bone chain of the tests.

#include "ModelFixtures.h"

#include "assets/ModelImporter.h"
#include "assets/ModelScene.h"
#include "d3d12/AdapterReader.h"
#include "d3d12/CommandList.h"
#include "d3d12/CommandQueue.h"
#include "d3d12/Device.h"
#include "d3d12/TextureCache.h"
#include "scene/SceneNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <iostream>
#include <sstream>
#include <string>

// ---------------------------------------------------------------------------------------------
// Memory accounting: the peak of the process's resident memory during a load, above what was
// resident when it started. The kernel resets the peak ("VmHWM") when "5" is written to
// clear_refs. (The engine replaces operator new itself to hold model reads to a budget, so the
// benchmark cannot count allocations that way.)

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when it cannot be read.
size_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return static_cast<size_t>(std::strtoull(line.c_str() + field.size() + 1, nullptr, 10)) * 1024;
    }
    return 0;
}

// Hands the heap's free pages back to the kernel, so that a load's transient memory shows in the
// resident peak, and starts a new peak at the current resident size; false when the kernel does not
// allow it.
bool ResetResidentPeak()
{
    malloc_trim(0);
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The model set

struct BenchModel {
    std::string path;
    bool skinned = false;
};

std::shared_ptr<Device>& BenchDevice()
{
    static std::shared_ptr<Device> device = [] {
        ComPtr<IDXGIFactory6> factory;
        CreateDXGIFactory2(0, IID_PPV_ARGS(&factory));
        AdapterReader reader(factory);
        reader.ReadAdapters();
        return Device::Create(AdapterReader::ChooseAdapter(reader.GetAdapters()));
    }();
    return device;
}

// A static grid of n × n quads with one material.
std::string WriteGridObj(int n)
{
    std::ostringstream obj;
    obj << "mtllib grid.mtl\n";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            obj << "v " << x << ' ' << ((x * 7 + y * 3) % 5) * 0.1f << ' ' << y << "\nvt " << float(x) / n << ' '
                << float(y) / n << '\n';
    obj << "usemtl Grid\n";
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d
                << '\n';
        }
    }
    ModelFixtures::WriteText("models/grid/grid.obj", obj.str());
    ModelFixtures::WriteText("models/grid/grid.mtl", "newmtl Grid\nKd 0.5 0.6 0.7\n");
    return "models/grid/grid.obj";
}

// glTF models with skins go through the skinned importer, every other model the static one.
bool IsSkinnedModel(const std::filesystem::path& model)
{
    if (model.extension() != ".gltf")
        return false;
    std::ifstream in(model);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("\"skins\"") != std::string::npos;
}

// Textures without a full mip chain get theirs from a compute shader read from the working
// directory, as the program does.
void CopyShaderObjects()
{
    for (const auto& entry : std::filesystem::directory_iterator(ENGINE_RUN_DIR))
        if (entry.path().extension() == ".cso")
            std::filesystem::copy_file(entry.path(), entry.path().filename());
}

std::vector<BenchModel> PrepareModels()
{
    CopyShaderObjects();
    const std::filesystem::path demo = std::filesystem::path(ENGINE_SOURCE_DIR) / "data";
    std::vector<BenchModel> models;
    if (std::filesystem::is_directory(demo / "models")) {
        std::filesystem::create_directories("data");
        std::filesystem::copy(demo / "models", "data/models", std::filesystem::copy_options::recursive);
        if (std::filesystem::is_directory(demo / "textures"))
            std::filesystem::copy(demo / "textures", "data/textures", std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator("data/models")) {
            const std::filesystem::path& file = entry.path();
            if (file.extension() == ".assbin")
                std::filesystem::remove(file);
            else if (file.extension() == ".obj" || file.extension() == ".gltf")
                models.push_back({file.string(), IsSkinnedModel(file)});
        }
    } else {
        models.push_back({WriteGridObj(200), false});
        models.push_back({ModelFixtures::WriteTwoBoneChainGltf(), true});
        models.push_back({ModelFixtures::WriteMultiMaterialObj(), false});
    }
    std::sort(models.begin(), models.end(), [](const BenchModel& a, const BenchModel& b) { return a.path < b.path; });
    return models;
}

const std::vector<BenchModel>& Models()
{
    static ModelFixtures::ScratchDirectory scratch("assets-bench");
    static const std::vector<BenchModel> models = PrepareModels();
    return models;
}

// Imports every model on one copy list and waits for the uploads.
void LoadAll(const std::vector<BenchModel>& models)
{
    CommandQueue& queue = BenchDevice()->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_COPY);
    auto list = queue.GetCommandList();
    std::vector<std::shared_ptr<SceneNode>> roots;
    for (const BenchModel& model : models) {
        std::shared_ptr<SceneNode> root =
            model.skinned ? ImportSkinnedModelInto([](std::shared_ptr<SkinnedData>) {}, *list, model.path, false)
                          : ImportStaticModel(*list, model.path, false);
        if (!root)
            throw std::runtime_error("cannot load " + model.path);
        roots.push_back(std::move(root));
    }
    queue.ExecuteCommandList(list);
    queue.Flush();
}

void RemoveCaches(const std::vector<BenchModel>& models)
{
    for (const BenchModel& model : models)
        std::filesystem::remove(CachePathOf(model.path));
}

void Run(benchmark::State& state, bool cold)
{
    const std::vector<BenchModel>& models = Models();
    LoadAll(models); // fills the texture cache and writes the caches once
    size_t peakAbove = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            RemoveCaches(models);
            state.ResumeTiming();
        }
        const bool peakReset = ResetResidentPeak();
        const size_t base = StatusBytes("VmRSS");
        LoadAll(models);
        const size_t peak = StatusBytes("VmHWM");
        if (peakReset && peak > base)
            peakAbove = std::max(peakAbove, peak - base);
    }
    state.counters["models"] = static_cast<double>(models.size());
    state.counters["peak_rss_MB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}

void BM_ModelLoadCold(benchmark::State& state)
{
    Run(state, true);
}
void BM_ModelLoadWarm(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_ModelLoadCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ModelLoadWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const BenchModel& model : Models())
        std::cout << (model.skinned ? "skinned " : "static  ") << model.path << '\n';
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Textures and the device go before the runtime's own statics.
    TextureCache::Clear();
    BenchDevice().reset();
    return 0;
}
