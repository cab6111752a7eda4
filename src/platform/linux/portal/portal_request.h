#pragma once
// What every request to the desktop's portal shares: its names, the paths the portal makes for a
// caller, and the Request/Response round trip (the answer comes as a signal on a path known before
// the call, so the subscription is made first).

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace wordloom::portal {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

// The portal's answer codes in Request::Response.
inline constexpr std::uint32_t kAnswerSuccess = 0;
inline constexpr std::uint32_t kAnswerCancelled = 1;

// ":1.42" -> "1_42": how the portal writes the caller's name in the paths it makes for it.
std::string path_part_of(const char* unique_name);
// Where the portal answers the request made with `handle_token` by the caller `sender_part`.
std::string request_path_for(const std::string& sender_part, const std::string& handle_token);
// Where the portal puts the session made with `session_handle_token`.
std::string session_path_for(const std::string& sender_part, const std::string& session_handle_token);

// The portal's `version` of `interface`, or nothing when the session bus has no desktop portal
// offering it. Waits for the bus (a portal started on demand answers within `timeout_ms`).
std::optional<unsigned> interface_version(GDBusConnection* bus, const char* interface, int timeout_ms = 3000);

// Nobody waits for the answer: a session that is gone already needs nothing more.
void close_session(GDBusConnection* bus, const std::string& session);

// The outcome of one request waited for on the calling thread.
struct PortalAnswer {
  bool answered = false;        // a Response came; else `error` says why not
  std::uint32_t code = 2;       // the Response's code
  GVariant* results = nullptr;  // the Response's a{sv}, owned by the answer
  std::string error;

  PortalAnswer() = default;
  PortalAnswer(PortalAnswer&& other) noexcept;
  PortalAnswer& operator=(PortalAnswer&&) = delete;
  PortalAnswer(const PortalAnswer&) = delete;
  ~PortalAnswer();
  bool succeeded() const { return answered && code == kAnswerSuccess; }
};

// Calls `method` of `interface` (whose last option carries `handle_token`) and waits up to
// `limit` for its Response, on a private main context of the calling thread: never the UI
// thread's loop. Takes `parameters` (floating).
PortalAnswer call_and_wait(GDBusConnection* bus, const char* interface, const char* method,
                           GVariant* parameters, const std::string& handle_token,
                           std::chrono::milliseconds limit);

}  // namespace wordloom::portal
