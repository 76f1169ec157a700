// The file handles of CreateFileW, for CloseHandle (which serves every kind of handle).
#pragma once

#include <windows.h>

namespace win32 {

// Closes a handle CreateFileW gave out; false (nothing done) for any other value.
bool CloseFileHandle(HANDLE handle);

} // namespace win32
