#include "d3d12/ThrowIfFailed.h"

#include <comdef.h>

#include <stdexcept>

std::string NarrowText(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int wideLength = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), wideLength, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

void ThrowIfFailed(HRESULT result)
{
    if (SUCCEEDED(result))
        return;
    const _com_error error(result);
    const std::wstring message = error.ErrorMessage();
    OutputDebugStringW(message.c_str());
    throw std::runtime_error(NarrowText(message));
}
