// _com_error: an HRESULT with its message text.
#pragma once

#include <windows.h>

#include <string>

class _com_error {
public:
    explicit _com_error(HRESULT result) noexcept
        : result_(result)
    {}

    HRESULT Error() const noexcept { return result_; }
    // Wide text of the code: the system's message for the codes this program can
    // meet, "Unknown error 0x%08X" for every other. Owned by this object.
    LPCWSTR ErrorMessage() const;

private:
    HRESULT result_;
    mutable std::wstring message_;
};
