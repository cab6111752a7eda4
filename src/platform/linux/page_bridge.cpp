/*
 * Turns JSON messages posted by web pages into command calls and listener records, and sends
 * events back as scripts run in those pages. An incoming message is parsed first and then sorted
 * by its type: an invoke is answered once its command reports an outcome, while listen and
 * unlisten are answered on the spot. The page map ties this together: attaching a view adds an
 * entry, destroying the view removes it, and both event delivery and listener counting walk it.
 * Since that map has no lock, event delivery and command answers go through post_to_main.
 */
#include "page_bridge.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include "main_thread.h"

namespace wordloom::gtk {

using nlohmann::json;

namespace {

void reply_with_string(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* attachment = static_cast<PageBridge::Attachment*>(data);
  char* text = jsc_value_to_json(value, 0);
  // With exceptions off, unparsable text gives a discarded value, and a null text gives JSON null.
  // Neither is an object, so both end in the error reply below.
  json message = text ? json::parse(text, nullptr, /*allow_exceptions=*/false) : json();
  g_free(text);
  if (!message.is_object()) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  // A reply value needs a script context; the message's own one serves.
  attachment->bridge->on_message(*attachment, message, reply, jsc_value_get_context(value));
  return TRUE;
}

// A member the page must send as text; anything else (absent, a number, an object) reads as empty
// so a malformed message is answered with an error instead of throwing.
std::string text_member(const json& message, const char* key) {
  auto member = message.find(key);
  return member != message.end() && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace

std::string answer_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Event "tick" with payload {"n":1} gives window.__wordloomEvent && window.__wordloomEvent("tick",
// {"n":1}); and the leading test makes it a no-op in a page that has not defined the dispatcher
// yet. The name is serialised as JSON too, so quotes in it cannot end the string early.
std::string event_script(std::string_view event, const json& payload) {
  return "window.__wordloomEvent && window.__wordloomEvent(" + answer_text(std::string(event)) + ", " +
         answer_text(payload) + ");";
}

void PageBridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
  pages_[view] = Page{view, {}};
  auto* attachment = new Attachment{this, view};
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName,
                                                                         nullptr);
  // The part after "::" must match kBridgeHandlerName, or messages never reach the handler. The
  // attachment is freed with the signal connection. It and the destroy handler below hold a plain
  // pointer to the bridge, which must therefore outlive both.
  g_signal_connect_data(
      manager, "script-message-with-reply-received::wordloom", G_CALLBACK(on_script_message), attachment,
      [](gpointer data, GClosure*) { delete static_cast<Attachment*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     static_cast<PageBridge*>(data)->forget(WEBKIT_WEB_VIEW(widget));
                   }),
                   this);
}

void PageBridge::forget(WebKitWebView* view) {
  pages_.erase(view);
}

void PageBridge::on_message(Attachment& from, const json& message, void* reply_handle, void* context_handle) {
  auto* reply = static_cast<WebKitScriptMessageReply*>(reply_handle);
  auto* context = static_cast<JSCContext*>(context_handle);
  const std::string type = text_member(message, "type");

  if (type == "invoke") {
    auto command = message.find("command");
    if (command == message.end() || !command->is_string()) {
      webkit_script_message_reply_return_error_message(reply, "invoke without a command name");
      return;
    }
    if (!commands_) {
      webkit_script_message_reply_return_error_message(reply, "Wordloom is still starting");
      return;
    }
    json arguments = message.value("args", json::object());
    // The default above covers only an absent "args"; an explicit null is turned into an empty
    // object here.
    if (arguments.is_null()) arguments = json::object();
    // The answer may come after this call has returned, so the reply and its context are kept
    // alive until the main-thread callback releases them.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    commands_->invoke(command->get<std::string>(), std::move(arguments),
                      [reply, context](CommandOutcome outcome) {
                        // Answered on the main thread; the serialising happens here, on the worker.
                        std::string text = outcome.ok ? answer_text(outcome.value) : std::move(outcome.error);
                        post_to_main([reply, context, ok = outcome.ok, text = std::move(text)] {
                          if (ok) {
                            reply_with_string(reply, context, text);
                          } else {
                            webkit_script_message_reply_return_error_message(reply, text.c_str());
                          }
                          webkit_script_message_reply_unref(reply);
                          g_object_unref(context);
                        });
                      });
    return;
  }

  auto page = pages_.find(from.view);
  const std::string event = text_member(message, "event");
  // A listen without an event name, or from a view already forgotten, falls through to the error
  // at the end.
  if (type == "listen" && page != pages_.end() && !event.empty()) {
    const std::uint64_t id = next_listener_id_++;
    page->second.listeners[event].insert(id);
    reply_with_string(reply, context, std::to_string(id));
    if (listen_observer_) listen_observer_(from.view, event);
    return;
  }
  if (type == "unlisten" && page != pages_.end()) {
    auto listeners = page->second.listeners.find(event);
    auto id = message.find("id");
    if (listeners != page->second.listeners.end() && id != message.end() && id->is_number_unsigned())
      listeners->second.erase(id->get<std::uint64_t>());
    // Unknown ids get the same answer, so removing a listener twice is harmless. The id must come
    // back as a JSON number: 7 matches, "7" is ignored.
    reply_with_string(reply, context, "null");
    return;
  }
  webkit_script_message_reply_return_error_message(reply,
                                                   ("unknown bridge message \"" + type + "\"").c_str());
}

void PageBridge::emit(std::string_view event, const json& payload) {
  // The script is built on the calling thread, so the payload need not outlive the call. Each page
  // receives it whether or not it registered a listener.
  post_to_main([this, script = event_script(event, payload)] {
    for (auto& [view, page] : pages_)
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
  });
}

// Sums over pages: ids {1, 3} in one and {2} in another give 3.
std::size_t PageBridge::listener_count(std::string_view event) const {
  std::size_t count = 0;
  for (const auto& [view, page] : pages_) {
    auto listeners = page.listeners.find(event);
    if (listeners != page.listeners.end()) count += listeners->second.size();
  }
  return count;
}

}  // namespace wordloom::gtk
