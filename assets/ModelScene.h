#pragma once
// Reading a model's post-processed Assimp scene, with the cache file beside the model: the
// first import post-processes the model and writes the result as "assbin" next to it; later
// imports read that file instead and only regenerate the bounding boxes. Every scene passes the
// index checks (FindSceneFault) before its post-processing and after it; a scene that fails
// them is refused and never cached.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

enum class ModelKind {
    Static,
    Skinned,
};

// Post-processing of a fresh static import.
inline constexpr uint32_t StaticImportFlags =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_MakeLeftHanded | aiProcess_Triangulate |
    aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes | aiProcess_LimitBoneWeights |
    aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials |
    aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FindInvalidData | aiProcess_GenUVCoords |
    aiProcess_FindInstances | aiProcess_OptimizeMeshes | aiProcess_OptimizeGraph | aiProcess_FlipUVs |
    aiProcess_FlipWindingOrder | aiProcess_GenBoundingBoxes;
// Post-processing of a fresh skinned import: no normal or tangent generation and no graph
// optimisation, which would merge the bone nodes away.
inline constexpr uint32_t SkinnedImportFlags =
    aiProcess_MakeLeftHanded | aiProcess_Triangulate | aiProcess_LimitBoneWeights | aiProcess_PopulateArmatureData |
    aiProcess_FlipUVs | aiProcess_FlipWindingOrder | aiProcess_GenBoundingBoxes;
// The cache already holds the post-processed scene; only the boxes are not stored in it.
inline constexpr uint32_t CacheReadFlags = aiProcess_GenBoundingBoxes;
static_assert(StaticImportFlags == 0x81F79ECFu && SkinnedImportFlags == 0x8180420Cu && CacheReadFlags == 0x80000000u);

// The scene and the importer that owns it; `scene` is null when nothing could be read.
struct ModelScene {
    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene = nullptr;
    bool fromCache = false;
    std::string failure; // the message written when `scene` is null
};

// The file a model path names, found as Windows would open it (ContentPath.h); the path with
// its backslashes made '/' when no such file exists.
std::filesystem::path ModelFileOf(const std::string& modelPath);

// The model file's path with its extension replaced by "assbin".
std::filesystem::path CachePathOf(const std::string& modelPath);

// The cache reader trusts the counts a cache declares, so a damaged cache could take the
// program down inside it. Every cache is written with a digest of its bytes in a file beside
// it ("<cache>.digest"); a cache whose digest is missing or differs is imported again instead.
std::filesystem::path CacheDigestPathOf(const std::filesystem::path& cachePath);
// Writes the digest of the cache as it is on disk; false when the cache cannot be read.
bool WriteCacheDigest(const std::filesystem::path& cachePath);
// True when the cache's bytes match the digest written beside it.
bool CacheMatchesDigest(const std::filesystem::path& cachePath);

// Reads the cache beside the model when it is a regular file and readable; otherwise (no cache,
// or a damaged one) imports the model with the kind's flags and rewrites the cache. `scene` is
// null when the model cannot be read or its scene (from the model or from a sound cache) is
// refused by the index checks. Failures are written to stderr naming the model: "<model>: model
// not imported: <why>" or "<model>: model refused: <fault>"; a failed cache write is ignored.
// Throws std::filesystem::filesystem_error when the cache file's status cannot be queried.
ModelScene ReadModelScene(const std::string& modelPath, ModelKind kind);
