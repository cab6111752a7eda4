// extract_links: the two reference forms, labels and addresses, the plain and HTML versions,
// Unicode word and space classes, escaping, and the linear scan checked against a plain search.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <random>

#include "links.h"
#include "test_app.h"
#include "unicode_text.h"

namespace wordloom {
namespace {

using nlohmann::json;

std::string document(const std::string& body) {
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n" + body +
         "\n</body>\n</html>";
}

struct LinkCase {
  const char* name;
  std::string input;
  std::string plain;  // expected `result`; ignored when `found` is false
  std::string body;   // expected HTML body
  bool found = true;
};

class ExtractLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ExtractLinks, PlainAndHtml) {
  const LinkCase& c = GetParam();
  LinkExtraction out = extract_links(c.input);
  if (!c.found) {
    EXPECT_EQ(out.to_json(), json({{"result", ""}, {"error", kNoLinksFoundMessage}}));
    return;
  }
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.result, c.plain);
  EXPECT_EQ(out.html, document(c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ExtractLinks,
    ::testing::Values(
        LinkCase{"both_forms", "Docs: docs.example.com/start.\nSupport team (help.example.net).",
                 "Docs (https://docs.example.com/start)\nSupport team (https://help.example.net).",
                 "<a href=\"https://docs.example.com/start\">Docs</a><br>\n"
                 "<a href=\"https://help.example.net\">Support team</a>."},
        LinkCase{"eight_word_label_keeps_last_six",
                 "Please see the full list of our offices: offices.example.org",
                 "the full list of our offices (https://offices.example.org)",
                 "<a href=\"https://offices.example.org\">the full list of our offices</a>"},
        LinkCase{"quoted_label", "\"Our site\": example.com", "Our site (https://example.com)",
                 "<a href=\"https://example.com\">Our site</a>"},
        LinkCase{"http_address_unchanged", "Blog: http://blog.example.com", "Blog (http://blog.example.com)",
                 "<a href=\"http://blog.example.com\">Blog</a>"},
        LinkCase{"www_gets_https", "Home: www.example.com", "Home (https://www.example.com)",
                 "<a href=\"https://www.example.com\">Home</a>"},
        LinkCase{"host_beginning_with_http_gets_no_prefix", "Tool: httpbin.org", "Tool (httpbin.org)",
                 "<a href=\"httpbin.org\">Tool</a>"},
        LinkCase{"trailing_punctuation_dropped_with_the_match", "See: example.com/a!",
                 "See (https://example.com/a)", "<a href=\"https://example.com/a\">See</a>"},
        LinkCase{"unmatched_neighbours_stay", "(Site: example.com), next",
                 "(Site (https://example.com)), next", "(<a href=\"https://example.com\">Site</a>), next"},
        LinkCase{"same_reference_twice", "Docs: a.com, Docs: a.com",
                 "Docs (https://a.com), Docs (https://a.com)",
                 "<a href=\"https://a.com\">Docs</a>, <a href=\"https://a.com\">Docs</a>"},
        LinkCase{"earlier_reference_inside_a_later_one", "Docs: a.com then Docs: a.com/page",
                 "Docs (https://a.com) then Docs (https://a.com)/page",
                 "<a href=\"https://a.com\">Docs</a> then <a href=\"https://a.com\">Docs</a>/page"},
        LinkCase{"blank_lines_and_indentation", "Intro.\n\n    Docs: a.com  \n",
                 "Intro.\n\n    Docs (https://a.com)  \n", "Intro.<br>\n<a href=\"https://a.com\">Docs</a>"},
        LinkCase{"label_runs_over_a_line_feed", "  Intro\n\n    Docs: a.com",
                 "  Intro\n\n    Docs (https://a.com)", "<a href=\"https://a.com\">Intro<br>\nDocs</a>"},
        LinkCase{"overlapping_forms", "Docs: docs.example.com (mirror.example.org)",
                 "Docs (https://docs.example.com) (mirror.example.org)",
                 "<a href=\"https://docs.example.com\">Docs</a> (mirror.example.org)"},
        LinkCase{"colon_label_of_61_characters", std::string(62, 'x') + ": a.com",
                 "x" + std::string(61, 'x') + " (https://a.com)",
                 "x<a href=\"https://a.com\">" + std::string(61, 'x') + "</a>"},
        LinkCase{"label_length_counts_characters",
                 "a" + replace_all(std::string(60, '.'), ".", "\u00e9") + ": b.com",
                 "a" + replace_all(std::string(60, '.'), ".", "\u00e9") + " (https://b.com)",
                 "<a href=\"https://b.com\">a" + replace_all(std::string(60, '.'), ".", "\u00e9") + "</a>"},
        LinkCase{"label_one_character_too_long",
                 "a" + replace_all(std::string(61, '.'), ".", "\u00e9") + ": b.com", "", "", false},
        LinkCase{"colon_needs_two_label_characters", "A: a.com", "", "", false},
        LinkCase{"nothing_address_like", "Nothing to see here: really.", "", "", false},
        LinkCase{"empty_text", "", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Word characters are letters of any script, combining marks, decimal digits and connector
// punctuation; white space is the White_Space property. The engine's own defaults differ.
INSTANTIATE_TEST_SUITE_P(
    UnicodeClasses, ExtractLinks,
    ::testing::Values(
        LinkCase{"combining_mark_in_label", "Cafe\u0301 menu: a.example.com",
                 "Cafe\u0301 menu (https://a.example.com)",
                 "<a href=\"https://a.example.com\">Cafe\u0301 menu</a>"},
        LinkCase{"devanagari_with_marks", "Docs \u0928\u092e\u0938\u094d\u0924\u0947: a.example.com",
                 "Docs \u0928\u092e\u0938\u094d\u0924\u0947 (https://a.example.com)",
                 "<a href=\"https://a.example.com\">Docs \u0928\u092e\u0938\u094d\u0924\u0947</a>"},
        LinkCase{"arabic_indic_digits", "Room \u0664\u0665: a.example.com",
                 "Room \u0664\u0665 (https://a.example.com)",
                 "<a href=\"https://a.example.com\">Room \u0664\u0665</a>"},
        LinkCase{"connector_punctuation", "snake_case\u203fname: a.example.com",
                 "snake_case\u203fname (https://a.example.com)",
                 "<a href=\"https://a.example.com\">snake_case\u203fname</a>"},
        LinkCase{"ideographic_space_in_label", "Our\u3000docs: a.example.com",
                 "Our\u3000docs (https://a.example.com)",
                 "<a href=\"https://a.example.com\">Our\u3000docs</a>"},
        LinkCase{"superscript_digit_is_not_a_word_character", "Area m\u00b2: a.example.com", "", "", false},
        LinkCase{"mongolian_vowel_separator_is_not_white_space", "Docs\u180e: a.example.com", "", "", false},
        LinkCase{"no_break_space_before_parenthesis", "Support\u00a0(help.example.net)",
                 "Support (https://help.example.net)", "<a href=\"https://help.example.net\">Support</a>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The HTML document escapes the text around the anchors and the labels, so that pasting it loses
// nothing; the plain version keeps the text as it is.
INSTANTIATE_TEST_SUITE_P(
    Escaping, ExtractLinks,
    ::testing::Values(
        LinkCase{"text_around_anchors", "Use a<b and Q&A page: qa.example.com \"quoted\"",
                 "Use a<b and Q&A page (https://qa.example.com) \"quoted\"",
                 "Use a&lt;b and Q&amp;<a href=\"https://qa.example.com\">A page</a> &quot;quoted&quot;"},
        LinkCase{"label_and_address", "\"Q&A <b>\": qa.example.com/?a=1&b=2",
                 "Q&A <b> (https://qa.example.com/?a=1&b=2)",
                 "<a href=\"https://qa.example.com/?a=1&amp;b=2\">Q&amp;A &lt;b&gt;</a>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractLinksCommand, AnswersTheTwoShapes) {
  testing::TestApp t;
  EXPECT_EQ(
      t.call("extract_links", {{"text", "Docs: a.com"}}),
      json({{"result", "Docs (https://a.com)"}, {"html", document("<a href=\"https://a.com\">Docs</a>")}}));
  EXPECT_EQ(t.call("extract_links", {{"text", "plain"}}),
            json({{"result", ""}, {"error", kNoLinksFoundMessage}}));
  EXPECT_EQ(t.reject("extract_links", {{"text", 5}}),
            "invalid args `text` for command `extract_links`: invalid type: integer `5`, expected a string");
}

// Texts that make a naive search of the lazy label patterns retry every start of a long run of
// words. They must come back with the right answer (a quadratic scan would not finish).
TEST(ExtractLinks, LongRunsOfWordsStayLinear) {
  std::string words;
  while (words.size() < 2'000'000) words += "lorem ipsum dolor sit amet ";
  LinkExtraction none = extract_links(words);
  EXPECT_TRUE(none.error);

  LinkExtraction tail = extract_links(words + "the end (end.example.com)");
  ASSERT_FALSE(tail.error);
  EXPECT_TRUE(tail.result.ends_with("amet the end (https://end.example.com)")) << tail.result.substr(0, 100);
  EXPECT_TRUE(tail.result.starts_with("lorem ipsum")) << "the label is the whole run before the parenthesis";

  std::string colons;
  while (colons.size() < 2'000'000) colons += "a b: c d: \"e\": ";
  EXPECT_TRUE(extract_links(colons).error);

  std::string many_links;
  while (many_links.size() < 2'000'000)
    many_links += "Item " + std::to_string(many_links.size()) + ": a.example.com\n";
  LinkExtraction all = extract_links(many_links);
  ASSERT_FALSE(all.error);
  EXPECT_EQ(all.result.find(": a.example.com"), std::string::npos);
}

TEST(ExtractLinks, IllFormedUtf8IsReadAsReplacementCharacters) {
  LinkExtraction out = extract_links("Docs\xff: a.com and Guide: b.com");
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.result, "Docs\xef\xbf\xbd: a.com and Guide (https://b.com)");
  EXPECT_TRUE(is_valid_utf8(out.html));
}

// ---- the scan against a plain left-to-right search with the same patterns ----

class PlainSearch {
 public:
  explicit PlainSearch(const char* pattern) {
    int error;
    PCRE2_SIZE offset;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                          &offset, nullptr);
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~PlainSearch() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  std::vector<std::pair<std::size_t, std::size_t>> all(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t pos = 0;
    while (pos <= text.size() && pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                             pos, 0, data_, nullptr) > 0) {
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
      spans.emplace_back(v[0], v[1]);
      pos = v[1];
    }
    return spans;
  }

 private:
  pcre2_code* code_;
  pcre2_match_data* data_;
};

std::string random_text(std::mt19937& rng, const std::vector<std::string>& tokens, int count) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
  for (int i = 0; i < count; ++i) text += tokens[pick(rng)];
  return text;
}

TEST(ExtractLinks, ScanFindsWhatAPlainSearchFinds) {
  const std::vector<std::string> tokens = {
      "Docs", "our team", "x", " ",      "  ", "\n",    ":",         ": ",
      "(",    ")",        ".", ",",      "\"", "a.com", "www.b.org", "http://c.net/p",
      "/q",   "\u00e9",   "7", "\u00a0", "!",  "-",     "tab\t"};
  PlainSearch colon(colon_form_pattern()), parenthesis(parenthesis_form_pattern());
  std::mt19937 rng(20240611);
  int with_links = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng, tokens, 4 + round % 60);
    auto expected = colon.all(text);
    auto more = parenthesis.all(text);
    expected.insert(expected.end(), more.begin(), more.end());

    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const LinkReference& r : find_link_references(text)) got.emplace_back(r.begin, r.end);
    ASSERT_EQ(got, expected) << "text: " << json(text).dump();
    if (!got.empty()) ++with_links;
  }
  EXPECT_GT(with_links, 300) << "the generator should produce plenty of references";
}

// Replacing each reference in turn at every place it occurs, on the text as left by the previous
// replacement. Without quotes, "https" or HTML characters in the input, no replacement can create
// or break another reference, and the one-pass replacement must give the same texts.
TEST(ExtractLinks, OnePassReplacementMatchesStepByStepReplacement) {
  const std::vector<std::string> tokens = {
      "Docs",      "team",           "x",      " ", "\n",    ":", ": ", "(", ")", ".", ",", "a.com",
      "www.b.org", "http://c.net/p", "/q", "\u00e9", "!", "\n\n  "};
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = random_text(rng, tokens, 4 + round % 40);
    const auto references = find_link_references(text);
    LinkExtraction out = extract_links(text);
    if (references.empty()) {
      EXPECT_TRUE(out.error);
      continue;
    }
    std::string plain = text, html = text;
    for (const auto& r : references) {
      const std::string matched = text.substr(r.begin, r.end - r.begin);
      plain = replace_all(plain, matched, r.label + " (" + r.url + ")");
      html = replace_all(html, matched, "<a href=\"" + r.url + "\">" + r.label + "</a>");
    }
    std::string body;
    std::size_t start = 0;
    while (start <= html.size()) {
      std::size_t end = std::min(html.find('\n', start), html.size());
      std::string_view line = trim_white_space(std::string_view(html).substr(start, end - start));
      if (!line.empty()) body += (body.empty() ? "" : "<br>\n") + std::string(line);
      start = end + 1;
    }
    ASSERT_EQ(out.result, plain) << "text: " << json(text).dump();
    ASSERT_EQ(out.html, document(body)) << "text: " << json(text).dump();
  }
}

}  // namespace
}  // namespace wordloom
