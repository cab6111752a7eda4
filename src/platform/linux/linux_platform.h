#pragma once
// The Linux desktop platform (toolkit glue in gtk/, X11 protocol in x11/): GTK 3 + WebKitGTK windows and
// dialogs, the X11 clipboard, keyboard, foreground window and global shortcut, XDG folders and POSIX files.
// The desktop application reaches its GTK parts (the page bridge, the web views, the windows) through the
// concrete type.

#include <memory>

#include "gnome/gnome_shortcuts.h"
#include "gtk/global_shortcut.h"
#include "gtk/gtk_dialogs.h"
#include "gtk/gtk_opener.h"
#include "gtk/gtk_windows.h"
#include "gtk/page_bridge.h"
#include "gtk/web_shell.h"
#include "host_system.h"
#include "portal/portal_remote_typing.h"
#include "portal/portal_shortcut.h"
#include "posix/posix_files.h"
#include "posix/xdg_autostart.h"
#include "posix/xdg_paths.h"
#include "services/platform.h"

namespace wordloom::linux_desktop {

struct LinuxOptions {
  bool automation = false;  // let WebKitWebDriver drive the pages
  // The desktop session is Wayland (told by its environment) and Wordloom runs through XWayland:
  // X11 key grabs and simulated keys reach X11 windows only.
  bool wayland_session = false;
};

class LinuxPlatform final : public Platform {
 public:
  // Main thread, after GTK is initialised and XInitThreads() was called.
  explicit LinuxPlatform(LinuxOptions options);
  ~LinuxPlatform() override;

  Paths& paths() override { return paths_; }
  FileIo& files() override { return files_; }
  std::shared_ptr<HttpClient> http() override { return http_; }
  WindowShell& windows() override { return windows_; }
  Shortcut& shortcut() override { return *shortcut_; }
  Clipboard& clipboard() override { return *clipboard_; }
  Keyboard& keyboard() override { return *keyboard_; }
  ForegroundWindow& foreground() override { return *foreground_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  SecretStore& secrets() override { return *secrets_; }
  std::string_view update_download_key() const override { return "linux_x64"; }
  LoginStart& login_start() override { return login_start_; }
  DesktopShortcuts& desktop_shortcuts() override { return desktop_shortcuts_; }
  RemoteTyping& remote_typing() override { return *remote_typing_; }
  std::string trigger_command() const override;
  bool wayland_session() const override { return options_.wayland_session; }

  // The GTK parts the desktop application wires up.
  gtk::PageBridge& bridge() { return bridge_; }
  gtk::WebShell& web() { return web_; }
  gtk::GtkWindows& gtk_windows() { return windows_; }

 private:
  LinuxOptions options_;
  posix::XdgPaths paths_;
  posix::PosixFiles files_;
  posix::XdgAutostart login_start_;
  gnome::GnomeShortcuts desktop_shortcuts_;
  std::shared_ptr<HttpClient> http_;
  std::unique_ptr<SecretStore> secrets_ = make_secret_store();
  // Typing into Wayland windows through the desktop's RemoteDesktop portal (Wayland sessions).
  std::unique_ptr<RemoteTyping> remote_typing_;
  gtk::GtkOpener opener_;
  gtk::GtkDialogs dialogs_;
  gtk::PageBridge bridge_;
  gtk::WebShell web_;
  gtk::GtkWindows windows_;
  // The hotkey: through the desktop's GlobalShortcuts portal in a Wayland session that offers it,
  // else an X11 key grab.
  std::unique_ptr<Shortcut> shortcut_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<ForegroundWindow> foreground_;
};

std::unique_ptr<LinuxPlatform> make_platform(LinuxOptions options);

}  // namespace wordloom::linux_desktop
