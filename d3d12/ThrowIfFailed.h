#pragma once
// Turns a failed HRESULT into an exception carrying the system's message text.

#include <windows.h>

#include <string>

// Writes the message of a failure code to the debugger output and throws a
// std::runtime_error with the same text. Success codes (S_OK, S_FALSE, ...)
// pass silently.
void ThrowIfFailed(HRESULT result);

// Narrow (UTF-8) form of a wide text, as carried by the framework's exceptions.
std::string NarrowText(const std::wstring& wide);
