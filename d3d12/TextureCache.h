#pragma once
// The process-wide cache of textures loaded from files, keyed by the file name
// exactly as passed to CommandList::LoadTextureFromFile.

#include <string>

namespace TextureCache {

// Releases every cached resource; the renderer calls this before its device
// goes. Later loads decode their files again.
void Clear();

bool Contains(const std::wstring& fileName);

} // namespace TextureCache
