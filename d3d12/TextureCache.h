#pragma once
// The process-wide cache of textures loaded from files, keyed by the file name
// exactly as passed to CommandList::LoadTextureFromFile.

#include <cstdint>
#include <string>
#include <vector>

namespace TextureCache {

// What file loading has done in this process (Clear does not reset it).
struct Statistics {
    uint32_t filesDecoded = 0;     // decoded, uploaded and given their mips
    uint32_t cacheHits = 0;        // answered with the cached resource of an earlier load
    double loadMilliseconds = 0.0; // time spent on the decoded files
};
Statistics GetStatistics();

// Releases every cached resource; the renderer calls this before its device
// goes. Later loads decode their files again.
void Clear();

bool Contains(const std::wstring& fileName);

// Drops one file's resource (its file changed); users keep theirs, the next load decodes
// the file again. False when the name is not cached.
bool Remove(const std::wstring& fileName);

// The names of the cached files, as they were passed to LoadTextureFromFile.
std::vector<std::wstring> FileNames();

} // namespace TextureCache
