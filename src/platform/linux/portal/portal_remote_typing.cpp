#include "portal_remote_typing.h"

#include <cstdint>
#include <optional>

#include "portal_request.h"

namespace wordloom::portal {

namespace {

constexpr const char* kRemoteDesktopInterface = "org.freedesktop.portal.RemoteDesktop";
// SelectDevices: the keyboard only; persist_mode 2 keeps the permission until the user revokes it.
constexpr std::uint32_t kDeviceKeyboard = 1;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// NotifyKeyboardKeysym's key states and the paste chord's keysyms.
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;
constexpr int kKeysymControlL = 0xffe3;
constexpr int kKeysymV = 0x76;

std::string answer_problem(const PortalAnswer& answer, const char* what) {
  if (!answer.answered) return "The desktop did not answer (" + answer.error + ").";
  if (answer.code == kAnswerCancelled) return "The desktop's request was cancelled.";
  return std::string("The desktop refused ") + what + ".";
}

// A string or an object path under `key` in a{sv} results; "" when neither.
std::string text_of(GVariant* results, const char* key) {
  std::string text;
  if (!results) return text;
  if (GVariant* value = g_variant_lookup_value(results, key, nullptr)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
      text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
  }
  return text;
}

}  // namespace

PortalRemoteTyping::PortalRemoteTyping(GDBusConnection* bus, bool wayland_session, SecretStore& secrets)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      wayland_session_(wayland_session),
      secrets_(secrets) {}

PortalRemoteTyping::~PortalRemoteTyping() {
  std::lock_guard lock(mutex_);
  end_session();
  if (bus_) g_object_unref(bus_);
}

bool PortalRemoteTyping::available() {
  return wayland_session_ && interface_version(bus_, kRemoteDesktopInterface).has_value();
}

bool PortalRemoteTyping::allowed() {
  if (!wayland_session_ || !bus_) return false;
  // Not under the lock: a pending allow() may hold it for as long as the user takes.
  if (session_running_) return true;
  // A kept permission is no use while the portal is gone: the paste stays on the clipboard then.
  const std::optional<std::string> token = secrets_.read(kTokenSecret);
  return token && !token->empty() && available();
}

RemoteTypingResult PortalRemoteTyping::allow() {
  if (!available()) return {false, "This desktop cannot paste for Wordloom."};
  std::lock_guard lock(mutex_);
  if (session_running_) return {true, "", remembered_};
  return start_session();
}

bool PortalRemoteTyping::type_paste() {
  if (!wayland_session_ || !bus_) return false;
  std::lock_guard lock(mutex_);
  // A session the desktop ended meanwhile fails the first key: one new session, one more try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!session_running_) {
      const std::optional<std::string> token = secrets_.read(kTokenSecret);
      if (!token || token->empty() || !start_session().ok) return false;
    }
    // Control is released whenever it went down, even when v failed.
    const bool control_down = send_keysym(kKeysymControlL, true);
    bool sent = control_down && send_keysym(kKeysymV, true) && send_keysym(kKeysymV, false);
    if (control_down) sent = send_keysym(kKeysymControlL, false) && sent;
    if (sent) return true;
    end_session();
  }
  return false;
}

std::string PortalRemoteTyping::next_token() {
  return "wordloom_remote" + std::to_string(++tokens_made_);
}

RemoteTypingResult PortalRemoteTyping::start_session() {
  const std::optional<std::string> kept = secrets_.read(kTokenSecret);
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit);

  std::string token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
  const PortalAnswer created = call_and_wait(bus_, kRemoteDesktopInterface, "CreateSession",
                                             g_variant_new("(a{sv})", &options), token, limit);
  if (!created.succeeded()) return {false, answer_problem(created, "a session")};
  const std::string session = text_of(created.results, "session_handle");
  if (!g_variant_is_object_path(session.c_str())) return {false, "The desktop gave no usable session."};
  // From here on, a failure closes the session.
  session_path_ = session;

  token = next_token();
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kDeviceKeyboard));
  g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
  if (kept && !kept->empty())
    g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(kept->c_str()));
  const PortalAnswer selected =
      call_and_wait(bus_, kRemoteDesktopInterface, "SelectDevices",
                    g_variant_new("(oa{sv})", session.c_str(), &options), token, limit);
  if (!selected.succeeded()) {
    end_session();
    return {false, answer_problem(selected, "the keyboard")};
  }

  token = next_token();
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  const PortalAnswer started =
      call_and_wait(bus_, kRemoteDesktopInterface, "Start",
                    g_variant_new("(osa{sv})", session.c_str(), "", &options), token, limit);
  if (!started.succeeded()) {
    end_session();
    return {false, started.answered && started.code == kAnswerCancelled
                       ? "Pasting was not allowed."
                       : answer_problem(started, "to paste for Wordloom")};
  }
  std::uint32_t devices = 0;
  if (!g_variant_lookup(started.results, "devices", "u", &devices) || !(devices & kDeviceKeyboard)) {
    end_session();
    return {false, "The desktop gave Wordloom no keyboard."};
  }
  // Each start hands out a new permission; the old one is spent.
  const std::string restore_token = text_of(started.results, "restore_token");
  // A store that refuses it leaves the permission to this session: the desktop asks again later.
  remembered_ = !restore_token.empty() && secrets_.write(kTokenSecret, restore_token);
  session_running_ = true;
  return {true, "", remembered_};
}

void PortalRemoteTyping::end_session() {
  if (session_path_.empty()) return;
  close_session(bus_, session_path_);
  session_path_.clear();
  session_running_ = false;
}

bool PortalRemoteTyping::send_keysym(int keysym, bool pressed) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kPortalName, kPortalPath, kRemoteDesktopInterface, "NotifyKeyboardKeysym",
      g_variant_new("(oa{sv}iu)", session_path_.c_str(), &options, keysym, pressed ? kPressed : kReleased),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace wordloom::portal
