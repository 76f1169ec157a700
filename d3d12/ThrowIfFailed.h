#pragma once
// Turns a failed HRESULT into an exception carrying the system's message text.

#include <windows.h>

#include <string>

// Writes the message of a failure code to the debugger output and throws a
// std::runtime_error with the same text. Success codes (S_OK, S_FALSE, ...)
// pass silently.
void ThrowIfFailed(HRESULT result);
// The same, the message prefixed with what failed ("<context>: <system message>"), for
// failures the user must be able to trace to a file or an object.
void ThrowIfFailed(HRESULT result, const std::string& context);

// Narrow (UTF-8) form of a wide text, as carried by the framework's exceptions.
std::string NarrowText(const std::wstring& wide);
