/*
 * Compiles a pattern once, keeps the compiled code until destruction and runs global substitutions
 * with it. replace_all keeps its buffer local and only reads code_, so one object can serve
 * several calls.
 */
#include "pcre_regex.h"

#include <memory>
#include <stdexcept>

namespace wordloom {

Regex::Regex(const char* pattern, RegexOptions options) {
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  // Without a context the pattern still compiles, but with the library's default line ends.
  if (options.line_feed_newline && context) pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                        PCRE2_UTF | options.flags, &error, &offset, context.get());
  if (!code_) throw std::logic_error(std::string("pattern does not compile: ") + pattern);
  if (options.jit) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // the interpreter gives the same answers
}

Regex::~Regex() {
  pcre2_code_free(code_);
}

std::optional<std::string> Regex::replace_all(const std::string& text, const char* replacement) const {
  // A first guess at the size. When it is too small, PCRE2_SUBSTITUTE_OVERFLOW_LENGTH makes the
  // call report the length needed, terminating zero included, so the second attempt has room.
  std::string out(text.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    const int rc = pcre2_substitute(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                    PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr,
                                    nullptr, reinterpret_cast<PCRE2_SPTR>(replacement), PCRE2_ZERO_TERMINATED,
                                    reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      // On success `length` leaves out the terminating zero, so this trims the buffer to the text
      // itself.
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
    out.assign(length, '\0');  // `length` now holds the size needed
  }
  return std::nullopt;
}

}  // namespace wordloom
