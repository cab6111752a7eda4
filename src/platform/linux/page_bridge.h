#pragma once
// The page's two primitives over WebKit: commands with an answer (a script message handler with
// reply named "wordloom") and events pushed into every live page (window.__wordloomEvent).
//
// Messages from the page:
//   {type: "invoke", command, args}  -> a string holding the JSON text of the answer, or an error
//                                       whose message is exactly the rejection text;
//   {type: "listen", event}          -> a string holding a numeric listener id;
//   {type: "unlisten", event, id}    -> "null".

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "command_table.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace wordloom::gtk {

inline constexpr const char* kBridgeHandlerName = "wordloom";

class PageBridge {
 public:
  PageBridge() = default;
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // The commands the pages' invoke messages run. Set once at start-up, before any page loads.
  void serve(const CommandTable& commands) { commands_ = &commands; }

  // Connects a view's content manager to the bridge; the view is forgotten when it is destroyed.
  // Main thread only.
  void attach(WebKitWebView* view, WebKitUserContentManager* manager);

  // Delivers an event to every live page. Any thread; returns at once.
  void emit(std::string_view event, const nlohmann::json& payload);

  // Listeners the pages hold, for diagnostics and tests. Main thread only.
  std::size_t listener_count(std::string_view event) const;

  // Told (on the main thread) whenever a page starts listening for an event: a page that
  // listens has run its script and rendered its view.
  void set_listen_observer(std::function<void(WebKitWebView*, std::string_view event)> observer) {
    listen_observer_ = std::move(observer);
  }

  // Signal plumbing (main thread): one attachment per connected content manager.
  struct Attachment {
    PageBridge* bridge;
    WebKitWebView* view;
  };
  void on_message(Attachment& from, const nlohmann::json& message, void* reply, void* script_context);
  void forget(WebKitWebView* view);

 private:
  struct Page {
    WebKitWebView* view;
    std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners;
  };

  const CommandTable* commands_ = nullptr;
  std::map<WebKitWebView*, Page> pages_;  // main thread only
  std::uint64_t next_listener_id_ = 1;
  std::function<void(WebKitWebView*, std::string_view)> listen_observer_;
};

// The script that hands an event to a page's dispatcher.
std::string event_script(std::string_view event, const nlohmann::json& payload);

// Serialises an answer for the page (invalid UTF-8 replaced, never throws).
std::string answer_text(const nlohmann::json& value);

}  // namespace wordloom::gtk
