/*
 * Detects edits by comparing each file's stamp with two remembered ones: the baseline from Watch
 * or Rebase, and the stamp of the last check. One file still moving holds back the report for all
 * of them.
 */
#include "logic/WorldFileWatcher.h"

#include "app/WindowSurfaceConfig.h"

#include <windows.h>

#include <algorithm>

FileStamp StampFile(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidenText(path).c_str(), GetFileExInfoStandard, &data))
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.writeTime =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return stamp;
}

void WorldFileWatcher::Watch(const std::vector<std::string>& watched, int64_t now)
{
    entries.clear();
    files.clear();
    changed.clear();
    for (const std::string& path : watched) {
        if (path.empty() || std::find(files.begin(), files.end(), path) != files.end())
            continue;
        const FileStamp stamp = StampFile(path);
        entries.push_back(Entry{path, stamp, stamp});
        files.push_back(path);
    }
    nextCheck = now + kCheckInterval;
}

bool WorldFileWatcher::Poll(int64_t now)
{
    if (entries.empty() || now < nextCheck)
        return false;
    bool moving = false;
    std::vector<const Entry*> different;
    for (Entry& entry : entries) {
        const FileStamp stamp = StampFile(entry.path);
        if (stamp != entry.lastSeen) {
            entry.lastSeen = stamp;
            moving = true;
        }
        if (stamp != entry.watched)
            different.push_back(&entry);
    }
    // A file still being written is looked at again shortly, and reported once it holds still.
    nextCheck = now + (moving ? kSettleInterval : kCheckInterval);
    if (moving || different.empty())
        return false;
    for (const Entry* entry : different)
        changed.insert(entry->path);
    return true;
}

void WorldFileWatcher::Rebase()
{
    // Takes the last check's stamp, not a new one, so that a write made during the failed reload
    // still differs at the next check.
    for (Entry& entry : entries)
        entry.watched = entry.lastSeen;
}
