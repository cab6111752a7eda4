/*
 * Answers requests for the page's scheme from the GResource bundle compiled into the program. A
 * request is checked for its origin, mapped to a resource path, and finished either with the bytes
 * and a fixed set of headers or with a not-found error. Registration attaches this handler to a
 * web context and marks the scheme as secure and CORS-enabled.
 */
#include "page_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

extern "C" {
#include "ui_resources.h"  // generated C
}

namespace wordloom::gtk {

using shell::is_page_origin;
using shell::kPageContentSecurityPolicy;
using shell::kPageScheme;
using shell::page_mime_type;

namespace {

constexpr std::string_view kResourceRoot = "/app/wordloom/ui";

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path);
  // WebKit copies the error, so it is freed here. The load fails as a whole; no HTTP status is
  // sent.
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Both a foreign origin and a missing path end here, so the lookup below works only on paths of
  // the page's own origin.
  if (!is_page_origin(uri) || !path) {
    finish_not_found(request, uri);
    return;
  }
  // The bare origin stands for the start page: "/" becomes "/index.html" and is looked up as
  // "/app/wordloom/ui/index.html".
  std::string file = (path[0] == '\0' || std::string_view(path) == "/") ? "/index.html" : path;
  const std::string resource = std::string(kResourceRoot) + file;

  GBytes* bytes = g_resource_lookup_data(wordloom_ui_get_resource(), resource.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    finish_not_found(request, path);
    return;
  }
  // The stream takes its own reference to the bytes, and the response one to the stream, so the
  // three unrefs at the end release only this function's share.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  // Taken from `file`, not `path`, so that a request for "/" gets the type of index.html. With
  // "nosniff" below, WebKit does not guess around a wrong type.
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

void register_page_scheme(WebKitWebContext* context) {
  // No user data is passed: the handler needs nothing but the request and the linked-in resource.
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace wordloom::gtk
