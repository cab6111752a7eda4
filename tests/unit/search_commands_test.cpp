// search_google's links, open_url's address check and its report of a failed open.

#include "test_app.h"
#include "web_search.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

// One link as search_google returns it. The title shows the query as typed, while `url` must be
// passed in already encoded.
json element(const std::string& query, const std::string& name, const std::string& url) {
  return {{"title", "Search \"" + query + "\" on " + name},
          {"url", url},
          {"snippet", "Click to open " + name + " search in your browser"}};
}

TEST(PercentEncode, UnreservedBytesStayEverythingElseIsEncoded) {
  // A space becomes %20, not the + of form encoding.
  EXPECT_EQ(percent_encode("a b&c"), "a%20b%26c");
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("\u00e9/?#+%"), "%C3%A9%2F%3F%23%2B%25");
  EXPECT_EQ(percent_encode(""), "");
}

struct EnginesCase {
  // Becomes part of the GoogleTest test name, so it must be unique and may hold only letters,
  // digits and underscores.
  const char* name;
  // Without a value the setting is not written at all, which is a different case from a stored
  // value of the wrong type.
  std::optional<json> stored;
  std::string query;
  json expected;
};

class SearchGoogle : public ::testing::TestWithParam<EnginesCase> {};

TEST_P(SearchGoogle, Links) {
  const EnginesCase& c = GetParam();
  TestApp t;
  if (c.stored) t.store()->set("customSearchEngines", *c.stored);
  // Compares the whole array, so the order and number of the links count as well as their content.
  EXPECT_EQ(t.call("search_google", {{"query", c.query}}), c.expected);
}

// The query is not trimmed, and each {{query}} in an address is replaced: " x y " gives
// %20x%20y%20 twice for Docs. An engine counts only if "enabled" is the JSON value true, so "true"
// and 1 do not. A missing or non-string name becomes "Search", a non-string url an empty one, and
// an address without the placeholder stays as it is. With no enabled engine left, the single
// Google link is returned.
INSTANTIATE_TEST_SUITE_P(
    Rules, SearchGoogle,
    ::testing::Values(
        EnginesCase{"no_engines", std::nullopt, "a b&c",
                    json::array({element("a b&c", "Google", "https://www.google.com/search?q=a%20b%26c")})},
        EnginesCase{"not_an_array", json("engines"), "q",
                    json::array({element("q", "Google", "https://www.google.com/search?q=q")})},
        EnginesCase{"enabled_in_stored_order", json::parse(R"([
                      {"id":"1","name":"Wiki","url":"https://w.example/?s={{query}}","enabled":true},
                      {"id":"2","name":"Off","url":"https://off.example/{{query}}","enabled":false},
                      {"id":"3","name":"Docs","url":"https://d.example/{{query}}/{{query}}","enabled":true}])"),
                    " x y ",
                    json::array({element(" x y ", "Wiki", "https://w.example/?s=%20x%20y%20"),
                                 element(" x y ", "Docs", "https://d.example/%20x%20y%20/%20x%20y%20")})},
        EnginesCase{"members_of_the_wrong_type", json::parse(R"([
                      {"enabled":true,"url":"https://n.example/{{query}}"},
                      {"enabled":true,"name":7,"url":42},
                      {"enabled":true,"name":"Static","url":"https://s.example/"},
                      {"enabled":"true","name":"String flag","url":"https://x.example/"},
                      {"enabled":1,"name":"Number flag","url":"https://x.example/"},
                      "not an engine", null])"),
                    "q",
                    json::array({element("q", "Search", "https://n.example/q"), element("q", "Search", ""),
                                 element("q", "Static", "https://s.example/")})},
        EnginesCase{"none_enabled",
                    json::parse(R"([{"name":"Off","url":"https://off.example/{{query}}","enabled":false}])"),
                    "\u00e9",
                    json::array({element("\u00e9", "Google", "https://www.google.com/search?q=%C3%A9")})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchGoogleCommand, UnopenableStoreGivesTheDefaultAndBadArgumentsAreRejected) {
  TestApp t;
  // Settings that cannot be read must not fail the search: the answer is the same as with no
  // engines stored.
  t.paths.unresolvable = true;
  EXPECT_EQ(t.call("search_google", {{"query", "q"}}),
            json::array({element("q", "Google", "https://www.google.com/search?q=q")}));
  EXPECT_EQ(
      t.reject("search_google", json::object()),
      "invalid args `query` for command `search_google`: command search_google missing required key query");
}

TEST(OpenUrl, OnlyWebAndMailAddressesReachTheOpener) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The scheme is compared without regard to case, but the address is not tidied first: leading
  // spaces are enough to refuse it. A line break is refused even after a good https start, and
  // "1http" is no scheme because a scheme begins with a letter.
  const std::vector<Case> cases = {
      {"https://example.com/path?q=1", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"tel:+123", false},
      {"", false},
      {"  https://example.com", false},
      {"https://example.com/\n--flag", false},
      {"1http://x", false},
  };
  TestApp t;
  for (const auto& c : cases) {
    if (c.opened)
      EXPECT_EQ(t.call("open_url", {{"url", c.url}}), json(nullptr)) << c.url;
    else
      EXPECT_TRUE(t.reject("open_url", {{"url", c.url}}).starts_with("This address is not opened: ")) << c.url;
    // refuse_to_open returns a value only for a refused address. Checking it beside the command
    // shows that the two agree on each case.
    EXPECT_EQ(!refuse_to_open(c.url).has_value(), c.opened) << c.url;
  }
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.opened) expected.push_back(c.url);
  }
  EXPECT_EQ(t.opener.urls, expected);
  const std::string log = testing::read_file(t.log_file());
  // The log entry gives the scheme as the reason, which is enough to explain the refusal without
  // repeating the address.
  EXPECT_NE(log.find("open_url: refused to open an address: the scheme `file` is not opened"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("/etc/passwd"), std::string::npos) << "the refused address itself is not logged";
}

TEST(OpenUrl, AFailedOpenIsRejectedWithTheReasonAndLogged) {
  TestApp t;
  // Makes the fake opener report this failure. The command puts its own sentence in front and
  // passes the reason on word for word.
  t.opener.failure = "Failed to find default application for content type ‘x-scheme-handler/https’";
  const std::string expected =
      "No browser could be opened: Failed to find default application for content type "
      "‘x-scheme-handler/https’";
  // The word "secret" in the query is a marker that the last check looks for in the log.
  EXPECT_EQ(t.reject("open_url", {{"url", "https://www.google.com/search?q=secret"}}), expected);
  const std::string log = testing::read_file(t.log_file());
  // The log holds the same sentence the caller gets, with the command's name in front.
  EXPECT_NE(log.find("open_url: " + expected), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << "the address itself is not logged";
}

}  // namespace
}  // namespace wordloom
