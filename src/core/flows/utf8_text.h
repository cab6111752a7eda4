#pragma once
// Byte-level helpers for UTF-8 text in log lines and captured selections.

#include <cstddef>
#include <string>
#include <string_view>

namespace wordloom {

// At most `max_bytes` bytes of `text`, cut back to the last whole character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// `text` without Unicode white space (the White_Space property) at either end.
std::string trim_unicode_space(std::string_view text);

}  // namespace wordloom
