#include "gtk_opener.h"

#include <gio/gio.h>

#include "main_thread.h"

namespace wordloom::gtk {

namespace {

// GIO finds the scheme's or file type's default application and starts it, so a desktop
// without one, or a handler that cannot be started, is reported here. A handler that starts
// and then fails is not: that is past what the system can tell.
OpenFailure launch(const std::string& uri) {
  if (uri.empty()) return "the address is empty";
  return run_on_main([&]() -> OpenFailure {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
    std::string reason = error && error->message ? error->message : "the desktop gave no reason";
    if (error) g_error_free(error);
    return reason;
  });
}

}  // namespace

OpenFailure GtkOpener::open_url(const std::string& url) {
  return launch(url);
}

bool GtkOpener::open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  const std::string text = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return !launch(text).has_value();
}

}  // namespace wordloom::gtk
