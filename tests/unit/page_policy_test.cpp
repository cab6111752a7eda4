// Where the page lives and where its views may go.

#include <gtest/gtest.h>

#include "shell/page_policy.h"

namespace wordloom::shell {
namespace {

// Pins down the rules for the page's own addresses: the content type by file extension, which
// addresses count as the page's origin, which file an address names, and which navigations stay
// inside or go outside. The functions are called directly with plain strings, so no window or
// server is needed. An unknown extension falls back to application/octet-stream. The origin must
// match as a whole: "application" begins with "app" and is still refused.
TEST(PagePolicy, ServesByKindAndKeepsToItsOrigin) {
  EXPECT_EQ(page_mime_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(page_mime_type("/assets/index.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_mime_type("/assets/index.css"), "text/css; charset=utf-8");
  EXPECT_EQ(page_mime_type("/assets/logo.svg"), "image/svg+xml");
  EXPECT_EQ(page_mime_type("/assets/font.woff2"), "font/woff2");
  EXPECT_EQ(page_mime_type("/assets/data.bin"), "application/octet-stream");

  EXPECT_EQ(page_address("floating"), "wordloom://app/index.html#floating");
  for (const char* inside : {"wordloom://app", "wordloom://app/", "wordloom://app/index.html#settings"})
    EXPECT_TRUE(is_page_origin(inside)) << inside;
  for (const char* outside : {"wordloom://application/", "wordloom://app.example.org/", "https://app/",
                              "about:blank", "wordloom://other/index.html"})
    EXPECT_FALSE(is_page_origin(outside)) << outside;
}

TEST(PagePolicy, AddressesNameTheFileOfThePage) {
  // An address without a path names index.html, the query and fragment are dropped, and a doubled
  // slash leaves no leading slash in the path. A foreign origin gives nullopt, which differs from
  // an empty path.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"wordloom://app", "index.html"},
      {"wordloom://app/", "index.html"},
      {"wordloom://app/index.html#floating", "index.html"},
      {"wordloom://app/assets/index.js?v=2", "assets/index.js"},
      {"wordloom://app//assets/index.css", "assets/index.css"},
      {"wordloom://application/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(page_file_path(uri), path) << uri;
}

TEST(PagePolicy, NavigationStaysOnThePageAndLinksGoOutside) {
  struct Case {
    const char* uri;
    bool allowed;
    bool allowed_under_automation;
    bool external;
  };
  // Automation changes the answer for about:blank alone. A refused address is not automatically an
  // external link: "https:" has a listed scheme but nothing after it, so both questions are
  // answered with no, as for file and javascript addresses.
  const Case cases[] = {
      {"wordloom://app/index.html#settings", true, true, false},
      {"about:blank", false, true, false},
      {"https://example.org/", false, false, true},
      {"http://127.0.0.1:9/elsewhere", false, false, true},
      {"mailto:someone@example.org", false, false, true},
      {"tel:+123", false, false, true},
      {"https:", false, false, false},
      {"file:///etc/passwd", false, false, false},
      {"javascript:alert(1)", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_allowed(c.uri, false), c.allowed) << c.uri;
    EXPECT_EQ(navigation_allowed(c.uri, true), c.allowed_under_automation) << c.uri;
    EXPECT_EQ(is_external_link(c.uri), c.external) << c.uri;
  }
}

}  // namespace
}  // namespace wordloom::shell
