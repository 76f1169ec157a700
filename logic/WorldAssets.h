#pragma once
// What a running world was built from, file by file, and how its caches forget a file that
// changed: the files live reload watches, and the cache entries a reload must not reuse.

#include <pugixml.hpp>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class Actor;

// The world file, the description file of each entry under Actors, every model the actors'
// mesh and skinned-mesh components use with the files beside it (materials, buffers; not the
// caches the program writes there), and every texture file the process has loaded.
std::vector<std::string> CollectWorldFiles(const std::string& worldPath, pugi::xml_node actorsElement,
                                           const std::unordered_map<uint32_t, std::shared_ptr<Actor>>& actors);

// Makes the caches let go of what the changed files held: a changed texture is decoded again
// (and the models holding it are imported again); a changed model, or a file beside it, is
// imported again from the file, its cache file beside it removed. Descriptions and the world
// file are read afresh by every load and need nothing here.
void ForgetChangedAssets(const std::set<std::string>& changedFiles);
