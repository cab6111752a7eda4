#pragma once
// The global shortcut through the desktop's GlobalShortcuts portal, for Wayland sessions where an
// X11 key grab hears keys only over X11 windows. One portal session holds Wordloom's one
// shortcut. The desktop may ask the user to confirm it, so nothing here waits for an answer:
// requests go out, and their outcome arrives on the main loop as a status change.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "services/shortcut.h"

namespace wordloom::portal {

// The portal's `version` of the GlobalShortcuts interface, or nothing when the session bus has no
// desktop portal offering it. Waits for the bus (a portal started on demand answers within
// `timeout_ms`).
std::optional<unsigned> global_shortcuts_version(GDBusConnection* bus, int timeout_ms = 3000);

class PortalShortcut final : public Shortcut {
 public:
  // The shortcut's id in the portal session; the desktop lists it under this name.
  static constexpr const char* kShortcutId = "process-selection";

  // `bus`: the session bus. Main thread; signals and answers are handled on the default main loop.
  explicit PortalShortcut(GDBusConnection* bus);
  ~PortalShortcut() override;
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  // Any thread. Closes the current portal session, then asks for a new one holding `hotkey`
  // (none for an empty text). Returns once the request is sent.
  ShortcutResult replace(const std::string& hotkey) override;

  // Signal and answer plumbing (main thread).
  void on_session_created(std::uint32_t code, GVariant* results);
  void on_bound(std::uint32_t code, GVariant* results);
  void on_activated(const std::string& session, const std::string& id);
  void on_shortcuts_changed(const std::string& session, GVariant* shortcuts);
  void on_session_closed();
  void on_call_failed(const std::string& what, const GError* error);
  // A request went out: the portal's path for it, and the one predicted when it was sent.
  void on_request_handle(const std::string& expected, const std::string& handle);

 private:
  ShortcutResult start(const std::string& hotkey);
  void end_session();
  // Subscribes to the answer of a request made with `token`, before the request is made.
  using ResponseHandler = void (PortalShortcut::*)(std::uint32_t, GVariant*);
  void expect_response(const std::string& token, ResponseHandler handler);
  void listen_for_response(const std::string& request_path, ResponseHandler handler);
  void bind_shortcut();
  void report(ShortcutState state, std::string trigger, std::string message);
  std::string next_token();

  GDBusConnection* bus_;
  std::string sender_path_part_;         // the bus name as the portal writes it in request paths
  GCancellable* cancellable_ = nullptr;  // cancels the current session's calls
  std::uint64_t tokens_made_ = 0;

  // The session being set up or in use (main thread only).
  std::string session_path_;
  std::string hotkey_shown_;  // "Ctrl+Shift+Space"
  std::optional<std::string> preferred_trigger_;
  std::string request_path_;  // the request whose answer is awaited
  ResponseHandler response_handler_ = nullptr;
  guint response_subscription_ = 0;
  guint activated_subscription_ = 0;
  guint changed_subscription_ = 0;
  guint closed_subscription_ = 0;
};

}  // namespace wordloom::portal
