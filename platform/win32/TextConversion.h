// UTF-8 <-> wide text. wchar_t is 32 bits here, so wide text is UTF-32.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// Malformed UTF-8 sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Code points that UTF-8 cannot carry (surrogates, > U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// True when every character is a Unicode scalar value (no surrogate, nothing above U+10FFFF).
bool IsUnicodeText(std::wstring_view text);

} // namespace win32
