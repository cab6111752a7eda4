#pragma once
// Where the page lives and what it may do, for every page host: its own origin
// (wordloom://app/), the MIME types it is served with, its Content-Security-Policy, and which
// navigations stay in the view, go to the default browser, or are refused.

#include <optional>
#include <string>
#include <string_view>

namespace wordloom::shell {

inline constexpr const char* kPageScheme = "wordloom";
inline constexpr const char* kPageHost = "app";

// "wordloom://app/index.html#floating" for the label "floating".
std::string page_address(std::string_view label);

// True for addresses of the page's own origin.
bool is_page_origin(std::string_view uri);

// The file of the page an address of its origin names ("wordloom://app/assets/a.js?v=1" ->
// "assets/a.js"; the origin alone -> "index.html"), or nothing for other addresses.
std::optional<std::string_view> page_file_path(std::string_view uri);

// MIME type by file name; unknown kinds are "application/octet-stream".
std::string_view page_mime_type(std::string_view path);

// The policy sent with every page response: only the page's own scripts, styles, images, fonts.
inline constexpr const char* kPageContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Addresses a click may hand to the default handler: http, https, mailto, tel.
bool is_external_link(std::string_view uri);

// Whether a view may navigate to `uri`: the page's own origin only (plus about:blank, where a
// WebDriver session starts, when automation is on).
bool navigation_allowed(std::string_view uri, bool automation);

}  // namespace wordloom::shell
