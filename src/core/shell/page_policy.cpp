/*
 * Builds the page's addresses and sorts others by comparing their beginnings and endings,
 * case-sensitively. One origin test underlies both the file lookup and the navigation rule, so a
 * change to it affects what is served and where a view may go.
 */
#include "shell/page_policy.h"

#include <array>
#include <utility>

namespace wordloom::shell {

namespace {
constexpr std::string_view kPageOrigin = "wordloom://app";  // kPageScheme "://" kPageHost
}  // namespace

std::string page_address(std::string_view label) {
  std::string address(kPageOrigin);
  address += "/index.html#";
  address += label;
  return address;
}

bool is_page_origin(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  return uri.size() == kPageOrigin.size() || uri[kPageOrigin.size()] == '/';
}

std::optional<std::string_view> page_file_path(std::string_view uri) {
  if (!is_page_origin(uri)) return std::nullopt;
  std::string_view path = uri.substr(kPageOrigin.size());
  // Without a "?" or "#" the search gives npos, and substr keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return "index.html";
  // This is a view into uri, valid only while the caller's text lives.
  return path;
}

std::string_view page_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // No suffix here ends in another one (".mjs" does not end in ".js"), so the order is free.
  for (const auto& [suffix, type] : kTypes)
    if (path.ends_with(suffix)) return type;
  return "application/octet-stream";
}

bool is_external_link(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"})
    if (uri.size() > scheme.size() && uri.starts_with(scheme)) return true;
  return false;
}

bool navigation_allowed(std::string_view uri, bool automation) {
  if (is_page_origin(uri)) return true;
  return automation && uri == "about:blank";
}

}  // namespace wordloom::shell
