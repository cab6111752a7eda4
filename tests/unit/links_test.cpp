// extract_links: the shared table of cases (also read by the page's tests), the invariant that
// only references change, the command's two answer shapes, long texts, ill-formed UTF-8.

#include <random>

#include "link_cases.h"
#include "link_invariants.h"
#include "links.h"
#include "test_app.h"
#include "unicode_text.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::link_invariant_violation;

// Checks extract_links in three ways: against rows parsed from a JSON table, through the command's
// JSON answer, and on generated texts that are judged by link_invariant_violation instead of by a
// listed answer. Table rows run through two parameterized tests, one comparing exact output and
// one checking the invariant. document() supplies the page frame around an expected body, so a
// change to the frame that extract_links writes has to be made here too. The rows are parsed when
// gtest builds the parameter list, before a test body runs.
std::string document(const std::string& body) {
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n" + body +
         "\n</body>\n</html>";
}

std::vector<json> link_cases() {
  const json all = json::parse(testing::kLinkCasesJson);
  return all.at("cases").get<std::vector<json>>();
}

class LinkCases : public ::testing::TestWithParam<json> {};

TEST_P(LinkCases, AnswerAsListed) {
  const json& c = GetParam();
  // at() throws on a missing key, so a row without its text fails its test instead of running on
  // an empty string.
  const std::string text = c.at("text");
  const LinkExtraction out = extract_links(text);
  json links = json::array();
  for (const LinkReference& r : find_link_references(text)) links.push_back({{"label", r.label}, {"url", r.url}});
  // Arrays are compared element by element, so the order of the references and any duplicates
  // count as well as their labels and addresses.
  EXPECT_EQ(links, c.at("links"));
  // A row without links needs no result or body. The return comes before those keys are read,
  // because at() would throw on them.
  if (c.at("links").empty()) {
    EXPECT_EQ(out.to_json(), json({{"result", ""}, {"error", kNoLinksFoundMessage}}));
    return;
  }
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.result, c.at("result").get<std::string>());
  EXPECT_EQ(out.html, document(c.at("body")));
}

// Taking the inserted markup out of either answer gives the text back.
TEST_P(LinkCases, OnlyTheReferencesChange) {
  const std::string text = GetParam().at("text");
  const auto violation = link_invariant_violation(text, find_link_references(text), extract_links(text));
  EXPECT_FALSE(violation) << *violation;
}

// gtest accepts just letters, digits and underscores in these names and wants them unique, so that
// binds the name of a table row.
INSTANTIATE_TEST_SUITE_P(Shared, LinkCases, ::testing::ValuesIn(link_cases()),
                         [](const auto& info) { return info.param.at("name").template get<std::string>(); });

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

// Long runs of words, colons and references come back whole and at once (a scan that retried
// every start of a run would not finish).
TEST(ExtractLinks, LongTextsStayLinear) {
  // The phrase has 27 bytes, so the loop stops after 74075 copies, at 2000025 bytes.
  std::string words;
  while (words.size() < 2'000'000) words += "lorem ipsum dolor sit amet ";
  EXPECT_TRUE(extract_links(words).error);

  LinkExtraction tail = extract_links(words + "the end (end.example.com)");
  ASSERT_FALSE(tail.error);
  EXPECT_EQ(tail.result, words + "the end (https://end.example.com)");

  std::string colons;
  while (colons.size() < 2'000'000) colons += "a b: c d: \"e\": ";
  EXPECT_TRUE(extract_links(colons).error);

  std::string one_word(2'000'000, 'x');
  EXPECT_EQ(extract_links(one_word + ": a.com").result, one_word + " (https://a.com)");

  // The size so far serves as a running number and keeps the labels distinct: the first line,
  // "Item 0: a.example.com" with its newline, is 22 bytes long, so the next label is "Item 22".
  std::string many_links;
  while (many_links.size() < 2'000'000)
    many_links += "Item " + std::to_string(many_links.size()) + ": a.example.com\n";
  LinkExtraction all = extract_links(many_links);
  ASSERT_FALSE(all.error);
  EXPECT_EQ(all.result.find(": a.example.com"), std::string::npos);
}

TEST(ExtractLinks, IllFormedUtf8IsReadAsReplacementCharacters) {
  // The byte 0xff cannot occur in UTF-8. It becomes U+FFFD, the label it ends is not taken as a
  // reference, and the later Guide reference is still rewritten.
  LinkExtraction out = extract_links("Docs\xff: a.com and Guide: b.com");
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.result, "Docs\xef\xbf\xbd: a.com and Guide (https://b.com)");
  EXPECT_TRUE(is_valid_utf8(out.html));
}

// Texts pieced together from the shapes that meet in references: the invariant holds for each.
TEST(ExtractLinks, OnlyTheReferencesChangeInPiecedTexts) {
  const std::vector<std::string> tokens = {
      "Docs", "our team", "the", "and", "see", "x", " ", "  ", "\n", ":", ": ", "(", ")", ".", ",", "\"", "“",
      "”", "a.com", "www.b.org", "http://c.net/p", "/q", "@", "&", "<", "\u00e9", "7", "\u00a0", "!", "-",
      "tab\t"};
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
  int with_links = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // The length runs from 4 to 63 tokens, and with 3000 rounds each length comes up 50 times.
    for (int i = 0; i < 4 + round % 60; ++i) text += tokens[pick(rng)];
    const auto references = find_link_references(text);
    const auto violation = link_invariant_violation(text, references, extract_links(text));
    ASSERT_FALSE(violation) << *violation << "\ntext: " << json(text).dump();
    if (!references.empty()) ++with_links;
  }
  EXPECT_GT(with_links, 100) << "the generator should produce plenty of references";
}

}  // namespace
}  // namespace wordloom
