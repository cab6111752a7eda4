// The desktop application on GTK 3 + WebKitGTK: single instance, start-up, tray, windows, hotkey.

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/desktop.h"
#include "app_core.h"
#include "build_config.h"
#include "desktop_notice.h"
#include "linux/linux_platform.h"
#include "main_thread.h"
#include "shell/app_shell.h"
#include "tray.h"
extern "C" {
#include "ui_resources.h"  // generated C
}

namespace wordloom {

namespace {

using namespace gtk;

constexpr const char* kIconResource = "/app/wordloom/icons/wordloom-256.png";
constexpr const char* kTrayIconName = "wordloom-tray";

struct Options {
  bool automation = false;
  bool wayland_session = false;  // as the session tells it, before Wordloom turns to XWayland
};

// Said at start in a Wayland session without the desktop's GlobalShortcuts portal, where the X11
// key grab sees keys only while an X11 window has the focus.
constexpr const char* kWaylandNotice =
    "This is a Wayland session: Wordloom runs through XWayland, and its hotkey works only while an X11 "
    "window has the focus. For every application, bind a keyboard shortcut of your desktop to the "
    "command: wordloom trigger";

bool is_wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type && std::strcmp(type, "wayland") == 0) || (display && *display);
}

// Everything the running copy owns. Built in the primary instance only, in start-up order.
struct Desktop {
  explicit Desktop(GApplication* application, Options options)
      : gapp(application),
        platform(linux_desktop::make_platform(
            {.automation = options.automation, .wayland_session = options.wayland_session})),
        core(*platform),
        shell(core, [application] { g_application_quit(application); }) {
    platform->bridge().serve(core.table);
  }

  GApplication* gapp;
  std::unique_ptr<linux_desktop::LinuxPlatform> platform;
  AppCore core;
  shell::AppShell shell;
  std::unique_ptr<Tray> tray;
  bool activated_once = false;
};

Desktop* running = nullptr;  // the primary instance's state; lives until the process ends

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "wordloom: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// The tray host reads the icon from a file: the embedded one is written to the cache folder.
std::string write_tray_icon() {
  GBytes* bytes = g_resource_lookup_data(wordloom_ui_get_resource(), kIconResource,
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) fatal("the tray icon is missing from the executable");
  const std::filesystem::path dir = std::filesystem::path(g_get_user_cache_dir()) / build::kAppId / "icons";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / (std::string(kTrayIconName) + ".png");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  gchar* existing = nullptr;
  gsize existing_size = 0;
  const bool same = g_file_get_contents(file.c_str(), &existing, &existing_size, nullptr) &&
                    existing_size == size && std::memcmp(existing, data, size) == 0;
  g_free(existing);
  if (!same) g_file_set_contents(file.c_str(), data, static_cast<gssize>(size), nullptr);
  g_bytes_unref(bytes);
  return dir.string();
}

void set_default_window_icon() {
  GdkPixbuf* icon = gdk_pixbuf_new_from_resource(kIconResource, nullptr);
  if (!icon) fatal("the application icon cannot be decoded");
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

// "trigger", exported on the session bus with the application's other actions: `wordloom
// trigger` (bound to a key by the desktop) asks for what the hotkey does.
void add_trigger_action(GApplication* application) {
  GSimpleAction* trigger = g_simple_action_new("trigger", nullptr);
  g_signal_connect(trigger, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {
                     if (running) running->shell.on_trigger_request();
                   }),
                   nullptr);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(trigger));
  g_object_unref(trigger);
}

void start_up(GApplication* application, gpointer data) {
  const Options options = *static_cast<Options*>(data);
  mark_main_thread();
  set_default_window_icon();

  // Services, state and the command table.
  running = new Desktop(application, options);
  Desktop& d = *running;
  GtkWindows& windows = d.platform->gtk_windows();
  windows.set_floating_focus_lost_handler([&d] { d.shell.on_floating_focus_lost(); });
  windows.set_settings_close_handler([&d] { d.shell.on_settings_close_requested(); });
  // Busy until the floating page is ready to show a capture. (Only with a session bus: that is
  // where the state is published.)
  const bool publish_busy = g_application_get_dbus_connection(application) != nullptr;
  if (publish_busy) g_application_mark_busy(application);
  d.platform->bridge().set_listen_observer(
      [&d, &windows, publish_busy](WebKitWebView* view, std::string_view event) {
        const std::string_view label = GTK_WIDGET(view) == windows.view(kFloatingLabel)   ? kFloatingLabel
                                       : GTK_WIDGET(view) == windows.view(kSettingsLabel) ? kSettingsLabel
                                                                                          : "";
        if (d.shell.on_page_listening(label, event) && publish_busy) g_application_unmark_busy(d.gapp);
      });
  // A copy started for a WebDriver session lives as long as the session's settings window: the
  // driver closes it when the session ends (closing the floating window only hides it). The
  // windows of a normal copy close only through the shell.
  if (options.automation)
    d.platform->web().set_close_handler([&windows, application](WebKitWebView* view) {
      if (GTK_WIDGET(view) == windows.view(kSettingsLabel))
        g_application_quit(application);
      else if (GTK_WIDGET(view) == windows.view(kFloatingLabel))
        windows.hide(kFloatingLabel);
    });
  d.platform->web().set_automation_view_provider(
      [&windows]() -> WebKitWebView* { return WEBKIT_WEB_VIEW(windows.settings_view_for_automation()); });

  // Set-up: the tray, then the shell's own start-up (floating window, stored hotkey).
  try {
    d.tray = std::make_unique<Tray>(write_tray_icon(), kTrayIconName,
                                    [&d](shell::TrayAction action) { d.shell.on_tray_action(action); });
  } catch (const std::exception& e) {
    fatal(e.what());
  }
  d.shell.set_update_check_shown([&d](bool checking) {
    post_to_main([&d, checking] {
      if (d.tray) d.tray->show_update_check(checking);
    });
  });
  if (std::string error; !d.shell.start(&error)) fatal(error);
  add_trigger_action(application);
  std::printf("%s\n", d.shell.start_message().c_str());
  d.core.app.log.write(std::string("session: ") +
                       (options.wayland_session ? "Wayland (through XWayland)" : "X11"));
  // Through the desktop's portal the hotkey reaches Wordloom from every application.
  if (options.wayland_session && d.platform->shortcut().status().mechanism != ShortcutMechanism::Portal)
    std::printf("%s\n", kWaylandNotice);
  std::fflush(stdout);
  if (!options.automation) {
    if (auto notice = d.shell.start_notice(tray_host_found()))
      show_desktop_notification(notice->title, notice->body);
  }

  // Wordloom lives in the tray: no window keeps it running, only Quit ends it.
  g_application_hold(application);
}

// A later launch of the executable: the running copy shows its settings window.
void activate(GApplication*, gpointer) {
  if (!running) return;
  if (!running->activated_once) {  // the primary's own launch
    running->activated_once = true;
    return;
  }
  running->shell.on_second_launch();
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0)
      options.automation = true;
    else
      std::fprintf(stderr, "wordloom: ignoring unknown argument %s\n", argv[i]);
  }
  return options;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  // Threads call Xlib (clipboard, keyboard): this must be the first Xlib call of the process.
  XInitThreads();
  // Wordloom speaks X11; in a Wayland session XWayland serves it.
  const bool wayland_session = is_wayland_session();
  setenv("GDK_BACKEND", "x11", 1);
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "wordloom: no X display (DISPLAY is not set); Wordloom needs X11 or XWayland\n");
    return 1;
  }

  static Options options = parse_options(argc, argv);
  options.wayland_session = wayland_session;
  g_set_prgname("wordloom");
  g_set_application_name(build::kProductName);

  // One copy per user; a WebDriver session runs its own copy beside it.
  GtkApplication* application = gtk_application_new(
      build::kAppId, options.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup", G_CALLBACK(start_up), &options);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);

  char* no_arguments[] = {argv[0], nullptr};  // the options are Wordloom's own, not GApplication's
  const int status = g_application_run(G_APPLICATION(application), 1, no_arguments);

  // Quit ends the process at once: no clean-up, and no waiting for tasks that may be blocked in a
  // dialog. Commands save the store right after their changes.
  // Only the clipboard is handed on first (to the desktop's clipboard manager, bounded), so that
  // what Wordloom put there outlives it.
  if (running) running->platform->clipboard().hand_over_at_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace wordloom
