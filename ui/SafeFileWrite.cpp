/*
 * Replaces a file's content by way of temporary files beside it, keeping the earlier content as a
 * backup. The new text is first written in full under a temporary name, then the current file is
 * copied to its backup in the same manner, and last the new text is moved over the target. The
 * helpers report failure as text, empty meaning success, so a step starts when the one before it
 * returned an empty string.
 */
#include "ui/SafeFileWrite.h"

#include <windows.h>

#include <comdef.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string LastErrorText()
{
    const _com_error error(HRESULT_FROM_WIN32(GetLastError()));
    const std::wstring wide = error.ErrorMessage();
    std::string text;
    // The first call only measures. Both pass the length without the terminating null, so none
    // ends up inside the text.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                            nullptr);
    }
    return text;
}

// Writes the whole file and flushes it to the disk; the reason on failure (the partial file
// is removed).
std::string WriteWholeFile(const fs::path& file, const std::string& content)
{
    const HANDLE handle =
        CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "cannot create " + file.string() + ": " + LastErrorText();
    DWORD written = 0;
    std::string failure;
    if (!WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
        written != content.size())
        failure = "cannot write " + file.string() + ": " + LastErrorText();
    else if (!FlushFileBuffers(handle))
        failure = "cannot flush " + file.string() + ": " + LastErrorText();
    // The reason is already in words here, because closing the handle and deleting the file can
    // change what GetLastError returns.
    CloseHandle(handle);
    if (!failure.empty())
        DeleteFileW(file.wstring().c_str());
    return failure;
}

std::string MoveOver(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    const std::string failure = "cannot replace " + to.string() + ": " + LastErrorText();
    DeleteFileW(from.wstring().c_str());
    return failure;
}

// Writes `content` to `file` through a temporary file beside it.
std::string WriteThroughTemporary(const fs::path& file, const std::string& content)
{
    fs::path temporary = file;
    temporary += ".saving";
    if (std::string failure = WriteWholeFile(temporary, content); !failure.empty())
        return failure;
    return MoveOver(temporary, file);
}

bool IsReadOnly(const fs::path& file)
{
    // A file that does not exist has no attributes to read, so it does not count as read-only and
    // a first save can create it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(file.wstring().c_str(), GetFileExInfoStandard, &data) &&
           (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace

std::string ReplaceFileSafely(const fs::path& file, const std::string& content)
{
    std::error_code error;
    const fs::path target = fs::is_symlink(file, error) ? fs::canonical(file, error) : file;
    if (error)
        return "cannot follow the link " + file.string() + ": " + error.message();
    if (IsReadOnly(target))
        return target.string() + " is read-only";

    // The new content first: if it cannot be written, nothing has been touched.
    fs::path temporary = target;
    // The suffix joins the name without a separator: world.xml gives world.xml.saving in the same
    // folder, so the final move is a rename.
    temporary += ".saving";
    if (std::string failure = WriteWholeFile(temporary, content); !failure.empty())
        return failure;

    if (fs::exists(target, error)) {
        std::ifstream in(target, std::ios::binary);
        std::ostringstream previous;
        previous << in.rdbuf();
        fs::path backup = target;
        backup += ".bak";
        // The stream is false when the file could not be opened; an empty file leaves it true and
        // gets an empty backup. The copy has its own temporary, world.xml.bak.saving, so a failed
        // write leaves an older .bak alone.
        std::string failure = in ? WriteThroughTemporary(backup, previous.str()) : "cannot read " + target.string();
        if (!failure.empty()) {
            DeleteFileW(temporary.wstring().c_str());
            return "the previous version could not be kept: " + failure;
        }
    }
    return MoveOver(temporary, target);
}
