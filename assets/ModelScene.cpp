#include "assets/ModelScene.h"

#include "assets/ContentPath.h"
#include "assets/GltfFileCheck.h"
#include "assets/ImportBudget.h"
#include "assets/SceneValidation.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/config.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <random>
#include <set>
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

    // Files a model names (its material library, its buffers) are opened as Windows would
    // open the names it holds; a file being written keeps its name.
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        const std::string name = IsReadMode(mode) ? ModelFileOf(file).string() : std::string(file);
        Assimp::IOStream* inner = DefaultIOSystem::Open(name.c_str(), mode);
        if (!inner)
            return nullptr;
        // What a read may allocate grows with what it reads (each file once: readers open
        // the model twice, to look at it and to read it).
        if (ImportBudget* budget = ImportBudget::Current(); budget && IsReadMode(mode) && counted.insert(name).second)
            budget->AllowForFile(inner->FileSize());
        return new TrackedStream(inner, open);
    }

    bool Exists(const char* file) const override { return !ResolveContentPath(file).empty(); }

    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    static bool IsReadMode(const char* mode) { return mode && mode[0] == 'r' && !std::strchr(mode, '+'); }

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
    std::set<std::string> counted; // files whose size the budget has been given
};

// True when the reader lists an extension the file name ends with (compared in lower case,
// whole: some extensions hold a dot themselves).
bool ReaderClaims(Assimp::BaseImporter& reader, const std::string& lowerFileName)
{
    std::set<std::string> extensions;
    reader.GetExtensionList(extensions);
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
        const std::string suffix = "." + extension;
        return lowerFileName.size() > suffix.size() &&
               lowerFileName.compare(lowerFileName.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

// When no reader of a file's extension recognises its contents, Assimp offers the file to
// every other reader in turn, and some of those accept almost any text: a damaged ".gltf" then
// reaches a reader of another format that reads past the end of it or leaves a scene without a
// root node. A model's extension names its format, so the importer keeps only the readers of that
// extension; a file none of them reads is not imported.
void KeepOnlyReadersOf(Assimp::Importer& importer, const std::filesystem::path& file)
{
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        // An unregistered reader is no longer the importer's to delete.
        if (!ReaderClaims(*reader, name) && importer.UnregisterLoader(reader) == aiReturn_SUCCESS)
            delete reader;
    }
}

// An importer for one file: its streams are closed with it and only the readers of the file's
// extension are offered the file.
std::unique_ptr<Assimp::Importer> MakeImporter(const std::filesystem::path& file)
{
    auto importer = std::make_unique<Assimp::Importer>();
    importer->SetIOHandler(new ClosingIOSystem); // the importer owns it
    KeepOnlyReadersOf(*importer, file);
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

void SetImportProperties(Assimp::Importer& importer)
{
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

// What became of reading one file, a model or its cache.
enum class ReadOutcome {
    Read,       // the scene passed its checks
    Unreadable, // the importer, or one of its post-processing steps, gave up on the file
    Refused,    // the scene was read but an index in it points outside its list
};

struct FileRead {
    ReadOutcome outcome = ReadOutcome::Unreadable;
    const aiScene* scene = nullptr; // set when Read
    std::string problem;            // the importer's error or the scene's fault otherwise
};

// Assimp's post-processing steps take a well-formed scene for granted and abort the whole
// process on some broken ones (a scene without a root node, as an importer that only half
// understood a file leaves it). So the file is read with no step but the validation the flags
// ask for, the scene's indices are checked, and only then is it post-processed: the same steps
// in the same order as one ReadFile with all the flags runs them. The result is checked again.
// A glTF file is looked at first for what Assimp's glTF reader itself cannot survive.
// The whole read runs under an ImportBudget: a file whose declared sizes ask for more memory
// than its bytes can justify is refused, naming what it asked for.
FileRead ReadCheckedFile(Assimp::Importer& importer, const std::string& path, uint32_t flags)
{
    if (std::string fault = FindGltfFileFault(path); !fault.empty())
        return {ReadOutcome::Refused, nullptr, fault};
    ImportBudget budget;
    const uint32_t validation = flags & aiProcess_ValidateDataStructure;
    const aiScene* raw = importer.ReadFile(path, validation);
    if (!raw && !budget.Refusal().empty())
        return {ReadOutcome::Refused, nullptr, budget.Refusal()};
    if (!raw)
        return {ReadOutcome::Unreadable, nullptr, importer.GetErrorString()};
    if (std::string fault = FindSceneFault(*raw); !fault.empty())
        return {ReadOutcome::Refused, nullptr, fault};
    if (flags & aiProcess_PopulateArmatureData) {
        if (std::string fault = FindArmatureFault(*raw); !fault.empty())
            return {ReadOutcome::Refused, nullptr, fault};
    }
    const aiScene* scene = nullptr;
    try {
        scene = importer.ApplyPostProcessing(flags & ~validation);
    } catch (const std::bad_alloc&) {
        return {ReadOutcome::Refused, nullptr,
                budget.Refusal().empty() ? std::string("there is not enough memory for it") : budget.Refusal()};
    }
    if (!scene && !budget.Refusal().empty())
        return {ReadOutcome::Refused, nullptr, budget.Refusal()};
    if (!scene)
        return {ReadOutcome::Unreadable, nullptr, importer.GetErrorString()};
    if (std::string fault = FindSceneFault(*scene); !fault.empty())
        return {ReadOutcome::Refused, nullptr, fault};
    return {ReadOutcome::Read, scene, {}};
}

// The message for a model that gives no scene, naming the model; written to stderr.
std::string ReportUnusable(const std::string& modelPath, const FileRead& read, bool fromCache)
{
    const std::string message =
        read.outcome == ReadOutcome::Refused
            ? modelPath + ": model refused: " + read.problem + (fromCache ? " (read from its cache)" : "")
            : modelPath + ": model not imported: " + read.problem;
    std::cerr << message << '\n';
    return message;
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

bool WriteDigestFile(const std::filesystem::path& cachePath, const std::string& digest)
{
    std::ofstream file(CacheDigestPathOf(cachePath), std::ios::binary | std::ios::trunc);
    file << digest << '\n';
    return static_cast<bool>(file);
}

// A cache that cannot be written (read-only folder, full disk) only costs the next run an import.
// Programs that share a model folder (tests side by side, the demo beside them) read caches that
// another may be writing: the cache is exported under a name of its own and renamed over the
// cache's name once complete, so a reader finds the old cache or the new one, never half of one.
// A digest that does not match the cache it finds makes the reader import the model instead.
void WriteCache(const aiScene& scene, const std::filesystem::path& cachePath)
{
    std::filesystem::path partial = cachePath;
    partial += "." + std::to_string(std::random_device{}()) + ".partial";
    Assimp::Exporter exporter;
    std::error_code error;
    if (exporter.Export(&scene, "assbin", partial.string()) != aiReturn_SUCCESS) {
        std::filesystem::remove(partial, error);
        return;
    }
    const std::optional<std::string> digest = DigestOfFile(partial);
    std::filesystem::rename(partial, cachePath, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return;
    }
    if (digest)
        WriteDigestFile(cachePath, *digest);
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
    return digest && WriteDigestFile(cachePath, *digest);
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

std::filesystem::path ModelFileOf(const std::string& modelPath)
{
    std::filesystem::path file = ResolveContentPath(modelPath);
    return file.empty() ? ContentPathOf(modelPath) : file;
}

std::filesystem::path CachePathOf(const std::string& modelPath)
{
    return ModelFileOf(modelPath).replace_extension("assbin");
}

ModelScene ReadModelScene(const std::string& modelPath, ModelKind kind)
{
    ModelScene result;
    const std::string modelFile = ModelFileOf(modelPath).string();
    const std::filesystem::path cachePath = CachePathOf(modelPath);

    if (std::filesystem::is_regular_file(cachePath)) {
        result.importer = MakeImporter(cachePath);
        // Only a cache that matches its digest reaches the reader; a damaged or foreign cache
        // is rebuilt from the model rather than failing the model.
        std::string problem = "its digest is missing or does not match";
        if (CacheMatchesDigest(cachePath)) {
            const FileRead cached = ReadCheckedFile(*result.importer, cachePath.string(), CacheReadFlags);
            if (cached.outcome == ReadOutcome::Read) {
                result.scene = cached.scene;
                result.fromCache = true;
                return result;
            }
            if (cached.outcome == ReadOutcome::Refused) {
                result.failure = ReportUnusable(modelPath, cached, true);
                return result;
            }
            problem = cached.problem;
        }
        std::cerr << cachePath.string() << ": model cache unreadable (" << problem << "), importing " << modelPath
                  << " again\n";
    }

    result.importer = MakeImporter(modelFile);
    SetImportProperties(*result.importer);
    const FileRead imported = ReadCheckedFile(*result.importer, modelFile, ImportFlagsOf(kind));
    if (imported.outcome != ReadOutcome::Read) {
        result.failure = ReportUnusable(modelPath, imported, false);
        return result;
    }
    result.scene = imported.scene;
    WriteCache(*result.scene, cachePath);
    return result;
}
