/*
 * Binds one global hotkey through the desktop's GlobalShortcuts portal and passes its presses on.
 * replace drops the old session and start asks for a new one; the answer leads through
 * on_session_created to bind_shortcut, and the next answer to on_bound. From then on signals drive
 * it: a press, a changed binding or a closed session. Calls do not block, so the outcome is
 * published through report rather than returned. The session path, the subscriptions and the
 * awaited handler are shared by all these steps, which run on the main thread, and end_session
 * resets them together.
 */
#include "portal_shortcut.h"

#include <string_view>
#include <utility>

#include "gtk/main_thread.h"
#include "hotkey.h"
#include "hotkey_trigger.h"
#include "portal_request.h"

namespace wordloom::portal {

namespace {

constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kDescription = "Capture the selected text and open Wordloom";

// The trigger_description the portal gives for `id` in an a(sa{sv}) list; nothing when the list
// does not hold the shortcut.
std::optional<std::string> trigger_of(GVariant* shortcuts, const char* id) {
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return std::nullopt;
  std::optional<std::string> found;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* shortcut_id = nullptr;
  GVariant* properties = nullptr;
  // "@a{sv}" hands over a new reference for each entry, so the loop releases it each time and runs
  // to the end even after a match. The id is only borrowed from the list.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &shortcut_id, &properties)) {
    if (!found && std::string_view(shortcut_id) == id) {
      const char* description = nullptr;
      found = g_variant_lookup(properties, "trigger_description", "&s", &description) ? description : "";
    }
    g_variant_unref(properties);
  }
  return found;
}

// Travels with one asynchronous call and is freed in call_done. The path is a copy because the
// shortcut may have moved on to another request before the reply arrives.
struct CallContext {
  PortalShortcut* self;
  const char* what;
  std::string request_path;  // where the answer was expected when the call went out
};

// The reply to CreateSession or BindShortcuts: the request's object path, or an error at once.
void call_done(GObject* source, GAsyncResult* result, gpointer data) {
  // `self` may only be used when the call was not cancelled. end_session cancels the pending call
  // before the shortcut goes, and a cancelled call has no reply and skips the error branch, so
  // neither use of `self` is reached.
  auto* context = static_cast<CallContext*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // A cancelled call belongs to a session already ended (or to a shortcut already gone).
  if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    context->self->on_call_failed(context->what, error);
  if (reply) {
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    context->self->on_request_handle(context->request_path, handle);
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  delete context;
}

// Closes the session that the CreateSession request at `request_path` makes, when its answer
// comes. Needs nothing of the shortcut, which may be gone by then.
void close_once_created(GDBusConnection* bus, const std::string& request_path) {
  struct Watch {
    GDBusConnection* bus;
    guint subscription = 0;
  };
  // The watch holds its own reference to the bus, because the shortcut releases its one when it is
  // destroyed.
  auto* watch = new Watch{G_DBUS_CONNECTION(g_object_ref(bus))};
  watch->subscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kRequestInterface, "Response", request_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        const char* session = nullptr;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
          GVariant* results = g_variant_get_child_value(parameters, 1);
          // The handle may be typed as a string or as an object path, and a lookup fails when the
          // type differs, so both are tried. An answer without a handle, such as a refusal, closes
          // nothing.
          if (g_variant_lookup(results, "session_handle", "&s", &session) ||
              g_variant_lookup(results, "session_handle", "&o", &session))
            close_session(watch->bus, session);
          // `session` points into the results, so they are released only after the Close has been
          // sent.
          g_variant_unref(results);
        }
        g_dbus_connection_signal_unsubscribe(watch->bus, watch->subscription);  // frees the watch
      },
      watch,
      [](gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        g_object_unref(watch->bus);
        delete watch;
      });
}

}  // namespace

std::optional<unsigned> global_shortcuts_version(GDBusConnection* bus, int timeout_ms) {
  return interface_version(bus, kShortcutsInterface, timeout_ms);
}

PortalShortcut::PortalShortcut(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      sender_path_part_(path_part_of(g_dbus_connection_get_unique_name(bus))) {
  report(ShortcutState::NoHotkey, "", "no hotkey");
}

PortalShortcut::~PortalShortcut() {
  // The signal callbacks hold a bare `this`, so they must be gone before the object is.
  // Unsubscribing on the thread that runs them means none can be halfway through. The bus is
  // released afterwards because end_session still needs it.
  gtk::run_on_main([this] { end_session(); });
  g_object_unref(bus_);
}

ShortcutResult PortalShortcut::replace(const std::string& hotkey) {
  // `hotkey` is captured by reference and the lambda's value is returned, so this relies on
  // run_on_main waiting for the lambda to finish.
  return gtk::run_on_main([&] { return start(hotkey); });
}

std::string PortalShortcut::next_token() {
  // The counter is never reset, so a late signal for an old request cannot match a new path. A
  // first start uses "wordloom1" for the request and "wordloom2" for the session, and the binding
  // then uses "wordloom3".
  return "wordloom" + std::to_string(++tokens_made_);
}

void PortalShortcut::report(ShortcutState state, std::string trigger, std::string message) {
  set_status({ShortcutMechanism::Portal, state, std::move(trigger), std::move(message)});
}

// Returning without an error means only that the request went out. Whether the shortcut works is
// known later, when a response handler reports Bound, Refused or Failed.
ShortcutResult PortalShortcut::start(const std::string& hotkey) {
  // The old session ends before the new text is examined, so an empty or unreadable hotkey leaves
  // no shortcut bound.
  end_session();
  // Text made of spaces and tabs alone counts as no hotkey, just like "".
  if (hotkey.find_first_not_of(" \t") == std::string::npos) {
    report(ShortcutState::NoHotkey, "", "no hotkey");
    return {false, "empty hotkey"};
  }
  const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(hotkey));
  if (!parsed.hotkey) {
    report(ShortcutState::Failed, "", "the hotkey cannot be read: " + parsed.error);
    return {false, parsed.error};
  }
  hotkey_shown_ = hotkey_text(*parsed.hotkey);
  // Without a name for the key the desktop is asked for the shortcut alone: it lets the user pick.
  preferred_trigger_ = hotkey_trigger(*parsed.hotkey);

  cancellable_ = g_cancellable_new();
  const std::string request_token = next_token();
  const std::string session_token = next_token();
  // Known before the portal answers, so that a session ended early is closed all the same.
  session_path_ = session_path_for(sender_path_part_, session_token);
  // Subscribing comes before the call, as the answer may overtake the reply. It also sets
  // request_path_, which the CallContext below copies.
  expect_response(request_token, &PortalShortcut::on_session_created);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request_token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  // The default timeout of -1 covers only the reply that names the request. The user's decision
  // comes later as a signal and may take longer.
  g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, "CreateSession",
                         g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                         -1, cancellable_, call_done, new CallContext{this, "CreateSession", request_path_});
  // call_done runs from the main loop and not inside the call above, so this state cannot
  // overwrite a failure reported by it.
  report(ShortcutState::Waiting, "",
         "asked the GlobalShortcuts portal for " + hotkey_shown_ + ", waiting for the desktop's answer");
  return {};
}

// Can be called in any state, also twice in a row: null, 0 and empty mark what is not in use. The
// handler and the request path are cleared last because the Close step still reads them to tell
// whether the session is only being made.
void PortalShortcut::end_session() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  for (guint* subscription :
       {&response_subscription_, &activated_subscription_, &changed_subscription_, &closed_subscription_}) {
    if (*subscription) g_dbus_connection_signal_unsubscribe(bus_, *subscription);
    *subscription = 0;
  }
  if (!session_path_.empty()) {
    close_session(bus_, session_path_);
    // A session still being made may not exist yet for the Close above: it is closed once the
    // portal says it is made.
    if (response_handler_ == &PortalShortcut::on_session_created) close_once_created(bus_, request_path_);
    session_path_.clear();
  }
  request_path_.clear();
  response_handler_ = nullptr;
}

void PortalShortcut::expect_response(const std::string& token, ResponseHandler handler) {
  listen_for_response(request_path_for(sender_path_part_, token), handler);
}

// Keeps the path, the handler and the subscription in step, with at most one answer awaited at a
// time. on_request_handle and end_session rely on these three belonging to the same request.
void PortalShortcut::listen_for_response(const std::string& request_path, ResponseHandler handler) {
  if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
  request_path_ = request_path;
  response_handler_ = handler;
  response_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kRequestInterface, "Response", request_path_.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        auto* self = static_cast<PortalShortcut*>(data);
        // A null handler means that no answer is expected, so a repeated Response is ignored.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")) || !self->response_handler_) return;
        std::uint32_t code = 0;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        // One answer per request: the next request subscribes anew.
        const auto handler = std::exchange(self->response_handler_, nullptr);
        // The id is cleared before the handler runs, because on_session_created goes on to
        // bind_shortcut, which stores a new subscription in the same field. Clearing it afterwards
        // would cut off the answer to BindShortcuts.
        g_dbus_connection_signal_unsubscribe(self->bus_, std::exchange(self->response_subscription_, 0));
        (self->*handler)(code, results);
        g_variant_unref(results);
      },
      this, nullptr);
}

// The reply and the Response may come in either order. If CreateSession's Response came first,
// request_path_ already belongs to BindShortcuts, so `expected` no longer matches and the late
// reply changes nothing.
void PortalShortcut::on_request_handle(const std::string& expected, const std::string& handle) {
  // Portals older than the handle_token option make up their own request path. (Only while that
  // request's answer is still awaited.)
  if (response_handler_ && expected == request_path_ && handle != request_path_) {
    if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
    response_subscription_ = 0;
    // Copied first, since listen_for_response takes its handler by reference or value from a field
    // that it also assigns.
    const auto handler = response_handler_;
    listen_for_response(handle, handler);
  }
}

void PortalShortcut::on_call_failed(const std::string& what, const GError* error) {
  report(ShortcutState::Failed, "",
         "the GlobalShortcuts portal failed (" + what + ": " + error->message + ")");
}

void PortalShortcut::on_session_created(std::uint32_t code, GVariant* results) {
  if (code != kAnswerSuccess) {
    report(code == kAnswerCancelled ? ShortcutState::Refused : ShortcutState::Failed, "",
           std::string("the GlobalShortcuts portal refused the session (") +
               (code == kAnswerCancelled ? "cancelled by the user" : "failed") + ")");
    // No session was made, so the predicted path is dropped; otherwise end_session would send a
    // Close for it.
    session_path_.clear();
    return;
  }
  // The handle is a string in the portal's documentation and an object path in some versions.
  if (GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr)) {
    if (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))
      session_path_ = g_variant_get_string(handle, nullptr);
    g_variant_unref(handle);
  }
  // This covers both sources of the path: the handle in the answer or, when the answer has none,
  // the one predicted in start. The "o" format in bind_shortcut accepts only a valid object path.
  if (!g_variant_is_object_path(session_path_.c_str())) {
    report(ShortcutState::Failed, "", "the GlobalShortcuts portal gave no usable session");
    session_path_.clear();
    return;
  }

  // The portal names the session in its signals: only this one's count.
  activated_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        // g_variant_get requires a value that fits its format string, so a signal of another shape
        // is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* id = nullptr;
        // The two nulls skip the timestamp and the options. Both strings are borrowed from the
        // signal and copied when on_activated is called.
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        static_cast<PortalShortcut*>(data)->on_activated(session, id);
      },
      this, nullptr);
  changed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kShortcutsInterface, "ShortcutsChanged", kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
        const char* session = nullptr;
        GVariant* shortcuts = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
        static_cast<PortalShortcut*>(data)->on_shortcuts_changed(session, shortcuts);
        g_variant_unref(shortcuts);
      },
      this, nullptr);
  // Unlike the two signals above, this one is sent on the session's own path, so the subscription
  // already filters by session and the handler compares nothing.
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kSessionInterface, "Closed", session_path_.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
        static_cast<PortalShortcut*>(data)->on_session_closed();
      },
      this, nullptr);
  // Binding comes last, so that a press or a change right after it already finds its subscription.
  bind_shortcut();
}

void PortalShortcut::bind_shortcut() {
  const std::string token = next_token();
  expect_response(token, &PortalShortcut::on_bound);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(kDescription));
  // This is only a wish: the desktop may choose other keys. That is why on_bound reports the
  // trigger from the answer and not this one.
  if (preferred_trigger_)
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(preferred_trigger_->c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  // Adding `properties` by pointer also ends that builder, so it must be complete by now and is
  // not cleared separately. The same goes for `shortcuts` and `options` in the call below.
  g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, "BindShortcuts",
                         g_variant_new("(oa(sa{sv})sa{sv})", session_path_.c_str(), &shortcuts, "", &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, call_done,
                         new CallContext{this, "BindShortcuts", request_path_});
}

// Code 1 becomes Refused and any other code but 0 becomes Failed. The session and its
// subscriptions stay in place after either, so a later ShortcutsChanged can still report Bound,
// and end_session still has a session to close.
void PortalShortcut::on_bound(std::uint32_t code, GVariant* results) {
  if (code != kAnswerSuccess) {
    const bool cancelled = code == kAnswerCancelled;
    report(cancelled ? ShortcutState::Refused : ShortcutState::Failed, "",
           std::string("the GlobalShortcuts portal refused the binding (") +
               (cancelled ? "cancelled by the user" : "failed") + ")");
    return;
  }
  // The lookup gives null when the entry is absent or has another type. trigger_of turns null into
  // nothing, so a successful answer without a list ends as Refused.
  GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  const std::optional<std::string> trigger = trigger_of(shortcuts, kShortcutId);
  if (shortcuts) g_variant_unref(shortcuts);
  if (!trigger) {
    report(ShortcutState::Refused, "", "the GlobalShortcuts portal bound no shortcut for " + hotkey_shown_);
    return;
  }
  report(ShortcutState::Bound, *trigger,
         trigger->empty()
             ? "bound through the GlobalShortcuts portal, the desktop reports no keys yet"
             : "bound through the GlobalShortcuts portal, the desktop reports '" + *trigger + "'");
}

void PortalShortcut::on_activated(const std::string& session, const std::string& id) {
  // The Activated subscription listens on the portal's common path, so the session and the id are
  // both compared before a press is passed on.
  if (session == session_path_ && id == kShortcutId) notify_pressed();
}

// May run many times in one session. Removal is not final here: the session stays open, and a
// later list that holds the shortcut again reports Bound.
void PortalShortcut::on_shortcuts_changed(const std::string& session, GVariant* shortcuts) {
  if (session != session_path_ || !shortcuts) return;
  const std::optional<std::string> trigger = trigger_of(shortcuts, kShortcutId);
  if (!trigger) {
    report(ShortcutState::Refused, "", "the desktop removed the shortcut from the GlobalShortcuts portal");
    return;
  }
  report(ShortcutState::Bound, *trigger,
         trigger->empty() ? "the desktop changed the shortcut and reports no keys"
                          : "the desktop changed the shortcut to '" + *trigger + "'");
}

void PortalShortcut::on_session_closed() {
  // Cleared first so that end_session sends no Close to a session that is already gone. It still
  // cancels a pending call and removes the subscriptions, and the report comes last so that Failed
  // describes the finished state.
  session_path_.clear();
  end_session();
  report(ShortcutState::Failed, "", "the desktop closed the GlobalShortcuts session");
}

}  // namespace wordloom::portal
