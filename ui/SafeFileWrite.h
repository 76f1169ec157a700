#pragma once
// Replacing a file so that nothing is lost whatever fails: the new content goes to a temporary
// file beside it, flushed to the disk, and is renamed over the file in one step; the previous
// content is kept beside it as "<file>.bak". A link is followed, so the file it names is the
// one replaced.

#include <filesystem>
#include <string>

// Empty when the file now holds `content`; otherwise why not, with the file (and its .bak)
// as they were. A read-only file is refused, as Windows refuses to replace one.
std::string ReplaceFileSafely(const std::filesystem::path& file, const std::string& content);
