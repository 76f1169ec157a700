#pragma once
// Notices changes to the files a world was built from: each file's last write time and size,
// read through the file system about once a second. A change is reported once it has settled
// (the same at two checks in a row), so that an editor writing a file in several steps causes
// one reload of the finished file rather than one of each half.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A file as the file system describes it: missing, or its last write time and size.
struct FileStamp {
    bool exists = false;
    uint64_t writeTime = 0; // 100-ns ticks
    uint64_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now (missing when it cannot be read).
FileStamp StampFile(const std::string& path);

class WorldFileWatcher {
public:
    static constexpr int64_t kCheckInterval = 1'000'000'000; // ns between checks
    static constexpr int64_t kSettleInterval = 250'000'000;  // ns until a change is checked again

    // Watches these files from now on, as they are now; forgets earlier changes.
    void Watch(const std::vector<std::string>& files, int64_t now);
    // Call on every tick with a steady clock in ns; does nothing between checks. True when a
    // watched file differs from how it was when watched and has settled: the caller reloads,
    // then calls Watch (it worked) or Rebase (it failed).
    bool Poll(int64_t now);
    // After a failed reload: the files as they are now count as seen, so the next report comes
    // with the next change; the changes so far stay listed for the reload that works.
    void Rebase();

    // The files that changed since the last Watch.
    const std::set<std::string>& GetChanged() const { return changed; }
    bool IsWatching() const { return !entries.empty(); }
    const std::vector<std::string>& GetFiles() const { return files; }

private:
    struct Entry {
        std::string path;
        FileStamp watched;  // as it was when watched (or rebased)
        FileStamp lastSeen; // as the last check found it
    };

    std::vector<Entry> entries;
    std::vector<std::string> files;
    std::set<std::string> changed;
    int64_t nextCheck = 0;
};
