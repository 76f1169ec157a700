#include "logic/WorldAssets.h"

#include "actors/Actor.h"
#include "actors/AnimationComponent.h"
#include "actors/MeshComponent.h"
#include "assets/ModelScene.h"
#include "d3d12/TextureCache.h"
#include "d3d12/ThrowIfFailed.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Files the program writes beside a model: its cache and the cache's digest.
bool IsModelCacheFile(const fs::path& file)
{
    const std::string name = file.filename().string();
    return name.ends_with(".assbin") || name.ends_with(".assbin.digest");
}

// The file a stored name opens, found as the loaders find descriptions and models (backslashes,
// letter case); a name that opens nothing is watched as written, so that the file is noticed
// when it appears.
std::string FileOf(const std::string& storedName)
{
    return ModelFileOf(storedName).string();
}

// The model and the files in its folder (an OBJ's material file, a glTF's buffers).
void AddModelFiles(const std::string& storedPath, std::vector<std::string>& files)
{
    if (storedPath.empty())
        return;
    const std::string modelPath = FileOf(storedPath);
    files.push_back(modelPath);
    const fs::path folder = fs::path(modelPath).parent_path();
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) && !IsModelCacheFile(entry->path()))
            files.push_back((folder / entry->path().filename()).string());
    }
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    return a.parent_path().lexically_normal() == b.parent_path().lexically_normal();
}

void RemoveModelCache(const std::string& modelPath)
{
    std::error_code ignored;
    const fs::path cache = CachePathOf(modelPath);
    fs::remove(cache, ignored);
    fs::remove(CacheDigestPathOf(cache), ignored);
}

} // namespace

std::vector<std::string> CollectWorldFiles(const std::string& worldPath, pugi::xml_node actorsElement,
                                           const std::unordered_map<uint32_t, std::shared_ptr<Actor>>& actors)
{
    std::vector<std::string> files{worldPath};
    for (pugi::xml_node entry : actorsElement.children()) {
        if (entry.type() == pugi::node_element)
            files.push_back(FileOf(entry.attribute("resource").value()));
    }
    for (const auto& [id, actor] : actors) {
        if (const auto mesh = actor->GetComponent<MeshComponent>().lock())
            AddModelFiles(mesh->GetMeshPath(), files);
        if (const auto skinned = actor->GetComponent<AnimationComponent>().lock())
            AddModelFiles(skinned->GetMeshPath(), files);
    }
    for (const std::wstring& texture : TextureCache::FileNames())
        files.push_back(NarrowText(texture));
    return files;
}

void ForgetChangedAssets(const std::set<std::string>& changedFiles)
{
    bool textureChanged = false;
    for (const std::wstring& texture : TextureCache::FileNames()) {
        if (changedFiles.count(NarrowText(texture))) {
            TextureCache::Remove(texture);
            textureChanged = true;
        }
    }

    using PathList = std::vector<std::string> (*)();
    using Forget = void (*)(const std::string&);
    const std::pair<PathList, Forget> caches[] = {
        {&MeshComponent::GetCachedModelPaths, &MeshComponent::ForgetCachedModel},
        {&AnimationComponent::GetCachedModelPaths, &AnimationComponent::ForgetCachedModel},
    };
    for (const auto& [paths, forget] : caches) {
        for (const std::string& model : paths()) {
            const bool modelChanged =
                std::any_of(changedFiles.begin(), changedFiles.end(), [&](const std::string& file) {
                    return SameFolder(fs::path(file), fs::path(FileOf(model))) && !IsModelCacheFile(fs::path(file));
                });
            if (modelChanged)
                RemoveModelCache(model);
            // Materials hold their textures, so a new texture needs the model's tree made again;
            // an unchanged model comes back from its cache file quickly.
            if (modelChanged || textureChanged)
                forget(model);
        }
    }
}
