#pragma once
// One compiled PCRE2 pattern (UTF-8), shared read-only between threads.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <optional>
#include <string>

namespace wordloom {

struct RegexOptions {
  std::uint32_t flags = 0;         // PCRE2 compile options beyond PCRE2_UTF
  bool line_feed_newline = false;  // "." and "$" know only "\n" as a line end
  bool jit = true;                 // compile to machine code where the library can
};

class Regex {
 public:
  // Throws std::logic_error when the pattern does not compile (patterns are Wordloom's own).
  explicit Regex(const char* pattern, RegexOptions options = {});
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const pcre2_code* code() const { return code_; }

  // `text` with every match replaced by `replacement` ("$1" names a group), or nothing when the
  // engine gives up (for example on its match limit).
  std::optional<std::string> replace_all(const std::string& text, const char* replacement) const;

 private:
  pcre2_code* code_ = nullptr;
};

}  // namespace wordloom
