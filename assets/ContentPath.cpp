/*
 * Finds the file behind a content name by trying the direct ways first: the name as stored, then
 * with slashes for backslashes, then a walk that matches one component at a time against the
 * folder's entries. Each step extends the path found so far, and a component without a match ends
 * the walk with an empty result.
 */
#include "assets/ContentPath.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path)
{
    // The error_code overload makes a missing or unreadable path a plain false instead of an
    // exception.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// The entry of the folder named `name` exactly, else the first in byte order of those that match
// it ignoring case; nothing when none does or the folder cannot be read.
std::optional<fs::path> FindEntry(const fs::path& folder, const fs::path& name)
{
    const fs::path exact = folder / name;
    if (Exists(exact))
        return exact;
    std::error_code error;
    // An empty folder, the start of a relative name, stands for the working directory.
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> matches;
    for (const fs::directory_entry& entry : entries) {
        const std::string entryName = entry.path().filename().string();
        if (EqualIgnoringCase(entryName, name.string()))
            matches.push_back(entryName);
    }
    if (matches.empty())
        return std::nullopt;
    // Directory order is unspecified, so the least name is taken: "IMAGE.JPG" wins over
    // "image.jpg", as capitals have lower byte values.
    return folder / *std::min_element(matches.begin(), matches.end());
}

} // namespace

fs::path ContentPathOf(const std::string& storedName)
{
    std::string name = storedName;
    std::replace(name.begin(), name.end(), '\\', '/');
    return fs::path(name);
}

fs::path ResolveContentPath(const std::string& storedName)
{
    if (storedName.empty())
        return {};
    if (const fs::path exact(storedName); IsRegularFile(exact))
        return exact;
    const fs::path wanted = ContentPathOf(storedName);
    if (IsRegularFile(wanted))
        return wanted;

    // "./Textures/WOOD.JPG" starts from an empty root, appends ".", then finds "textures" and
    // "wood.jpg" in turn, giving "./textures/wood.jpg".
    fs::path found = wanted.root_path();
    for (const fs::path& component : wanted.relative_path()) {
        // Folder listings leave out "." and "..", so these are appended without a search.
        if (component.empty() || component == "." || component == "..") {
            found /= component;
            continue;
        }
        const std::optional<fs::path> entry = FindEntry(found, component);
        if (!entry)
            return {};
        found = *entry;
    }
    return IsRegularFile(found) ? found : fs::path{};
}
