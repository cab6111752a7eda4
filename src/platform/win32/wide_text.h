#pragma once
// Windows speaks UTF-16; Wordloom speaks UTF-8. Conversions and the system's error texts.

#include <string>
#include <string_view>

namespace wordloom::win32 {

// Invalid UTF-8 becomes U+FFFD rather than failing: these texts go to the system as they are.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's own description of an error code (GetLastError), e.g. "Access is denied.",
// without the trailing line break; "error N" when the system has none.
std::string windows_error_text(unsigned long code);

}  // namespace wordloom::win32
