#pragma once
// Serves the page embedded in the executable under its own origin, wordloom://app/, with the
// right MIME types and a strict Content-Security-Policy.

#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace wordloom::gtk {

inline constexpr const char* kPageScheme = "wordloom";
inline constexpr const char* kPageHost = "app";

// "wordloom://app/index.html#floating" for the label "floating".
std::string page_address(std::string_view label);

// True for addresses of the page's own origin.
bool is_page_origin(std::string_view uri);

// MIME type by file name; unknown kinds are "application/octet-stream".
std::string_view page_mime_type(std::string_view path);

// The policy sent with every page response: only the page's own scripts, styles, images, fonts.
inline constexpr const char* kPageContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Registers the scheme on `context` (secure, so the page is a secure context).
void register_page_scheme(WebKitWebContext* context);

}  // namespace wordloom::gtk
