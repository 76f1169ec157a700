// libFuzzer entry point for the model import path: the first byte of the input chooses what the
// rest is (a model cache, or a model file of one of the formats the demo's tools write), and the
// scene read from it must be refused with a message or pass the index checks and be safe to
// build meshes from.
// Mesh and material building need a command list and stay out; the checks guard them.
#include "assets/ModelScene.h"
#include "assets/SceneValidation.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
// What the input is, by its first byte (modulo the count).
constexpr std::array<const char*, 4> kExtensions{".assbin", ".obj", ".gltf", ".glb"};

// Touches every index the checks vouched for, so the sanitizers see a wrong vouch. Coordinates
// are summed as bits: a float cast to an integer is undefined for the huge ones a file can hold.
unsigned WalkScene(const aiScene& scene)
{
    unsigned sum = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        sum += scene.mMaterials[mesh.mMaterialIndex]->mNumProperties;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
                sum += std::bit_cast<unsigned>(mesh.mVertices[mesh.mFaces[f].mIndices[i]].x);
        }
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
                sum += std::bit_cast<unsigned>(mesh.mVertices[mesh.mBones[b]->mWeights[w].mVertexId].y);
        }
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const std::filesystem::path folder = "/tmp/kelvane-fuzz-model-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const char* extension = kExtensions[data[0] % kExtensions.size()];
    // A cache is read in place of "model.obj"; a model file is imported and its cache written.
    const std::filesystem::path input = folder / (std::string("model") + extension);
    if (FILE* file = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    const std::string modelPath = (input.extension() == ".assbin" ? folder / "model.obj" : input).string();
    const ModelScene read = ReadModelScene(modelPath, data[0] & 0x80 ? ModelKind::Skinned : ModelKind::Static);
    if (read.scene) {
        // The reader hands out checked scenes only.
        if (!FindSceneFault(*read.scene).empty())
            std::abort();
        volatile unsigned sink = WalkScene(*read.scene);
        (void)sink;
    }
    return 0;
}
