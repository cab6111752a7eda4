#pragma once
// The JSON reader's description of an error, as Wordloom shows it: without the reader's bracketed
// tag ("[json.exception.parse_error.101] "), shortened to fit a message.

#include <cstddef>
#include <exception>
#include <string>

namespace wordloom {

// "parse error at line 1, column 1: …", at most `max_bytes` bytes (plus "…" when cut).
std::string json_error_text(const std::exception& error, std::size_t max_bytes);

}  // namespace wordloom
