// Process services: module path, working directory, text conversion, the
// performance counter, COM start-up texts and message boxes.
#include <comdef.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Holds the process-level calls against what Linux and the standard library report for themselves:
// /proc/self/exe, std::filesystem and pthread_getname_np. There is no fixture, so a test that
// changes state of the whole process, such as the working directory, restores it itself. Calls
// that report failure through GetLastError have it read right after them, before another call can
// replace the value.
TEST(ProcessTest, ModuleFileNameIsThisExecutableAndTruncatesLikeWindows)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::filesystem::path exe(std::wstring(path, length));
    EXPECT_EQ(exe, std::filesystem::canonical("/proc/self/exe"));

    wchar_t small[4];
    // Four places hold three characters and the terminator. A cut path returns the buffer size, 4,
    // and not the 3 characters stored; a path starting with /home would leave "/ho".
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[3], L'\0');
    EXPECT_EQ(std::wstring(small), std::wstring(path, 3));
}

TEST(ProcessTest, SetCurrentDirectoryChangesTheWorkingDirectory)
{
    const auto original = std::filesystem::current_path();
    const auto temp = std::filesystem::temp_directory_path();
    ASSERT_TRUE(SetCurrentDirectoryW(temp.wstring().c_str()));
    // The temporary directory may be reached through a symbolic link, while current_path reports
    // the resolved one, hence canonical.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(temp));
    EXPECT_FALSE(SetCurrentDirectoryW(L"/no/such/directory"));
    // A failed change must leave the previous directory in force.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(temp));
    // The working directory is shared by the whole process, so tests that run later would
    // otherwise start in the temporary one.
    std::filesystem::current_path(original);
}

TEST(ProcessTest, TextConvertsBetweenUtf8AndWideBothWays)
{
    const char* utf8 = "Kelvane \xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E"; // ü € and a character beyond 16 bits
    const std::wstring wide = L"Kelvane \u00FC\u20AC\U0001D11E";
    // Length -1 means up to the terminator, and a null buffer of size 0 only asks for the size.
    // With 32-bit wchar_t each character takes one unit: 8 ASCII and 3 others make 11, so 12 are
    // needed. In UTF-8 the same text takes 8 + 2 + 3 + 4 bytes and a terminator, 18.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    EXPECT_EQ(needed, static_cast<int>(wide.size()) + 1) << "the terminator is counted";
    std::wstring converted(needed, L'?');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, converted.data(), needed), needed);
    // The converted string contains the terminator as its last element, so it is compared through
    // c_str, which stops there.
    EXPECT_EQ(converted.c_str(), wide);

    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string back(bytes, '?');
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, back.data(), bytes, nullptr, nullptr), bytes);
    EXPECT_STREQ(back.c_str(), utf8);

    wchar_t tooSmall[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, tooSmall, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Malformed input becomes replacement characters instead of failing.
    wchar_t replaced[4]{};
    // An explicit length of 3 counts no terminator: a, the replacement character and b. The
    // literal is split because b is a hex digit and would otherwise be read as part of the \xFF
    // escape.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                  "a\xFF"
                                  "b",
                                  3, replaced, 4),
              3);
    EXPECT_EQ(replaced[1], static_cast<wchar_t>(0xFFFD));
}

TEST(ProcessTest, PerformanceCounterIsNanosecondsAndMonotonic)
{
    LARGE_INTEGER frequency{}, first{}, second{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    // Two quick readings may be equal, so only going backwards is an error.
    EXPECT_GE(second.QuadPart, first.QuadPart);
}

TEST(ProcessTest, ComStartsAndErrorsHaveTheirTexts)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    // A code without a text is shown as eight upper-case hex digits. HRESULT is signed, which is
    // why the values written in hex are cast.
    const struct {
        HRESULT code;
        const wchar_t* text;
    } cases[] = {
        {S_OK, L"The operation completed successfully."},
        {E_FAIL, L"Unspecified error"},
        {E_INVALIDARG, L"The parameter is incorrect."},
        {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
        {E_NOTIMPL, L"Not implemented"},
        {E_NOINTERFACE, L"No such interface supported"},
        {E_POINTER, L"Invalid pointer"},
        {DXGI_ERROR_NOT_FOUND, L"The object was not found."},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified."},
        {static_cast<HRESULT>(0x12345678), L"Unknown error 0x12345678"},
        {static_cast<HRESULT>(0x8BADF00D), L"Unknown error 0x8BADF00D"},
    };
    for (const auto& c : cases) {
        _com_error error(c.code);
        EXPECT_EQ(error.Error(), c.code);
        EXPECT_STREQ(error.ErrorMessage(), c.text);
    }
    // Every DXGI failure the renderer can meet has a text of its own.
    for (HRESULT code : {DXGI_ERROR_INVALID_CALL, DXGI_ERROR_UNSUPPORTED, DXGI_ERROR_DEVICE_REMOVED,
                         DXGI_ERROR_DEVICE_HUNG, DXGI_ERROR_DEVICE_RESET, DXGI_ERROR_DRIVER_INTERNAL_ERROR})
        EXPECT_EQ(std::wstring(_com_error(code).ErrorMessage()).find(L"Unknown error"), std::wstring::npos);
}

TEST(ProcessTest, ThreadNamesAreShortenedToWhatLinuxKeeps)
{
    // Linux keeps 16 bytes for a thread name, terminator included, so 15 characters survive:
    // "ProccessInFligh".
    char name[32] = {};
    // A thread of its own keeps the test runner's name unchanged, and the join makes it certain
    // that the name is written before it is read.
    std::thread worker([&] {
        EXPECT_EQ(SetThreadDescription(GetCurrentThread(), L"ProccessInFlightCommandLists (Direct)"), S_OK);
        pthread_getname_np(pthread_self(), name, sizeof(name));
    });
    worker.join();
    EXPECT_STREQ(name, "ProccessInFligh");
    int notTheCurrentThread = 0;
    // A handle other than that of the current thread is refused with a failure code.
    EXPECT_TRUE(FAILED(SetThreadDescription(&notTheCurrentThread, L"x")));
}

TEST(ProcessTest, MessageBoxAndDebugOutputGoToStderrWithoutBlocking)
{
    ::testing::internal::CaptureStderr();
    // IDOK comes back without anyone pressing a button; caption and text are written as one line,
    // joined by a colon.
    EXPECT_EQ(MessageBoxW(0, L"Could not create the render window.", L"Error", MB_OK | MB_ICONERROR), IDOK);
    OutputDebugStringW(L"debug \u00FC\n");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Error: Could not create the render window."), std::string::npos);
    // The wide U+00FC has to arrive as its two UTF-8 bytes, C3 BC.
    EXPECT_NE(output.find("debug \xC3\xBC\n"), std::string::npos);
}

} // namespace
