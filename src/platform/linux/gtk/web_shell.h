#pragma once
// The web side of the two windows: one WebKit context serving the embedded page, and web views
// that keep to the page's origin, hand outside links to the default browser and show the page's
// alert and confirm boxes as native dialogs.

#include <functional>
#include <string_view>

#include "page_bridge.h"
#include "services/opener.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace wordloom::gtk {

// The name WebDriver clients give as their browserName.
inline constexpr const char* kAutomationBrowserName = "wordloom";

class WebShell {
 public:
  // `automation`: let WebKitWebDriver drive the views (off unless the user asks for it).
  WebShell(PageBridge& bridge, Opener& opener, bool automation);
  ~WebShell();
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;

  // A view loading the page for `label` ("floating" or "settings"). A `related` view shares its
  // web process with the new one. A `transparent` view lets the window's background through.
  WebKitWebView* create_view(std::string_view label, WebKitWebView* related, bool transparent);

  // In automation mode: the view a WebDriver session drives (the shell brings up a window for it).
  void set_automation_view_provider(std::function<WebKitWebView*()> provider) {
    automation_view_ = std::move(provider);
  }

  // Called when a page's window is asked to close (window.close(), or a WebDriver session closing
  // its window). Main thread.
  void set_close_handler(std::function<void(WebKitWebView*)> handler) { close_handler_ = std::move(handler); }

  bool automation() const { return automation_; }
  WebKitWebContext* context() const { return context_; }

  // Whether a navigation may leave the page: the page's own origin only (plus about:blank for a
  // WebDriver session).
  bool navigation_allowed(std::string_view uri) const;

  // Signal plumbing (main thread).
  Opener& opener() { return opener_; }
  WebKitWebView* automation_view() { return automation_view_ ? automation_view_() : nullptr; }
  void on_close_requested(WebKitWebView* view) {
    if (close_handler_) close_handler_(view);
  }

 private:
  PageBridge& bridge_;
  Opener& opener_;
  const bool automation_;
  WebKitWebContext* context_ = nullptr;
  std::function<WebKitWebView*()> automation_view_;
  std::function<void(WebKitWebView*)> close_handler_;
};

}  // namespace wordloom::gtk
