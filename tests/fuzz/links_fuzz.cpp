// Link extraction on any text: the references lie inside the text in order, the scan finds what a
// plain left-to-right search with the same patterns finds, and both versions of the answer are
// well-formed UTF-8.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "links.h"
#include "unicode_text.h"

using namespace wordloom;

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// The reference patterns searched naively (every start, leftmost first), as the unit tests do.
// Quadratic in long runs of words: used on short texts only.
class PlainSearch {
 public:
  explicit PlainSearch(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                          &offset, nullptr);
    if (!code_) std::abort();
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  // The matches, or nothing when the engine gave up (its own limits) and there is no answer.
  std::optional<Spans> all(std::string_view text) const {
    Spans spans;
    std::size_t pos = 0;
    while (pos <= text.size()) {
      const int rc =
          pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, data_, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc <= 0) return std::nullopt;
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
      spans.emplace_back(v[0], v[1]);
      pos = v[1];
    }
    return spans;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

constexpr std::size_t kPlainSearchLimit = 2048;

std::string printable(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = to_valid_utf8(input);
  const std::string shown = printable(text);

  const std::vector<LinkReference> references = find_link_references(text);
  Spans colon, parenthesis;
  for (const LinkReference& r : references) {
    FUZZ_CHECK(r.begin < r.pivot && r.pivot < r.end && r.end <= text.size(), shown);
    FUZZ_CHECK(text[r.pivot] == ':' || text[r.pivot] == '(', shown);
    FUZZ_CHECK(!r.label.empty() && is_valid_utf8(r.label) && is_valid_utf8(r.url), shown);
    // The address comes from the matched piece, completed with "https://" where it had no scheme.
    const std::string_view matched = std::string_view(text).substr(r.begin, r.end - r.begin);
    const bool from_piece = matched.find(r.url) != std::string_view::npos ||
                            (r.url.starts_with("https://") && r.url.size() > 8 &&
                             matched.find(std::string_view(r.url).substr(8)) != std::string_view::npos);
    FUZZ_CHECK(from_piece, shown + " url " + r.url);
    (text[r.pivot] == ':' ? colon : parenthesis).emplace_back(r.begin, r.end);
  }
  // Colon-form references come first, then the parenthesised ones; each kind left to right,
  // without overlaps.
  FUZZ_CHECK(colon.size() + parenthesis.size() == references.size(), shown);
  for (std::size_t i = 0; i < references.size(); ++i)
    FUZZ_CHECK((text[references[i].pivot] == ':') == (i < colon.size()), shown);
  for (const Spans* spans : {&colon, &parenthesis})
    for (std::size_t i = 1; i < spans->size(); ++i)
      FUZZ_CHECK((*spans)[i - 1].second <= (*spans)[i].first, shown);

  if (text.size() <= kPlainSearchLimit) {
    static const PlainSearch plain_colon(colon_form_pattern());
    static const PlainSearch plain_parenthesis(parenthesis_form_pattern());
    const std::optional<Spans> expected_colon = plain_colon.all(text);
    const std::optional<Spans> expected_parenthesis = plain_parenthesis.all(text);
    if (expected_colon) FUZZ_CHECK(*expected_colon == colon, shown);
    if (expected_parenthesis) FUZZ_CHECK(*expected_parenthesis == parenthesis, shown);
  }

  // The command's answer: ill-formed input reads as its repaired text; an error exactly when no
  // reference was found; otherwise both versions well-formed, the plain one holding a reference.
  const LinkExtraction out = extract_links(input);
  const LinkExtraction repaired = extract_links(text);
  FUZZ_CHECK(out.result == repaired.result && out.html == repaired.html && out.error == repaired.error,
             shown);
  FUZZ_CHECK(out.error.has_value() == references.empty(), shown);
  if (!out.error) {
    FUZZ_CHECK(is_valid_utf8(out.result) && is_valid_utf8(out.html), shown);
    bool replaced = false;
    for (const LinkReference& r : references)
      replaced = replaced || out.result.find(r.label + " (" + r.url + ")") != std::string::npos;
    FUZZ_CHECK(replaced, shown);
  }
  return 0;
}
