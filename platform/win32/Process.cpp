// Process-level services: module handle and path, working directory, last
// error, diagnostics output, the performance counter, text conversion and COM
// start-up.
#include <windows.h>

#include "platform/win32/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Each thread has its own slot, so a failure on one thread cannot overwrite the code another is
// about to read. Calls that succeed here leave the slot alone; read it only after a call has
// reported failure.
thread_local DWORD lastError = ERROR_SUCCESS;

// Any non-null token identifies the one module of the program.
HMODULE ProgramModule()
{
    // The address of this static is the handle; its value is never read. Static storage keeps the
    // address the same for the whole run, which the comparison in GetModuleFileNameW depends on.
    static int token;
    return reinterpret_cast<HMODULE>(&token);
}

} // namespace

extern "C" {

DWORD WINAPI GetLastError(void)
{
    return lastError;
}
void WINAPI SetLastError(DWORD error)
{
    lastError = error;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName)
{
    // Only a null name resolves, to the program itself. Any other name gives null and leaves the
    // last error unchanged.
    return moduleName ? nullptr : ProgramModule();
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName ? nullptr : ProgramModule();
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    // Null and the token from ProgramModule both mean the running program; any other handle is
    // refused before the buffer is looked at.
    if (module && module != ProgramModule()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[PATH_MAX];
    // readlink does not terminate what it writes, so the string further down is built from the
    // returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::wstring wide = win32::Utf8ToWide(std::string(path, static_cast<size_t>(length)));
    // Like Windows: a path that does not fit is truncated, terminated, and the
    // full buffer size is returned with ERROR_INSUFFICIENT_BUFFER.
    if (wide.size() >= size) {
        // With size 5 and a path of 9 characters, 4 are copied, the fifth slot takes the
        // terminator and 5 is returned. A path exactly as long as size also lands here, because
        // the terminator needs a slot.
        wide.copy(fileName, size - 1);
        fileName[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wide.copy(fileName, wide.size());
    fileName[wide.size()] = L'\0';
    return static_cast<DWORD>(wide.size());
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(win32::WideToUtf8(path).c_str()) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    char path[PATH_MAX];
    if (!getcwd(path, sizeof(path)))
        return 0;
    std::wstring wide = win32::Utf8ToWide(path);
    // The two results differ by the terminator: for a directory of 4 characters, a null or too
    // small buffer yields 5, while a buffer of 5 or more is filled and yields 4. With a non-null
    // buffer, a result above size means nothing was written.
    if (!buffer || wide.size() >= size)
        return static_cast<DWORD>(wide.size() + 1); // required size including the terminator
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    return static_cast<DWORD>(wide.size());
}

void WINAPI OutputDebugStringW(LPCWSTR text)
{
    if (text)
        OutputDebugStringA(win32::WideToUtf8(text).c_str());
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (text) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

void WINAPI Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The counter is the steady clock in nanoseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // Must match the unit of QueryPerformanceCounter: a difference of 2,500,000 ticks divided by
    // this is 0.0025 seconds. Change the two together.
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideLength)
{
    if (!text || (codePage != CP_UTF8 && codePage != CP_ACP) || wideLength < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 includes the terminating null in the conversion.
    std::string input = length < 0 ? std::string(text, std::char_traits<char>::length(text) + 1)
                                   : std::string(text, static_cast<size_t>(length));
    std::wstring output = win32::Utf8ToWide(input);
    // A zero wideLength asks for the size: nothing is written and wide may be null. The terminator
    // is counted only if the input had it, so "ab" gives 3 with length -1 and 2 with length 2.
    if (wideLength == 0)
        return static_cast<int>(output.size());
    if (!wide || output.size() > static_cast<size_t>(wideLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    output.copy(wide, output.size());
    return static_cast<int>(output.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int length, LPCSTR,
                               LPBOOL usedDefaultChar)
{
    if (!wide || (codePage != CP_UTF8 && codePage != CP_ACP) || length < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared up front because the caller's default character is never used: characters UTF-8
    // cannot carry become U+FFFD instead.
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    std::wstring input = wideLength < 0 ? std::wstring(wide, std::char_traits<wchar_t>::length(wide) + 1)
                                        : std::wstring(wide, static_cast<size_t>(wideLength));
    // Has to run before WideToUtf8, which replaces bad characters and leaves no sign of it in the
    // result. Without the flag such input is converted with replacements.
    if ((flags & WC_ERR_INVALID_CHARS) && !win32::IsUnicodeText(input)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::string output = win32::WideToUtf8(input);
    if (length == 0)
        return static_cast<int>(output.size());
    if (!text || output.size() > static_cast<size_t>(length)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    output.copy(text, output.size());
    return static_cast<int>(output.size());
}

// COM needs no start-up here; every object is a plain C++ object.
HRESULT WINAPI CoInitialize(LPVOID)
{
    return S_OK;
}
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD)
{
    return S_OK;
}
void WINAPI CoUninitialize(void) {}

} // extern "C"

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
#include <pthread.h>
#include <sys/syscall.h>

extern "C" {

HANDLE WINAPI GetCurrentThread(void)
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

DWORD WINAPI GetCurrentThreadId(void)
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description)
{
    if (thread != GetCurrentThread() || !description)
        return E_INVALIDARG; // only the calling thread can be named here
    std::string name = win32::WideToUtf8(description);
    // Linux keeps 15 bytes; do not cut a UTF-8 sequence in half.
    size_t length = std::min<size_t>(name.size(), 15);
    // With 14 ASCII letters and then a two-byte character, name[15] is a continuation byte, so the
    // length drops to 14 and the whole character goes. Names of up to 15 bytes skip the loop.
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    name.resize(length);
    return pthread_setname_np(pthread_self(), name.c_str()) == 0 ? S_OK : E_FAIL;
}

} // extern "C"
