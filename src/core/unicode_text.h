#pragma once
// Small UTF-8 helpers shared by the text-handling commands.

#include <cstddef>
#include <string>
#include <string_view>

namespace wordloom {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// At most `max_bytes` bytes of `text`, cut back to the last whole character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Cuts `text` to at most `max_bytes` without splitting a character, adding "…" when it was cut.
// The result is valid UTF-8 even when `text` is not.
std::string shorten_for_message(std::string_view text, std::size_t max_bytes);

// Unicode White_Space: tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// `text` without leading and trailing White_Space characters (expects valid UTF-8).
std::string_view trim_white_space(std::string_view text);

// Every occurrence of `from` (non-empty) replaced by `to`, left to right, without overlaps.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace wordloom
