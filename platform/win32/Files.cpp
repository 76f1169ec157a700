// Files: attributes and times, writing, flushing, replacing and deleting, over POSIX calls.
// A file handle is the address of a registered record holding the descriptor, so a handle
// that was never given out, or is closed already, fails cleanly with ERROR_INVALID_HANDLE.
#include "platform/win32/Files.h"

#include "platform/win32/TextConversion.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1 January 1601 to 1 January 1970, the two epochs.
constexpr uint64_t kEpochDifferenceSeconds = 11'644'473'600ull;

// Has no destructor that closes the descriptor; FileTable::Close does that.
struct OpenFile {
    int descriptor;
};

// Owns the records and maps each handle to its own. The lock covers the map only, not the system
// calls made on a descriptor.
class FileTable {
public:
    HANDLE Add(int descriptor)
    {
        auto file = std::make_unique<OpenFile>(OpenFile{descriptor});
        // Taken before the move below, which leaves file null. The record stays at this address
        // even when the map rehashes.
        HANDLE handle = file.get();
        std::lock_guard lock(mutex);
        files.emplace(handle, std::move(file));
        return handle;
    }

    // The descriptor behind the handle, or -1.
    int Find(HANDLE handle)
    {
        std::lock_guard lock(mutex);
        auto found = files.find(handle);
        return found == files.end() ? -1 : found->second->descriptor;
    }

    // The record leaves the map under the lock, so if two threads close one handle, just one of
    // them reaches close().
    bool Close(HANDLE handle)
    {
        // Declared outside the inner block so that the record outlives the lock and close() runs
        // without holding it.
        std::unique_ptr<OpenFile> file;
        {
            std::lock_guard lock(mutex);
            auto found = files.find(handle);
            if (found == files.end())
                return false;
            file = std::move(found->second);
            files.erase(found);
        }
        close(file->descriptor);
        return true;
    }

private:
    std::mutex mutex;
    std::unordered_map<HANDLE, std::unique_ptr<OpenFile>> files;
};

// Created on first use; the language makes that initialisation thread-safe.
FileTable& Files()
{
    static FileTable table;
    return table;
}

// The system error as the Win32 code a Windows program would see for it.
DWORD Win32ErrorOf(int error)
{
    switch (error) {
    // POSIX reports ENOENT for a missing file and for a missing folder on the way to it, so both
    // end here.
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return ERROR_WRITE_FAULT;
    }
}

// Returns FALSE so that callers can set the error and leave in one statement.
BOOL FailWith(int error)
{
    SetLastError(Win32ErrorOf(error));
    return FALSE;
}

// The Unix epoch itself gives 116444736000000000 ticks, split into high 0x019DB1DE and low
// 0xD53E8000.
FILETIME FileTimeOf(const timespec& time)
{
    // Times before 1970 work too: -1 wraps as unsigned, and adding the difference wraps it back to
    // 11644473599. Nanoseconds round down, so 250 ns is 2 ticks.
    const uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + kEpochDifferenceSeconds) * 10'000'000ull +
                           static_cast<uint64_t>(time.tv_nsec) / 100u;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Callers rule out null first, since a null pointer cannot form the wide string view.
std::string PathOf(LPCWSTR fileName)
{
    return win32::WideToUtf8(fileName);
}

// Makes a rename in `path`'s folder durable (MOVEFILE_WRITE_THROUGH).
void FlushFolderOf(const std::string& path)
{
    // "save/a.tmp" gives "save", "a.tmp" gives "." and "/a.tmp" gives "/".
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened by now, so a failure here is not reported.
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

} // namespace

// Leaves the last error alone; CloseHandle sets it once no table knows the handle.
bool win32::CloseFileHandle(HANDLE handle)
{
    return Files().Close(handle);
}

extern "C" {

BOOL WINAPI GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (!fileName || !information || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat status {};
    // stat follows symbolic links, so a link reports its target's data.
    if (stat(PathOf(fileName).c_str(), &status) != 0)
        return FailWith(errno);
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Judged by the mode bits alone: 0444 is read-only, 0644 is not, whoever is asking.
    if (!(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // st_ctim is the time of the last status change, so a chmod moves this value as well.
    data->ftCreationTime = FileTimeOf(status.st_ctim);
    data->ftLastAccessTime = FileTimeOf(status.st_atim);
    data->ftLastWriteTime = FileTimeOf(status.st_mtim);
    // A file of 5368709120 bytes gives high 1 and low 0x40000000.
    const auto size = static_cast<uint64_t>(status.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    return TRUE;
}

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                          HANDLE)
{
    // Only what the engine asks for: a file written from the start.
    if (!fileName || access != GENERIC_WRITE || (disposition != CREATE_NEW && disposition != CREATE_ALWAYS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // O_EXCL makes the existence check and the creation one step; an existing file then fails with
    // ERROR_FILE_EXISTS. O_TRUNC empties it instead.
    const int mode = disposition == CREATE_NEW ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
    const int descriptor = open(PathOf(fileName).c_str(), O_WRONLY | O_CLOEXEC | mode, 0666);
    if (descriptor < 0) {
        FailWith(errno);
        return INVALID_HANDLE_VALUE;
    }
    // From here the table owns the descriptor, until CloseHandle.
    return Files().Add(descriptor);
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPVOID)
{
    if (bytesWritten)
        *bytesWritten = 0;
    const int descriptor = Files().Find(file);
    if (descriptor < 0)
        return FailWith(EBADF);
    // A null buffer with zero bytes is accepted: the loop is skipped and the call succeeds.
    if (!buffer && bytesToWrite > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    // A write may take less than it was given (a signal, a full pipe): go on with the rest.
    while (written < bytesToWrite) {
        const ssize_t step = write(descriptor, bytes + written, bytesToWrite - written);
        if (step < 0) {
            // Nothing was taken, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return FailWith(errno);
        }
        // Without this exit, a write that keeps taking nothing would loop forever.
        if (step == 0)
            return FailWith(ENOSPC);
        written += static_cast<DWORD>(step);
    }
    if (bytesWritten)
        *bytesWritten = written;
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file)
{
    const int descriptor = Files().Find(file);
    if (descriptor < 0)
        return FailWith(EBADF);
    return fsync(descriptor) == 0 ? TRUE : FailWith(errno);
}

BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    if (!existingFileName || !newFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = PathOf(existingFileName);
    const std::string to = PathOf(newFileName);
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        struct stat status {};
        // lstat looks at the link itself, so even a link to nothing counts as an existing target.
        if (lstat(to.c_str(), &status) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    // rename replaces the target in one step: a reader sees the old file or the new one.
    if (rename(from.c_str(), to.c_str()) != 0)
        return FailWith(errno);
    // Covers the folder entry, not the contents: flush the file with FlushFileBuffers before
    // moving it.
    if (flags & MOVEFILE_WRITE_THROUGH)
        FlushFolderOf(to);
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // unlink removes just the name; a descriptor still open on the file keeps working.
    return unlink(PathOf(fileName).c_str()) == 0 ? TRUE : FailWith(errno);
}

} // extern "C"
