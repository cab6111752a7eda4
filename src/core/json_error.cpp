/*
 * Trims an exception's text through a view, copying nothing before the shortening.
 */
#include "json_error.h"

#include <string_view>

#include "unicode_text.h"

namespace wordloom {

std::string json_error_text(const std::exception& error, std::size_t max_bytes) {
  std::string_view what = error.what();
  if (what.starts_with("[json.exception.")) {
    auto close = what.find("] ");
    // The 2 skips "] "; an unclosed tag stays whole.
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return shorten_for_message(what, max_bytes);
}

}  // namespace wordloom
