#include "assets/ModelScene.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/config.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <unordered_set>

namespace {

// Assimp's cache reader leaves its file open when it gives up on a damaged cache. Streams are
// handed out wrapped so that whatever a reader forgot is closed with the importer, while a
// reader that deletes its stream directly (rather than through Close) still works.
class ClosingIOSystem : public Assimp::DefaultIOSystem {
public:
    ~ClosingIOSystem() override
    {
        while (!open.empty())
            delete *open.begin(); // each stream leaves the set as it goes
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        Assimp::IOStream* inner = DefaultIOSystem::Open(file, mode);
        return inner ? new TrackedStream(inner, open) : nullptr;
    }

    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    class TrackedStream : public Assimp::IOStream {
    public:
        TrackedStream(Assimp::IOStream* inner, std::unordered_set<Assimp::IOStream*>& open)
            : inner(inner)
            , open(open)
        {
            open.insert(this);
        }
        ~TrackedStream() override
        {
            open.erase(this);
            delete inner;
        }
        size_t Read(void* buffer, size_t size, size_t count) override { return inner->Read(buffer, size, count); }
        size_t Write(const void* buffer, size_t size, size_t count) override
        {
            return inner->Write(buffer, size, count);
        }
        aiReturn Seek(size_t offset, aiOrigin origin) override { return inner->Seek(offset, origin); }
        size_t Tell() const override { return inner->Tell(); }
        size_t FileSize() const override { return inner->FileSize(); }
        void Flush() override { inner->Flush(); }

    private:
        Assimp::IOStream* inner;
        std::unordered_set<Assimp::IOStream*>& open;
    };

    std::unordered_set<Assimp::IOStream*> open;
};

std::unique_ptr<Assimp::Importer> MakeImporter()
{
    auto importer = std::make_unique<Assimp::Importer>();
    importer->SetIOHandler(new ClosingIOSystem); // the importer owns it
    return importer;
}

uint32_t ImportFlagsOf(ModelKind kind)
{
    switch (kind) {
    case ModelKind::Static:
        return StaticImportFlags;
    case ModelKind::Skinned:
        return SkinnedImportFlags;
    }
    return StaticImportFlags;
}

const aiScene* ImportModel(Assimp::Importer& importer, const std::string& modelPath, ModelKind kind)
{
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(modelPath, ImportFlagsOf(kind));
    if (!scene)
        std::cerr << modelPath << ": model not imported: " << importer.GetErrorString() << '\n';
    return scene;
}

// A cache that cannot be written (read-only folder, full disk) only costs the next run an import.
void WriteCache(const aiScene& scene, const std::filesystem::path& cachePath)
{
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, "assbin", cachePath.string()) == aiReturn_SUCCESS)
        WriteCacheDigest(cachePath);
}

// FNV-1a over the file's bytes, as 16 hex digits; nothing when the file cannot be read.
std::optional<std::string> DigestOfFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[64 * 1024];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        for (std::streamsize i = 0; i < file.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 0x100000001b3ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text);
}

} // namespace

std::filesystem::path CacheDigestPathOf(const std::filesystem::path& cachePath)
{
    std::filesystem::path digest = cachePath;
    digest += ".digest";
    return digest;
}

bool WriteCacheDigest(const std::filesystem::path& cachePath)
{
    const std::optional<std::string> digest = DigestOfFile(cachePath);
    if (!digest)
        return false;
    std::ofstream file(CacheDigestPathOf(cachePath), std::ios::binary | std::ios::trunc);
    file << *digest << '\n';
    return static_cast<bool>(file);
}

bool CacheMatchesDigest(const std::filesystem::path& cachePath)
{
    std::ifstream file(CacheDigestPathOf(cachePath), std::ios::binary);
    std::string written;
    if (!(file >> written))
        return false;
    const std::optional<std::string> digest = DigestOfFile(cachePath);
    return digest && *digest == written;
}

std::filesystem::path CachePathOf(const std::string& modelPath)
{
    return std::filesystem::path(modelPath).replace_extension("assbin");
}

ModelScene ReadModelScene(const std::string& modelPath, ModelKind kind)
{
    ModelScene result;
    result.importer = MakeImporter();
    const std::filesystem::path cachePath = CachePathOf(modelPath);

    if (std::filesystem::is_regular_file(cachePath)) {
        // Only a cache that matches its digest reaches the reader; a damaged or foreign cache
        // is rebuilt from the model rather than failing the model.
        std::string problem = "its digest is missing or does not match";
        if (CacheMatchesDigest(cachePath)) {
            result.scene = result.importer->ReadFile(cachePath.string(), CacheReadFlags);
            if (result.scene) {
                result.fromCache = true;
                return result;
            }
            problem = result.importer->GetErrorString();
            result.importer = MakeImporter();
        }
        std::cerr << cachePath.string() << ": model cache unreadable (" << problem << "), importing " << modelPath
                  << " again\n";
    }

    result.scene = ImportModel(*result.importer, modelPath, kind);
    if (result.scene)
        WriteCache(*result.scene, cachePath);
    return result;
}
