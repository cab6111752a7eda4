/*
 * Turns the portal's asynchronous exchange into a blocking call and holds the small helpers around
 * it. call_and_wait works out the answer's path from the caller's bus name and the token, lets
 * listen subscribe to it, makes the call and then runs a private main context until the signal or
 * a timer fires. The outcome travels in a PortalAnswer, which owns the results. The path helpers,
 * interface_version and close_session need no such wait for a Response.
 */
#include "portal_request.h"

#include <utility>

namespace wordloom::portal {

std::string path_part_of(const char* unique_name) {
  std::string part = unique_name ? unique_name : "";
  if (!part.empty() && part.front() == ':') part.erase(0, 1);
  for (char& c : part)
    if (c == '.') c = '_';
  return part;
}

std::string request_path_for(const std::string& sender_part, const std::string& handle_token) {
  return std::string(kPortalPath) + "/request/" + sender_part + "/" + handle_token;
}

std::string session_path_for(const std::string& sender_part, const std::string& session_handle_token) {
  return std::string(kPortalPath) + "/session/" + sender_part + "/" + session_handle_token;
}

// A missing portal, a timeout and a version that is not a uint32 all come back as nothing; no
// error text is kept. The "v" format hands out a new reference to the inner value, so both it and
// the reply are released.
std::optional<unsigned> interface_version(GDBusConnection* bus, const char* interface, int timeout_ms) {
  if (!bus) return std::nullopt;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<unsigned> version;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

void close_session(GDBusConnection* bus, const std::string& session) {
  // Sent without a callback, so this returns at once and a failure goes unnoticed.
  g_dbus_connection_call(bus, kPortalName, session.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// The source gives up its results, so that only one of the two destructors releases them.
PortalAnswer::PortalAnswer(PortalAnswer&& other) noexcept
    : answered(other.answered),
      code(other.code),
      results(std::exchange(other.results, nullptr)),
      error(std::move(other.error)) {}

PortalAnswer::~PortalAnswer() {
  if (results) g_variant_unref(results);
}

namespace {

// Subscribes `answer` to the Response on `path`; the signal is delivered on the thread-default
// main context of the subscribing thread.
guint listen(GDBusConnection* bus, const std::string& path, PortalAnswer* answer) {
  // The callback writes through `answer`, so the object must stay at its address until the
  // subscription is removed.
  return g_dbus_connection_signal_subscribe(
      bus, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        auto* answer = static_cast<PortalAnswer*>(data);
        // The first well-formed Response wins. A second one would overwrite `results` and leak the
        // reference that "@a{sv}" handed over.
        if (answer->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        g_variant_get(parameters, "(u@a{sv})", &answer->code, &answer->results);
        answer->answered = true;
      },
      answer, nullptr);
}

}  // namespace

PortalAnswer call_and_wait(GDBusConnection* bus, const char* interface, const char* method,
                           GVariant* parameters, const std::string& handle_token,
                           std::chrono::milliseconds limit) {
  PortalAnswer answer;
  GMainContext* context = g_main_context_new();
  // This must come before listen: a subscription delivers to the context that is the thread's
  // default when it is made. Otherwise the loop below would never see the answer.
  g_main_context_push_thread_default(context);
  const std::string expected =
      request_path_for(path_part_of(g_dbus_connection_get_unique_name(bus)), handle_token);
  guint subscription = listen(bus, expected, &answer);

  GError* error = nullptr;
  // A Response that arrives during this call waits in the private context until the loop runs. On
  // failure `answered` stays false and `code` stays 2, so succeeded() is false.
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, interface, method, parameters,
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<int>(limit.count()), nullptr, &error);
  if (!reply) {
    answer.error = std::string(method) + ": " + (error ? error->message : "no reply");
    if (error) g_error_free(error);
  } else {
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the handle_token option make up their own request path.
    if (expected != handle) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      subscription = listen(bus, handle, &answer);
    }
    // `handle` points into the reply, so the reply is released only after the new subscription has
    // been made.
    g_variant_unref(reply);
    bool timed_out = false;
    // The time starts anew here, after the call has returned: with a limit of 60000 ms the call
    // and this wait may take up to 60 s each.
    GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_source_attach(timer, context);
    while (!answer.answered && !timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!answer.answered)
      answer.error = std::string(method) + ": the desktop did not answer within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // Anything still queued for the subscription is dropped before the context goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return answer;
}

}  // namespace wordloom::portal
