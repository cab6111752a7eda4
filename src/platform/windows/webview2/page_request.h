#pragma once
// What the page host answers for a request to the page's origin: the embedded file with its MIME
// type and the page's Content-Security-Policy, or 404. Kept apart from the web view so the rules
// can be tested without one.

#include <string>
#include <string_view>

namespace wordloom::windows {

struct PageResponse {
  int status = 404;       // 200 or 404
  std::string_view body;  // the embedded bytes (static storage)
  std::string headers;    // "Name: value\r\n" lines, as WebView2 takes them
  const char* reason() const { return status == 200 ? "OK" : "Not Found"; }
};

// The answer to `uri` ("wordloom://app/assets/index.js?v=1#x"); anything off the page's origin
// or not in the page is 404.
PageResponse serve_page_request(std::string_view uri);

}  // namespace wordloom::windows
