/*
 * Answers WebKit's requests for the page's scheme from GResource data compiled into the program.
 * register_page_scheme hooks serve into a web context; from then on serve checks the address with
 * is_page_origin, turns the path into a resource name, takes the type from page_mime_type and
 * finishes the request with the bytes and headers. A request that fails a check or the lookup ends
 * in finish_not_found instead. No state is kept between requests.
 */
#include "page_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <array>
#include <utility>

extern "C" {
#include "ui_resources.h"  // generated C
}

namespace wordloom::gtk {

namespace {

constexpr std::string_view kResourceRoot = "/app/wordloom/ui";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!is_page_origin(uri) || !path) {
    finish_not_found(request, uri);
    return;
  }
  // The bare origin, with or without its slash, means the start page. The path brings its own
  // leading slash, so "/index.html" is looked up as "/app/wordloom/ui/index.html".
  std::string file = (path[0] == '\0' || std::string_view(path) == "/") ? "/index.html" : path;
  const std::string resource = std::string(kResourceRoot) + file;

  GBytes* bytes = g_resource_lookup_data(wordloom_ui_get_resource(), resource.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    finish_not_found(request, path);
    return;
  }
  // The stream and the response hold references of their own, so the unrefs at the end drop only
  // this function's share and WebKit can still read the bytes after serve returns.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  const std::string mime(page_mime_type(file));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kPageContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::string page_address(std::string_view label) {
  return std::string(kPageScheme) + "://" + kPageHost + "/index.html#" + std::string(label);
}

bool is_page_origin(std::string_view uri) {
  const std::string origin = std::string(kPageScheme) + "://" + kPageHost;
  if (uri.substr(0, origin.size()) != origin) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

// The match is case-sensitive and includes the dot: "/a.mjs" does not end in ".js", so the table's
// order does not matter, and "/A.PNG" gets the default. As serve also sends nosniff, a new kind of
// script or style sheet needs an entry here before the page can use it.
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
  for (const auto& [suffix, type] : kTypes)
    if (ends_with(path, suffix)) return type;
  return "application/octet-stream";
}

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
  // The manager belongs to the context and is not released here.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace wordloom::gtk
