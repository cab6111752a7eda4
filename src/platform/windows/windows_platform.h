#pragma once
// The Windows platform: every core service on Win32 and WebView2, built on the UI thread that
// runs the message loop.

#include <memory>

#include "host_system.h"
#include "services/platform.h"
#include "task_runner.h"
#include "windows/run_key_login_start.h"
#include "windows/send_input_keyboard.h"
#include "windows/shell_opener.h"
#include "windows/ui_thread.h"
#include "windows/webview2/webview2_host.h"
#include "windows/webview2/webview2_loader.h"
#include "windows/win32_clipboard.h"
#include "windows/win32_dialogs.h"
#include "windows/win32_foreground_window.h"
#include "windows/win32_shortcut.h"
#include "windows/win32_windows.h"

namespace wordloom::windows {

struct WindowsOptions {
  bool debug = false;  // the page's developer tools and browser keys (--debug)
};

class WindowsPlatform final : public Platform {
 public:
  // On the UI thread, after COM was initialised there as a single-threaded apartment.
  WindowsPlatform(UiThread& ui, WindowsOptions options);
  ~WindowsPlatform() override;

  Paths& paths() override { return *paths_; }
  FileIo& files() override { return *files_; }
  std::shared_ptr<HttpClient> http() override { return http_; }
  WindowShell& windows() override { return windows_; }
  Shortcut& shortcut() override { return shortcut_; }
  Clipboard& clipboard() override { return clipboard_; }
  Keyboard& keyboard() override { return keyboard_; }
  ForegroundWindow& foreground() override { return foreground_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  SecretStore& secrets() override { return *secrets_; }
  std::string_view update_download_key() const override { return system_update_download_key(); }
  LoginStart& login_start() override { return login_start_; }

  WebView2Host& web() { return host_; }
  Win32Windows& win32_windows() { return windows_; }

 private:
  std::unique_ptr<Paths> paths_;
  std::unique_ptr<FileIo> files_;
  std::shared_ptr<HttpClient> http_;
  Win32Dialogs dialogs_;
  ShellOpener opener_;
  TaskRunner dialog_tasks_{4};  // the page's alert and confirm boxes block a worker each
  WebView2Host host_;
  Win32Windows windows_;
  Win32Shortcut shortcut_;
  Win32Clipboard clipboard_;
  SendInputKeyboard keyboard_;
  Win32ForegroundWindow foreground_;
  std::unique_ptr<SecretStore> secrets_ = make_secret_store();
  RunKeyLoginStart login_start_{L"Wordloom", executable_folder() / L"wordloom.exe"};
};

}  // namespace wordloom::windows
