/*
 * Derives the folder from the module's full path by cutting at the last separator:
 * "C:\games\run.exe" gives "C:\games".
 */
#include "app/ProgramDirectory.h"

#include <string>

void ChangeToProgramDirectory(HMODULE module)
{
    constexpr DWORD kMaxPath = 260;
    wchar_t fileName[kMaxPath] = {};
    const DWORD length = GetModuleFileNameW(module, fileName, kMaxPath);
    // A length equal to the buffer size means the path was truncated.
    if (length == 0 || length >= kMaxPath)
        return;
    const std::wstring path(fileName, length);
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return;
    const std::wstring directory = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
    SetCurrentDirectoryW(directory.c_str());
}
