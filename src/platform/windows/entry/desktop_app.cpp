// The desktop application on Win32 + WebView2: one copy per user session, start-up, tray, windows,
// hotkey. A later launch asks the running copy to show its settings window and exits.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/desktop.h"
#include "app_core.h"
#include "build_config.h"
#include "shell/app_shell.h"
#include "win32/wide_text.h"
#include "windows/single_instance.h"
#include "windows/ui_thread.h"
#include "windows/win32_tray.h"
#include "windows/windows_platform.h"

namespace wordloom {

namespace {

using namespace windows;

constexpr auto kSecondLaunchLimit = std::chrono::seconds(10);
constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/microsoft-edge/webview2/";

void show_error(const std::string& text) {
  MessageBoxW(nullptr, win32::to_wide(text).c_str(), L"Wordloom", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The page cannot be shown: say why, and where the runtime is missing, offer its download page.
void report_web_view_failure(const WebView2Host& host) {
  if (host.status() == WebViewStatus::RuntimeMissing) {
    const int answer =
        MessageBoxW(nullptr,
                    L"Wordloom shows its windows with the Microsoft Edge WebView2 Runtime, which is "
                    L"not installed on this computer.\n\nOpen its download page now?",
                    L"Wordloom", MB_YESNO | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    if (answer == IDYES)
      ShellExecuteW(nullptr, L"open", kRuntimeDownloadPage, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  show_error("Wordloom cannot show its windows: " + host.last_error());
}

WindowsOptions parse_options(int argc, char** argv) {
  WindowsOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--debug") == 0)
      options.debug = true;
    else
      std::fprintf(stderr, "wordloom: ignoring unknown argument %s\n", argv[i]);
  }
  return options;
}

// Everything the running copy owns, in start-up order, on the UI thread.
struct Desktop {
  Desktop(UiThread& ui, WindowsOptions options)
      : platform(ui, options), core(platform), shell(core, [&ui] { ui.quit(0); }) {
    platform.web().serve(core.table);
  }
  WindowsPlatform platform;
  AppCore core;
  shell::AppShell shell;
  std::unique_ptr<Win32Tray> tray;
};

}  // namespace

int run_desktop(int argc, char** argv) {
  const WindowsOptions options = parse_options(argc, argv);

  SingleInstance instance(build::kAppId);
  if (!instance.is_primary()) {
    if (instance.signal_running_copy(kSecondLaunchLimit)) return 0;
    // Someone double-clicked the program: silence would look like nothing happened.
    show_error(
        "Wordloom is already running but does not answer. End it in the Task Manager, then start it again.");
    return 1;
  }

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    show_error("Wordloom cannot start: COM is unavailable.");
    return 1;
  }
  // Either can fail (a window class or the hotkey's window refused): say so rather than vanish.
  std::unique_ptr<UiThread> ui_thread;
  std::unique_ptr<Desktop> desktop;
  try {
    ui_thread = std::make_unique<UiThread>();
    desktop = std::make_unique<Desktop>(*ui_thread, options);
  } catch (const std::exception& e) {
    show_error(std::string("Wordloom cannot start: ") + e.what());
    return 1;
  }
  UiThread& ui = *ui_thread;
  Desktop& d = *desktop;
  WebView2Host& web = d.platform.web();

  web.start([&web, &ui](bool ok) {
    if (ok) return;
    report_web_view_failure(web);
    ui.quit(1);
  });
  d.platform.win32_windows().set_floating_focus_lost_handler([&d] { d.shell.on_floating_focus_lost(); });
  d.platform.win32_windows().set_settings_close_handler([&d] { d.shell.on_settings_close_requested(); });
  web.set_listen_observer(
      [&d](std::string_view label, std::string_view event) { d.shell.on_page_listening(label, event); });
  try {
    instance.listen([&d] { d.shell.on_second_launch(); });
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    d.tray =
        std::make_unique<Win32Tray>(icon, [&d](shell::TrayAction action) { d.shell.on_tray_action(action); });
  } catch (const std::exception& e) {
    show_error(std::string("Wordloom cannot start: ") + e.what());
    return 1;
  }
  d.shell.set_update_check_shown([&d, &ui](bool checking) {
    ui.post([&d, checking] {
      if (d.tray) d.tray->show_update_check(checking);
    });
  });
  if (std::string error; !d.shell.start(&error)) {
    show_error("Wordloom cannot start: " + error);
    return 1;
  }
  const int status = ui.run();
  // Quit ends the process at once: no waiting for tasks that may be blocked in a dialog. Commands
  // save the store right after their changes.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace wordloom
