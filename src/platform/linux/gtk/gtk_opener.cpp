#include "gtk_opener.h"

#include <gio/gio.h>

#include "main_thread.h"

namespace wordloom::gtk {

namespace {

bool launch(const std::string& uri) {
  if (uri.empty()) return false;
  return run_on_main([&] {
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
  });
}

}  // namespace

bool GtkOpener::open_url(const std::string& url) {
  return launch(url);
}

bool GtkOpener::open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  const std::string text = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return launch(text);
}

}  // namespace wordloom::gtk
