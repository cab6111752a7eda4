#pragma once
// Typing through the desktop's RemoteDesktop portal: in a Wayland session it types into Wayland
// windows, which simulated keys of an X11 client never reach. The desktop asks the user once;
// the permission it hands back (a restore token) lets Wordloom type without asking again, so it is
// kept in the desktop's secret store, never in the settings file or the log. The portal session
// starts when first needed (the user allows it, or the first paste with a kept permission), not at
// Wordloom's start.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "services/remote_typing.h"
#include "services/secret_store.h"

namespace wordloom::portal {

class PortalRemoteTyping final : public RemoteTyping {
 public:
  // The name of the restore token in the secret store.
  static constexpr const char* kTokenSecret = "remote-desktop-token";
  // How long the desktop (and the user, in its dialog) may take to answer.
  static constexpr std::chrono::seconds kAnswerLimit{60};

  // `bus`: the session bus; `wayland_session`: nothing is offered outside one.
  PortalRemoteTyping(GDBusConnection* bus, bool wayland_session, SecretStore& secrets);
  ~PortalRemoteTyping() override;
  PortalRemoteTyping(const PortalRemoteTyping&) = delete;
  PortalRemoteTyping& operator=(const PortalRemoteTyping&) = delete;

  // Any thread.
  bool available() override;
  bool allowed() override;
  // Worker threads: these wait for the desktop.
  RemoteTypingResult allow() override;
  bool type_paste() override;

 private:
  // Starts a session with the kept permission (or none: the desktop asks). Lock held.
  RemoteTypingResult start_session();
  void end_session();
  bool send_keysym(int keysym, bool pressed);
  std::string next_token();

  GDBusConnection* bus_;
  bool wayland_session_;
  SecretStore& secrets_;
  std::mutex mutex_;
  std::string session_path_;                  // "" while no session runs (under the lock)
  std::atomic<bool> session_running_{false};  // a started session is in use
  bool remembered_ = false;                   // its permission is kept for later runs (under the lock)
  std::uint64_t tokens_made_ = 0;
};

}  // namespace wordloom::portal
