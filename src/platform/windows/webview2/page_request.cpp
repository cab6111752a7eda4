/*
 * Answers a request for a page address out of the embedded files, leaving the 404 defaults of
 * PageResponse in place when either the address or the file lookup yields nothing.
 */
#include "windows/webview2/page_request.h"

#include "shell/page_policy.h"
#include "windows/webview2/page_files.h"

namespace wordloom::windows {

PageResponse serve_page_request(std::string_view uri) {
  PageResponse response;
  const auto path = shell::page_file_path(uri);
  if (!path) return response;
  const auto file = find_page_file(*path);
  if (!file) return response;
  response.status = 200;
  response.body = *file;
  // The separators stand between headers, so none follows the last.
  response.headers = "Content-Type: " + std::string(shell::page_mime_type(*path)) +
                     "\r\nContent-Security-Policy: " + shell::kPageContentSecurityPolicy +
                     "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store";
  return response;
}

}  // namespace wordloom::windows
