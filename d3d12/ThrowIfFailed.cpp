/*
 * Converts failed HRESULTs into exceptions with readable text. The one-argument ThrowIfFailed
 * forwards an empty context to the other overload, which uses NarrowText to turn the system's wide
 * message into UTF-8.
 */
#include "d3d12/ThrowIfFailed.h"

#include <comdef.h>

#include <stdexcept>

std::string NarrowText(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int wideLength = static_cast<int>(wide.size());
    // The first call only measures. Because the length is explicit, no terminator is counted: "é1"
    // is 2 wide characters and gives 3 bytes.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), wideLength, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

void ThrowIfFailed(HRESULT result)
{
    ThrowIfFailed(result, {});
}

void ThrowIfFailed(HRESULT result, const std::string& context)
{
    if (SUCCEEDED(result))
        return;
    const _com_error error(result);
    const std::string message = NarrowText(error.ErrorMessage());
    const std::string text = context.empty() ? message : context + ": " + message;
    OutputDebugStringA((text + '\n').c_str());
    throw std::runtime_error(text);
}
