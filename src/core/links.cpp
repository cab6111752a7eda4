// Link extraction with PCRE2 (UTF mode, JIT).
//
// One pattern finds both reference forms in a single pass from left to right. A label is read
// backwards from its ":" or "(" as people write one: at most six words on the same line, never
// reaching over punctuation, a line break or the reference before it. Everything outside the
// pieces found is copied through untouched, so the answer differs from the text only where a
// reference was rewritten.

#include "links.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>

#include "pcre_regex.h"
#include "unicode_text.h"

namespace wordloom {

namespace {

// Word characters as Unicode defines them: letters of any script (Alphabetic), combining marks,
// decimal digits, connector punctuation and the joiners.
#define WL_WORD R"re(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control})re"
// White_Space without the line ends: a label and its address stay on one line.
#define WL_HSPACE R"re(\t\x{20}\x{A0}\x{1680}\x{2000}-\x{200A}\x{202F}\x{205F}\x{3000})re"
// Every White_Space character (nothing else: U+180E is not white space).
#define WL_SPACE WL_HSPACE R"re(\n\x{0B}\f\r\x{85}\x{2028}\x{2029})re"
// Optional scheme and "www.", a host with an alphabetic suffix, an optional path. Read atomically
// (no shorter reading is ever tried) and refused when an "@" follows: that is a mail address.
#define WL_ADDRESS                                                                                 \
  R"re((?>(?:https?://)?(?:www\.)?[a-zA-Z0-9][a-zA-Z0-9-]*+(?:\.[a-zA-Z]{2,}+)++(?:/[^)re" WL_SPACE \
  R"re()}\]"',;]*+)?)(?!@))re"

// A label of words starts at the beginning of a word that is not the tail of an address or of a
// longer token ("docs" in "example.com/docs"), with a letter and one more word character.
// Groups: 1 the words, 2 a colon-form address, 3 a parenthesised address, 4 or 5 a quoted label
// (straight or curly quotes), 6 its address.
constexpr const char* kReference =
    R"re((?<![)re" WL_WORD R"re(/.\-@:#?=&%+~\\])(?=\p{Alphabetic}[)re" WL_WORD R"re(]))re"
    R"re(((?:[)re" WL_WORD R"re(]++[)re" WL_HSPACE R"re(]++){0,5}[)re" WL_WORD R"re(]++))re"
    R"re([)re" WL_HSPACE R"re(]*+)re"
    R"re((?::[)re" WL_HSPACE R"re(]*+()re" WL_ADDRESS R"re()|\(()re" WL_ADDRESS R"re()\)))re"
    R"re(|(?:"([^"\n]{1,60})"|“([^”\n]{1,60})”)[)re" WL_HSPACE R"re(]*+:[)re" WL_HSPACE
    R"re(]*+()re" WL_ADDRESS R"re())re";

constexpr std::string_view kTrailingPunctuation = ")}].,;:!?";

// Words that lead into a reference rather than name it. The label starts after the last cue
// ("Please read the docs: …" is labelled "docs"), and leading fillers are dropped ("and the Home
// page (…)" is labelled "Home page"); a label always keeps its last word.
constexpr std::array<std::string_view, 14> kCueWords = {"please", "see",  "visit", "read", "check",
                                                        "contact", "via",  "at",    "here", "go",
                                                        "find",    "try",  "click", "open"};
constexpr std::array<std::string_view, 28> kFillerWords = {
    "a",   "an",   "the",  "and",   "or",    "but",  "also", "then", "so",   "our",
    "your", "my",  "its",  "their", "this",  "these", "to",  "on",   "in",   "for",
    "from", "with", "of",  "by",    "is",    "are",  "out",  "more"};

const Regex& reference_pattern() {
  static const Regex compiled{kReference};
  return compiled;
}

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) in bytes

// The pattern's matching state over one subject (already checked to be valid UTF-8).
class Matcher {
 public:
  Matcher(const Regex& regex, std::string_view subject) : regex_(regex), subject_(subject) {
    data_.reset(pcre2_match_data_create_from_pattern(regex.code(), nullptr));
    if (!data_) throw std::bad_alloc();
  }

  // The leftmost match at or after `start`.
  bool search(std::size_t start) {
    int rc = run(start, PCRE2_NO_UTF_CHECK);
    // Should the compiled code run out of its stack, the interpreter (heap frames) answers instead.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) rc = run(start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) throw std::runtime_error("link pattern could not be matched");
    return rc > 0;
  }
  bool took_part(int index) const { return group(index).first != PCRE2_UNSET; }
  Span group(int index) const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    return {ovector[2 * index], ovector[2 * index + 1]};
  }

 private:
  int run(std::size_t start, uint32_t options) {
    return pcre2_match(regex_.code(), reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(), start,
                       options, data_.get(), nullptr);
  }

  struct FreeData {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
  };
  const Regex& regex_;
  std::string_view subject_;
  std::unique_ptr<pcre2_match_data, FreeData> data_;
};

std::string_view piece(std::string_view text, Span span) {
  return text.substr(span.first, span.second - span.first);
}

// The address without the punctuation that ends the sentence around it.
std::string_view without_trailing_punctuation(std::string_view address) {
  while (!address.empty() && kTrailingPunctuation.find(address.back()) != std::string_view::npos)
    address.remove_suffix(1);
  return address;
}

std::string full_url(std::string_view address) {
  if (address.starts_with("http://") || address.starts_with("https://")) return std::string(address);
  return "https://" + std::string(address);
}

bool is_one_of(std::string_view word, std::span<const std::string_view> list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view entry) {
    return entry.size() == word.size() && std::equal(entry.begin(), entry.end(), word.begin(), [](char a, char b) {
             return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
  });
}

// The length in bytes of the character at `at`.
std::size_t character_length(std::string_view text, std::size_t at) {
  std::size_t len = 1;
  while (at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80) ++len;
  return len;
}

bool is_space_at(std::string_view text, std::size_t at) {
  return trim_white_space(text.substr(at, character_length(text, at))).empty();
}

// The words of a label (separated by horizontal white space) as spans.
std::vector<Span> words_of(std::string_view text, Span label) {
  std::vector<Span> words;
  std::size_t at = label.first;
  while (at < label.second) {
    std::size_t end = at;
    while (end < label.second && !is_space_at(text, end)) end += character_length(text, end);
    words.push_back({at, end});
    at = end;
    while (at < label.second && is_space_at(text, at)) at += character_length(text, at);
  }
  return words;
}

// Where a label of words starts once the words that only lead into it are left out.
std::size_t label_start(std::string_view text, Span label) {
  const std::vector<Span> words = words_of(text, label);
  std::size_t first = 0;
  for (std::size_t w = 0; w + 1 < words.size(); ++w) {
    if (is_one_of(piece(text, words[w]), kCueWords)) first = w + 1;
  }
  while (first + 1 < words.size() && is_one_of(piece(text, words[first]), kFillerWords)) ++first;
  return words[first].first;
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<LinkReference> find_link_references(std::string_view text) {
  Matcher matcher(reference_pattern(), text);
  std::vector<LinkReference> found;
  std::size_t pos = 0;
  while (pos < text.size() && matcher.search(pos)) {
    const Span whole = matcher.group(0);
    LinkReference reference;
    Span address;
    if (matcher.took_part(1)) {
      const Span words = matcher.group(1);
      const bool colon_form = matcher.took_part(2);
      address = matcher.group(colon_form ? 2 : 3);
      reference.begin = label_start(text, words);
      reference.label = std::string(piece(text, {reference.begin, words.second}));
      reference.pivot = colon_form ? text.find(':', words.second) : address.first - 1;
      reference.end = colon_form ? address.first + without_trailing_punctuation(piece(text, address)).size()
                                 : whole.second;
    } else {
      const Span quoted = matcher.group(matcher.took_part(4) ? 4 : 5);
      reference.label = std::string(trim_white_space(piece(text, quoted)));
      address = matcher.group(6);
      reference.begin = whole.first;
      reference.pivot = text.find(':', quoted.second);
      reference.end = address.first + without_trailing_punctuation(piece(text, address)).size();
      if (reference.label.empty()) {  // quotes around nothing but white space name nothing
        pos = whole.first + 1;
        continue;
      }
    }
    reference.url = full_url(without_trailing_punctuation(piece(text, address)));
    pos = reference.end;
    found.push_back(std::move(reference));
  }
  return found;
}

nlohmann::json LinkExtraction::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  out["result"] = result;
  if (error)
    out["error"] = *error;
  else
    out["html"] = html;
  return out;
}

namespace {

// The HTML body: lines trimmed, blank ones dropped, joined by "<br>" and a line feed.
void append_html_body(std::string& out, std::string_view copy) {
  bool first = true;
  std::size_t start = 0;
  while (start <= copy.size()) {
    std::size_t end = copy.find('\n', start);
    if (end == std::string_view::npos) end = copy.size();
    std::string_view line = trim_white_space(copy.substr(start, end - start));
    if (!line.empty()) {
      if (!first) out += "<br>\n";
      out.append(line);
      first = false;
    }
    start = end + 1;
  }
}

}  // namespace

LinkExtraction extract_links(std::string_view input) {
  std::string repaired;
  if (!is_valid_utf8(input)) {
    repaired = to_valid_utf8(input);
    input = repaired;
  }

  const std::vector<LinkReference> references = find_link_references(input);
  if (references.empty()) return {"", "", std::string(kNoLinksFoundMessage)};

  std::string plain, html_copy;
  plain.reserve(input.size() + input.size() / 4);
  html_copy.reserve(input.size() + input.size() / 4);
  std::size_t at = 0;
  for (const LinkReference& link : references) {
    const std::string_view before = input.substr(at, link.begin - at);
    plain.append(before).append(link.label).append(" (").append(link.url).append(")");
    html_copy += escape_html(before);
    html_copy += "<a href=\"" + escape_html(link.url) + "\">" + escape_html(link.label) + "</a>";
    at = link.end;
  }
  plain.append(input.substr(at));
  html_copy += escape_html(input.substr(at));

  std::string html;
  html.reserve(html_copy.size() + 128);
  html += "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n";
  append_html_body(html, html_copy);
  html += "\n</body>\n</html>";
  return {std::move(plain), std::move(html), std::nullopt};
}

}  // namespace wordloom
