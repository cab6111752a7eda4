#pragma once
// The page host on WebKitGTK: each web view's "wordloom" script message handler (with reply)
// hands the page's messages to the page protocol (shell/page_protocol.h), and scripts the
// protocol sends run in the view. Answers travel on WebKit's reply channel.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "command_table.h"
#include "shell/page_protocol.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace wordloom::gtk {

inline constexpr const char* kBridgeHandlerName = "wordloom";

class PageBridge final : public shell::PageHost {
 public:
  PageBridge() = default;
  ~PageBridge() override;
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // The commands the pages' invoke messages run. Set once, at start-up.
  void serve(const CommandTable& commands);

  // Connects a view's content manager to the bridge; the view is forgotten when it is destroyed.
  // Main thread only.
  void attach(WebKitWebView* view, WebKitUserContentManager* manager);

  // Delivers an event to every live page. Any thread; returns at once.
  bool emit(std::string_view event, const nlohmann::json& payload);

  // Listeners the pages hold, for diagnostics and tests.
  std::size_t listener_count(std::string_view event) const;

  // Told (on the main thread) whenever a page starts listening for an event: a page that
  // listens has run its script and rendered its view.
  void set_listen_observer(std::function<void(WebKitWebView*, std::string_view event)> observer);

  void run_script(shell::PageId page, const std::string& script) override;

  // Signal plumbing (main thread): one attachment per connected content manager.
  struct Attachment {
    PageBridge* bridge;
    shell::PageId page;
  };
  void on_message(const Attachment& from, const nlohmann::json& message, void* reply, void* script_context);
  void forget(WebKitWebView* view);

 private:
  std::unique_ptr<shell::PageProtocol> protocol_;
  std::map<shell::PageId, WebKitWebView*> views_;  // main thread only
  shell::PageId next_page_ = 1;
  std::function<void(WebKitWebView*, std::string_view)> listen_observer_;
};

}  // namespace wordloom::gtk
