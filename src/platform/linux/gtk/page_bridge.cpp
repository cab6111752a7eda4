/*
 * Gives each web view a numeric page id and passes JSON between the page's script and the page
 * protocol. A script message is parsed and handed to the protocol with a callback; the answer is
 * brought back to the main thread and completes WebKit's reply there. Scripts go the other way,
 * looked up by page id at the moment they run. Views may be attached before the protocol exists:
 * they are recorded and announced once it is built.
 */
#include "page_bridge.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include "main_thread.h"

namespace wordloom::gtk {

using nlohmann::json;

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* attachment = static_cast<PageBridge::Attachment*>(data);
  char* text = jsc_value_to_json(value, 0);
  // Without exceptions, malformed text gives a discarded json value instead of throwing through
  // WebKit's C frames; a null text gives a JSON null.
  json message = text ? json::parse(text, nullptr, /*allow_exceptions=*/false) : json();
  g_free(text);
  // A reply value needs a script context; the message's own one serves.
  attachment->bridge->on_message(*attachment, message, reply, jsc_value_get_context(value));
  // TRUE tells WebKit that the reply is being handled, even when the answer comes after this
  // function returns.
  return TRUE;
}

}  // namespace

PageBridge::~PageBridge() = default;

void PageBridge::serve(const CommandTable& commands) {
  protocol_ = std::make_unique<shell::PageProtocol>(commands, *this);
  for (const auto& [page, view] : views_) protocol_->page_opened(page);  // views made before
  protocol_->set_listen_observer([this](shell::PageId page, std::string_view event) {
    auto view = views_.find(page);  // messages arrive on the main thread
    // The observer is read at each call, so it may be set before or after serve().
    if (listen_observer_ && view != views_.end()) listen_observer_(view->second, event);
  });
}

void PageBridge::set_listen_observer(std::function<void(WebKitWebView*, std::string_view)> observer) {
  listen_observer_ = std::move(observer);
}

void PageBridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
  // Ids only count up: after page 1 closes the next view gets 2, so a late script for page 1 finds
  // no view instead of reaching the wrong one.
  const shell::PageId page = next_page_++;
  views_[page] = view;
  if (protocol_) protocol_->page_opened(page);
  auto* attachment = new Attachment{this, page};
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName,
                                                                         nullptr);
  // The signal closure owns the attachment and deletes it when the handler is disconnected or the
  // manager goes away.
  g_signal_connect_data(
      manager, "script-message-with-reply-received::wordloom", G_CALLBACK(on_script_message), attachment,
      [](gpointer data, GClosure*) { delete static_cast<Attachment*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     static_cast<PageBridge*>(data)->forget(WEBKIT_WEB_VIEW(widget));
                   }),
                   this);
}

void PageBridge::forget(WebKitWebView* view) {
  for (auto it = views_.begin(); it != views_.end(); ++it) {
    if (it->second != view) continue;
    if (protocol_) protocol_->page_closed(it->first);
    views_.erase(it);
    // The erase has invalidated the iterator, so the loop must not go on; a view is stored under
    // one id.
    return;
  }
}

void PageBridge::on_message(const Attachment& from, const json& message, void* reply_handle,
                            void* context_handle) {
  auto* reply = static_cast<WebKitScriptMessageReply*>(reply_handle);
  auto* context = static_cast<JSCContext*>(context_handle);
  if (!protocol_) {
    webkit_script_message_reply_return_error_message(reply, "Wordloom is still starting");
    return;
  }
  // The answer may come after the signal handler has returned, so both objects are kept alive
  // until then. The callback releases them, so it must be called exactly once: a second call would
  // release them twice, no call would leak them.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  protocol_->on_message(from.page, message, [reply, context](bool ok, std::string text) {
    // Answered on the main thread, where WebKit expects it.
    post_to_main([reply, context, ok, text = std::move(text)] {
      if (ok) {
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
}

void PageBridge::run_script(shell::PageId page, const std::string& script) {
  post_to_main([this, page, script] {
    auto view = views_.find(page);
    // The lookup happens inside the posted work, because the view can be destroyed while the
    // script waits in the queue. The script is then dropped.
    if (view == views_.end()) return;
    webkit_web_view_evaluate_javascript(view->second, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

bool PageBridge::emit(std::string_view event, const json& payload) {
  // Returns false as long as serve() has not been called.
  return protocol_ && protocol_->emit(event, payload);
}

std::size_t PageBridge::listener_count(std::string_view event) const {
  return protocol_ ? protocol_->listener_count(event) : 0;
}

}  // namespace wordloom::gtk
