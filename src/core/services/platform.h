#pragma once
// Everything the core asks of the system it runs on, in one object: the services, and what this
// platform can do. Each platform folder provides one `make_platform()` building it; the desktop
// application, the command line, the tests and the benchmarks all start from one.

#include <memory>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "services/clipboard.h"
#include "services/desktop_shortcuts.h"
#include "services/dialogs.h"
#include "services/file_io.h"
#include "services/foreground_window.h"
#include "services/keyboard.h"
#include "services/login_start.h"
#include "services/opener.h"
#include "services/paths.h"
#include "services/remote_typing.h"
#include "services/secret_store.h"
#include "services/shortcut.h"
#include "services/window_shell.h"

namespace wordloom {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Paths& paths() = 0;
  virtual FileIo& files() = 0;
  virtual std::shared_ptr<HttpClient> http() = 0;
  virtual WindowShell& windows() = 0;
  virtual Shortcut& shortcut() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual ForegroundWindow& foreground() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  virtual SecretStore& secrets() = 0;

  // ---- what this platform can do ----

  // The key of this platform's entry in the update endpoint's download list (e.g. "linux_x64").
  virtual std::string_view update_download_key() const = 0;
  // Whether Wordloom may watch keys and type into other programs (some systems ask the user first).
  virtual bool accessibility_granted() { return true; }
  // Opens the system page where the user grants that access; nothing where none is needed.
  virtual void open_accessibility_settings() {}
  // The exact command line a desktop shortcut runs to make the running copy capture the selection
  // and show the floating window ("<executable> trigger"); "" where no such command exists.
  virtual std::string trigger_command() const { return ""; }
  // The desktop session is Wayland and Wordloom reaches it through XWayland, where an X11 key
  // grab hears keys only while an X11 window has the focus.
  virtual bool wayland_session() const { return false; }
  // Starting Wordloom at login; a system without it keeps the default.
  virtual LoginStart& login_start() {
    static NoLoginStart none;
    return none;
  }
  // The desktop's own keyboard shortcuts; a desktop without them keeps the default.
  virtual DesktopShortcuts& desktop_shortcuts() {
    static NoDesktopShortcuts none;
    return none;
  }
  // Typing into the focused window through the desktop (where simulated keys do not reach); a
  // desktop without it keeps the default.
  virtual RemoteTyping& remote_typing() {
    static NoRemoteTyping none;
    return none;
  }
};

}  // namespace wordloom
