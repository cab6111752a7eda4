// Link extraction with PCRE2 (UTF mode, JIT).
//
// The two reference forms are matched with fixed patterns whose label parts repeat word and
// white-space characters lazily. Searched naively, such a pattern retries the label from every
// letter of a long run of words, which is quadratic in the run's length. The scan below finds
// the same leftmost-first matches by trying the pattern only where a match can start: a label is
// a run of word/space characters that must end exactly at the ":" or "(" of the reference, and
// every start inside one run leads to the same ":" or "(" and so to the same outcome. Each run
// is therefore tried once, at its first possible start, and the whole scan stays linear.

#include "links.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "pcre_regex.h"
#include "text_hash.h"
#include "unicode_text.h"

namespace wordloom {

namespace {

// Word characters as Unicode defines them: letters of any script (Alphabetic), combining marks,
// decimal digits, connector punctuation and the joiners.
#define WL_WORD R"re(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control})re"
// The White_Space property, line feed included (and nothing else: U+180E is not white space).
#define WL_SPACE \
  R"re(\t\n\x{0B}\f\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})re"
#define WL_ADDRESS                                                                            \
  R"re((?:https?://)?(?:www\.)?[a-zA-Z0-9][a-zA-Z0-9-]*(?:\.[a-zA-Z]{2,})+(?:/[^)re" WL_SPACE \
  R"re()}\]"',;]*)?)re"

// "Label: URL" (label in double quotes, or a letter and up to 60 word/space characters).
constexpr const char* kColonForm = R"re((?:"([^"]{1,60})"|([A-Za-z](?:[)re" WL_WORD WL_SPACE
                                   R"re(]{1,60}?))):[)re" WL_SPACE R"re(]*()re" WL_ADDRESS R"re())re";
// "Label (URL)".
constexpr const char* kParenthesisForm =
    R"re(([A-Za-z][)re" WL_WORD WL_SPACE R"re(]+?)[)re" WL_SPACE R"re(]*\(()re" WL_ADDRESS R"re()\))re";
// A maximal run of word and white-space characters.
constexpr const char* kLabelRun = R"re([)re" WL_WORD WL_SPACE R"re(]+)re";

constexpr std::size_t kMaxLabelWords = 6;
constexpr std::size_t kColonLabelChars = 61;  // the first letter and up to 60 more
constexpr std::string_view kTrailingPunctuation = ")}].,;:!?";

struct Patterns {
  Regex colon_form{kColonForm, {.flags = PCRE2_ANCHORED}};
  Regex parenthesis_form{kParenthesisForm, {.flags = PCRE2_ANCHORED}};
  Regex label_run{kLabelRun};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) in bytes
constexpr std::size_t kUnset = PCRE2_UNSET;

// One pattern's matching state over one subject (already checked to be valid UTF-8).
class Matcher {
 public:
  Matcher(const Regex& regex, std::string_view subject) : regex_(regex), subject_(subject) {
    data_.reset(pcre2_match_data_create_from_pattern(regex.code(), nullptr));
    context_.reset(pcre2_match_context_create(nullptr));
    // The scan bounds the work itself; the library's own limits must never cut a match short.
    pcre2_set_match_limit(context_.get(), 0xFFFFFFFFu);
    pcre2_set_depth_limit(context_.get(), 0xFFFFFFFFu);
    pcre2_set_heap_limit(context_.get(), 0xFFFFFFFFu);
    jit_stack_.reset(pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr));
    if (!data_ || !context_) throw std::bad_alloc();
    if (jit_stack_) pcre2_jit_stack_assign(context_.get(), nullptr, jit_stack_.get());
  }

  // Matches at or after `start` (at exactly `start` for anchored patterns).
  bool match(std::size_t start) {
    int rc = run(start, PCRE2_NO_UTF_CHECK);
    // Should the compiled code run out of its stack, the interpreter (heap frames) answers instead.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) rc = run(start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) throw std::runtime_error("link pattern could not be matched");
    return rc > 0;
  }
  Span group(int index) const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    return {ovector[2 * index], ovector[2 * index + 1]};
  }

 private:
  int run(std::size_t start, uint32_t options) {
    return pcre2_match(regex_.code(), reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(), start,
                       options, data_.get(), context_.get());
  }

  struct FreeData {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
  };
  struct FreeContext {
    void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
  };
  const Regex& regex_;
  std::string_view subject_;
  std::unique_ptr<pcre2_match_data, FreeData> data_;
  std::unique_ptr<pcre2_match_context, FreeContext> context_;
  struct FreeStack {
    void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
  };
  std::unique_ptr<pcre2_jit_stack, FreeStack> jit_stack_;
};

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string clean_url(std::string_view raw) {
  std::string_view url = trim_white_space(raw);
  while (!url.empty() && kTrailingPunctuation.find(url.back()) != std::string_view::npos)
    url.remove_suffix(1);
  if (url.starts_with("http")) return std::string(url);
  return "https://" + std::string(url);
}

// Splits at runs of white space; more than six words keep only the last six, joined by spaces.
std::string limit_label_words(std::string_view label) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < label.size()) {
    std::size_t len = 1;
    while (i + len < label.size() && is_continuation_byte(label[i + len])) ++len;
    std::string_view one = label.substr(i, len);
    const bool space = trim_white_space(one).empty();
    if (space && word_start != std::string_view::npos) {
      words.push_back(label.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = i;
    }
    i += len;
  }
  if (word_start != std::string_view::npos) words.push_back(label.substr(word_start));
  if (words.size() <= kMaxLabelWords) return std::string(label);
  std::string out;
  for (std::size_t w = words.size() - kMaxLabelWords; w < words.size(); ++w) {
    if (!out.empty()) out += ' ';
    out += words[w];
  }
  return out;
}

std::string_view piece(std::string_view text, Span span) {
  return text.substr(span.first, span.second - span.first);
}

// The next maximal run of word/space characters starting at or after `from`.
std::optional<Span> next_label_run(Matcher& runs, std::size_t from) {
  if (!runs.match(from)) return std::nullopt;
  return runs.group(0);
}

std::size_t first_letter(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (is_ascii_letter(text[i])) return i;
  }
  return std::string_view::npos;
}

// Byte offset of the character `count` characters before `end`, but not before `floor`.
std::size_t back_characters(std::string_view text, std::size_t end, std::size_t count, std::size_t floor) {
  std::size_t i = end;
  while (count > 0 && i > floor) {
    --i;
    while (i > floor && is_continuation_byte(text[i])) --i;
    --count;
  }
  return i;
}

// "Label: URL" references, left to right, without overlaps.
std::vector<LinkReference> find_colon_form(std::string_view text) {
  Matcher matcher(patterns().colon_form, text);
  Matcher runs(patterns().label_run, text);
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<LinkReference> found;

  std::size_t pos = 0;
  std::size_t quote = npos;  // next '"' at or after pos (cached)
  bool quote_known = false;
  std::size_t word = npos, word_run_end = 0;  // next unquoted-label start (cached)
  bool word_known = false;
  std::size_t run_from = 0;

  while (pos < text.size()) {
    if (!quote_known || (quote != npos && quote < pos)) {
      quote = text.find('"', pos);
      quote_known = true;
    }
    if (word_known && word != npos && word < pos) {
      word_known = false;
      run_from = pos;  // the run holding `pos` may still offer a later start
    }
    if (!word_known) {
      word = npos;
      run_from = std::max(run_from, pos);
      while (run_from < text.size()) {
        auto run = next_label_run(runs, run_from);
        if (!run) {
          run_from = text.size();
          break;
        }
        const auto [begin, end] = *run;
        run_from = end;
        if (end >= text.size() || text[end] != ':') continue;
        // The label is the letter and 1 to 60 more characters, all in this run, ending at the colon.
        const std::size_t lowest = back_characters(text, end, kColonLabelChars, begin);
        const std::size_t letter = first_letter(text, lowest, end - 1);
        if (letter != npos) {
          word = letter;
          word_run_end = end;
          break;
        }
      }
      word_known = true;
    }

    const std::size_t start = std::min(quote, word);
    if (start == npos) break;
    if (matcher.match(start)) {
      const bool quoted = matcher.group(1).first != kUnset;
      const Span label = quoted ? matcher.group(1) : matcher.group(2);
      const std::size_t colon = quoted ? label.second + 1 : label.second;
      found.push_back({matcher.group(0).first, matcher.group(0).second, colon,
                       limit_label_words(trim_white_space(piece(text, label))),
                       clean_url(piece(text, matcher.group(3)))});
      pos = matcher.group(0).second;
      continue;
    }
    if (start == quote) {
      quote = text.find('"', quote + 1);
    } else {
      // Every other start in this run reaches the same colon and fails the same way.
      run_from = word_run_end;
      word_known = false;
    }
  }
  return found;
}

// "Label (URL)" references, left to right, without overlaps.
std::vector<LinkReference> find_parenthesis_form(std::string_view text) {
  Matcher matcher(patterns().parenthesis_form, text);
  Matcher runs(patterns().label_run, text);
  std::vector<LinkReference> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto run = next_label_run(runs, pos);
    if (!run) break;
    const auto [begin, end] = *run;
    if (end >= text.size()) break;
    if (text[end] == '(') {
      const std::size_t letter = first_letter(text, begin, end - 1);
      if (letter != std::string_view::npos && matcher.match(letter)) {
        found.push_back({matcher.group(0).first, matcher.group(0).second, matcher.group(2).first - 1,
                         std::string(trim_white_space(piece(text, matcher.group(1)))),
                         clean_url(piece(text, matcher.group(2)))});
        pos = matcher.group(0).second;
        continue;
      }
    }
    pos = end;
  }
  return found;
}

// Each distinct reference text with what replaces it; the first record of a text wins.
struct Replacement {
  std::string_view matched;
  std::size_t pivot;  // offset of the ":" or "(" closing the label within `matched`
  const LinkReference* reference;
};

std::vector<Replacement> distinct_replacements(std::string_view text,
                                               const std::vector<LinkReference>& records) {
  std::vector<Replacement> out;
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(records.size());
  for (const LinkReference& f : records) {
    std::string_view matched = text.substr(f.begin, f.end - f.begin);
    if (!seen.emplace(matched, out.size()).second) continue;
    out.push_back({matched, f.pivot - f.begin, &f});
  }
  return out;
}

// Every place where each reference's text occurs, in increasing order per reference.
//
// Such a place must look like a reference itself: its ":" or "(" closes a run of word/space
// characters (or, for a quoted label, follows a closing quote) at the same offset from its start.
// So the only places worth checking are the letters (and quotes) in front of each such ":" or "(";
// walking each run once from its end with a rolling hash of the label finds every candidate whose
// label part equals some reference's. Among the references with that label part, the candidate's
// whole text is then looked up by its hash (one lookup per distinct length) and confirmed. Time
// stays linear in the text, however many references there are.
// A flat hash table from 64-bit keys (already well mixed) to 32-bit values, several values per
// key allowed. Sized once for the number of values it will hold.
constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

class FlatIndex {
 public:
  explicit FlatIndex(std::size_t values) {
    std::size_t capacity = 16;
    while (capacity < 2 * values + 2) capacity *= 2;
    slots_.assign(capacity, {0, kEmpty});
    mask_ = capacity - 1;
  }
  void insert(std::uint64_t key, std::uint32_t value) {
    std::size_t i = slot(key);
    while (slots_[i].value != kEmpty) i = (i + 1) & mask_;
    slots_[i] = {key, value};
  }
  template <class Found>
  void for_each(std::uint64_t key, Found&& found) const {
    for (std::size_t i = slot(key); slots_[i].value != kEmpty; i = (i + 1) & mask_) {
      if (slots_[i].key == key) found(slots_[i].value);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask_;
  }
  struct Slot {
    std::uint64_t key;
    std::uint32_t value;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Where each reference's text occurs: starts[offsets[i] .. offsets[i + 1]) for reference i, in
// increasing order.
struct Occurrences {
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> starts;
};

Occurrences find_occurrences(std::string_view text, const std::vector<Replacement>& replacements) {
  constexpr std::size_t kCompareLimit = 4096;  // longer texts are compared by their hashes only
  const TextHash hash;
  const auto count = static_cast<std::uint32_t>(replacements.size());

  // References grouped by their label part (up to the ":" or "("); per group, the distinct lengths
  // of the whole texts; and every reference by group, length and whole hash.
  struct Group {
    HashPair head;
    std::uint32_t first_length = 0, end_length = 0;  // into `lengths`
  };
  struct Length {
    std::uint32_t group;
    std::size_t bytes;
    HashPair shift;  // B^bytes
  };
  auto head_key = [](char pivot, std::size_t offset, HashPair head) {
    return head.a ^ (offset * 0xD6E8FEB86659FD93ULL) ^ (pivot == '(' ? 0xC2B2AE3D27D4EB4FULL : 0);
  };
  auto whole_key = [](std::uint32_t group, HashPair whole, std::size_t bytes) {
    return whole.a ^ (bytes * 0xD6E8FEB86659FD93ULL) ^ (group * 0xA0761D6478BD642FULL);
  };

  std::vector<Group> groups;
  std::vector<std::uint32_t> group_of(count);
  std::vector<HashPair> whole(count);
  FlatIndex by_head(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Replacement& r = replacements[i];
    const HashPair head = hash.of(r.matched.substr(0, r.pivot + 1));
    const std::uint64_t key = head_key(r.matched[r.pivot], r.pivot, head);
    std::uint32_t known = kNoGroup;
    by_head.for_each(key, [&](std::uint32_t g) {
      if (groups[g].head == head) known = g;
    });
    if (known == kNoGroup) {
      known = static_cast<std::uint32_t>(groups.size());
      groups.push_back({head});
      by_head.insert(key, known);
    }
    group_of[i] = known;
    whole[i] = hash.of(r.matched);
  }
  std::vector<Length> lengths;
  lengths.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    lengths.push_back({group_of[i], replacements[i].matched.size(), {}});
  std::sort(lengths.begin(), lengths.end(), [](const Length& x, const Length& y) {
    return std::tie(x.group, x.bytes) < std::tie(y.group, y.bytes);
  });
  lengths.erase(
      std::unique(lengths.begin(), lengths.end(),
                  [](const Length& x, const Length& y) { return x.group == y.group && x.bytes == y.bytes; }),
      lengths.end());
  for (std::uint32_t l = 0; l < lengths.size(); ++l) {
    lengths[l].shift = hash.power(lengths[l].bytes);
    Group& group = groups[lengths[l].group];
    if (group.end_length == 0) group.first_length = l;
    group.end_length = l + 1;
  }
  FlatIndex by_whole(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    by_whole.insert(whole_key(group_of[i], whole[i], replacements[i].matched.size()), i);
  }

  std::optional<TextHash::Index> index;                      // built at the first candidate worth a look
  std::vector<std::pair<std::uint32_t, std::size_t>> found;  // (reference, start)
  auto consider = [&](std::size_t start, std::size_t pivot, HashPair head) {
    by_head.for_each(head_key(text[pivot], pivot - start, head), [&](std::uint32_t g) {
      const Group& group = groups[g];
      if (group.head != head) return;
      for (std::uint32_t l = group.first_length; l < group.end_length; ++l) {
        const Length& length = lengths[l];
        if (start + length.bytes > text.size()) continue;
        HashPair here;
        if (length.bytes <= kCompareLimit) {
          here = hash.of(text.substr(start, length.bytes));
        } else {
          if (!index) index.emplace(hash, text);
          here = index->range(start, start + length.bytes, length.shift);
        }
        by_whole.for_each(whole_key(g, here, length.bytes), [&](std::uint32_t i) {
          const Replacement& r = replacements[i];
          if (whole[i] != here || group_of[i] != g || r.matched.size() != length.bytes) return;
          if (r.pivot != pivot - start) return;
          if (r.matched.size() <= kCompareLimit && text.compare(start, r.matched.size(), r.matched) != 0)
            return;
          found.emplace_back(i, start);
        });
      }
    });
  };

  // Unquoted labels: the letters of a run of word/space characters ending at ":" or "(".
  Matcher runs(patterns().label_run, text);
  for (std::size_t pos = 0; pos < text.size() && runs.match(pos);) {
    const auto [begin, end] = runs.group(0);
    if (end >= text.size()) break;
    const char pivot = text[end];
    if (pivot == ':' || pivot == '(') {
      const std::size_t lowest = pivot == ':' ? back_characters(text, end, kColonLabelChars, begin) : begin;
      HashPair power = hash.one();
      HashPair head = hash.prepend(static_cast<unsigned char>(pivot), HashPair{}, power);
      for (std::size_t at = end; at-- > lowest;) {
        head = hash.prepend(static_cast<unsigned char>(text[at]), head, power);
        if (at + 1 < end && is_ascii_letter(text[at])) consider(at, end, head);
      }
    }
    pos = end;
  }

  // Quoted labels: the opening quote, 1 to 60 characters before a closing quote and ":".
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    if (colon < 2 || text[colon - 1] != '"') continue;
    std::size_t characters = 0;
    for (std::size_t at = colon - 1; at-- > 0;) {
      if (text[at] == '"') {
        if (characters >= 1) consider(at, colon, hash.of(text.substr(at, colon - at + 1)));
        break;
      }
      if (!is_continuation_byte(text[at]) && ++characters > 60) break;
    }
  }

  // Grouped by reference, keeping the order found (increasing per reference).
  Occurrences out;
  out.offsets.assign(count + 1, 0);
  for (const auto& [i, start] : found) ++out.offsets[i + 1];
  for (std::uint32_t i = 0; i < count; ++i) out.offsets[i + 1] += out.offsets[i];
  out.starts.resize(found.size());
  std::vector<std::size_t> next(out.offsets.begin(), out.offsets.end() - 1);
  for (const auto& [i, start] : found) out.starts[next[i]++] = start;
  return out;
}

// Replaces the references in record order: each one at every place it occurs, left to right,
// except where an earlier reference's replacement already covers that text.
std::vector<std::pair<Span, std::size_t>> choose_places(std::string_view text,
                                                        const std::vector<Replacement>& replacements) {
  const Occurrences occurrences = find_occurrences(text, replacements);

  std::map<std::size_t, std::size_t> taken;  // begin -> end of places already replaced
  auto overlaps_taken = [&](std::size_t begin, std::size_t end) {
    auto after = taken.lower_bound(begin);
    if (after != taken.end() && after->first < end) return true;
    if (after != taken.begin() && std::prev(after)->second > begin) return true;
    return false;
  };

  std::vector<std::pair<Span, std::size_t>> places;
  for (std::size_t index = 0; index < replacements.size(); ++index) {
    std::size_t free_from = 0;  // left-to-right, non-overlapping occurrences of this phrase
    std::vector<Span> chosen;
    for (std::size_t k = occurrences.offsets[index]; k < occurrences.offsets[index + 1]; ++k) {
      const std::size_t begin = occurrences.starts[k];
      const std::size_t end = begin + replacements[index].matched.size();
      if (begin < free_from || overlaps_taken(begin, end)) continue;
      chosen.push_back({begin, end});
      free_from = end;
    }
    for (const Span& span : chosen) {
      taken.emplace(span.first, span.second);
      places.push_back({span, index});
    }
  }
  std::sort(places.begin(), places.end());
  return places;
}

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

void append_escaped(std::string& out, std::string_view text) {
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
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::vector<LinkReference> find_link_references(std::string_view text) {
  std::vector<LinkReference> records = find_colon_form(text);
  std::vector<LinkReference> parenthesised = find_parenthesis_form(text);
  records.insert(records.end(), std::make_move_iterator(parenthesised.begin()),
                 std::make_move_iterator(parenthesised.end()));
  return records;
}

const char* colon_form_pattern() {
  return kColonForm;
}
const char* parenthesis_form_pattern() {
  return kParenthesisForm;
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

LinkExtraction extract_links(std::string_view input) {
  std::string repaired;
  if (!is_valid_utf8(input)) {
    repaired = to_valid_utf8(input);
    input = repaired;
  }

  const std::vector<LinkReference> records = find_link_references(input);
  if (records.empty()) return {"", "", std::string(kNoLinksFoundMessage)};

  const std::vector<Replacement> replacements = distinct_replacements(input, records);
  const auto places = choose_places(input, replacements);

  std::string plain, html_copy;
  plain.reserve(input.size() + input.size() / 4);
  html_copy.reserve(input.size() + input.size() / 4);
  std::size_t at = 0;
  for (const auto& [span, index] : places) {
    const LinkReference& link = *replacements[index].reference;
    plain.append(input.substr(at, span.first - at))
        .append(link.label)
        .append(" (")
        .append(link.url)
        .append(")");
    append_escaped(html_copy, input.substr(at, span.first - at));
    html_copy += "<a href=\"";
    append_escaped(html_copy, link.url);
    html_copy += "\">";
    append_escaped(html_copy, link.label);
    html_copy += "</a>";
    at = span.second;
  }
  plain.append(input.substr(at));
  append_escaped(html_copy, input.substr(at));

  std::string html;
  html.reserve(html_copy.size() + 128);
  html += "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n";
  append_html_body(html, html_copy);
  html += "\n</body>\n</html>";
  return {std::move(plain), std::move(html), std::nullopt};
}

}  // namespace wordloom
