#pragma once
// The page host on WebView2: one environment (the page's scheme registered, the user data folder
// the application chose), one view per window label serving the embedded page from
// wordloom://app, and the page protocol (shell/page_protocol.h) over WebView2's web messages.
// Views keep to the page's origin, hand outside links opened in a new window to the default
// browser, and show the page's alert and confirm boxes as native dialogs.
//
// Threading: every method but run_script and emit belongs to the UI thread, the one that created
// the host, initialised COM as a single-threaded apartment and runs a message loop (WebView2
// calls back through it). run_script and emit may be called from any thread; they reach the view
// through `post_to_ui`.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"
#include "services/dialogs.h"
#include "services/opener.h"
#include "shell/page_protocol.h"
#include "task_runner.h"
#include "windows/com_ref.h"
#include "windows/webview2/webview2_interfaces.h"

namespace wordloom::windows {

enum class WebViewStatus {
  NotStarted,
  Starting,        // the environment is being created
  Ready,           // views can be created
  LoaderMissing,   // WebView2Loader.dll is missing or unusable beside the executable
  RuntimeMissing,  // the WebView2 Runtime is not installed
  Failed,          // the environment could not be created for another reason (see last_error)
};

struct WebView2HostConfig {
  std::filesystem::path user_data_folder;  // the application's: <local app data>\<app id>\WebView2
  std::filesystem::path loader_folder;     // where WebView2Loader.dll is; empty: the executable's folder
  bool debug = false;  // developer tools and browser keys on, about:blank allowed (automation)
};

class WebView2Host final : public shell::PageHost {
 public:
  // Runs `task` on the UI thread, soon; callable from any thread.
  using UiPoster = std::function<void(std::function<void()> task)>;

  // `dialogs` shows the page's alert and confirm boxes (on a `background` worker, as its calls
  // block); `opener` takes outside links. All three outlive the host.
  WebView2Host(WebView2HostConfig config, Dialogs& dialogs, Opener& opener, TaskRunner& background,
               UiPoster post_to_ui);
  ~WebView2Host() override;  // closes every view
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // Loads the loader and creates the environment; `started` is told (on the UI thread, possibly
  // before start returns) whether views can be created. Once only.
  void start(std::function<void(bool ok)> started = nullptr);
  WebViewStatus status() const { return status_; }
  // Why the environment or the last view failed, in words the application can show; empty if
  // nothing failed.
  const std::string& last_error() const { return last_error_; }

  // A view filling `parent`'s client area with the page for `label` ("floating", "settings").
  // A `transparent` view lets the window's background through. `ready` is told on the UI thread
  // whether the view exists (views asked for before the environment is ready wait for it; a
  // view whose environment failed is not created). One view per label.
  void create_view(HWND parent, std::string_view label, bool transparent, std::function<void(bool ok)> ready);
  bool has_view(std::string_view label) const;
  // Sizes the view to its parent's client area again (the window calls this on WM_SIZE).
  void fit_to_parent(std::string_view label);
  // Shown views render; hidden ones save their work (call as the parent window is shown or hidden).
  void set_visible(std::string_view label, bool visible);
  // Gives the keyboard focus to the page.
  void focus(std::string_view label);
  // Closes the view; its page's running calls are cancelled and its answers dropped.
  void close_view(std::string_view label);

  // The commands the pages' invoke messages run. Set once, at start-up; until then pages are
  // answered that Wordloom is still starting.
  void serve(const CommandTable& commands);

  // Delivers an event to every open page. Any thread; returns at once.
  bool emit(std::string_view event, const nlohmann::json& payload);
  // Listeners the pages hold, for diagnostics and tests.
  std::size_t listener_count(std::string_view event) const;
  // Told (on the UI thread) whenever the page of `label` starts listening for an event: a page
  // that listens has run its script and rendered its view.
  void set_listen_observer(std::function<void(std::string_view label, std::string_view event)> observer);

  // Runs `script` in the page; a page that is gone ignores it. Any thread.
  void run_script(shell::PageId page, const std::string& script) override;

 private:
  struct View {
    std::string label;
    HWND parent = nullptr;
    bool transparent = false;
    ComRef<ICoreWebView2Controller> controller;
    ComRef<ICoreWebView2> webview;
  };
  struct PendingView {
    HWND parent;
    std::string label;
    bool transparent;
    std::uint64_t attempt;  // which create_view of the label this is
    std::function<void(bool)> ready;
  };
  struct PendingDialog {
    ComRef<ICoreWebView2ScriptDialogOpeningEventArgs> args;
    ComRef<ICoreWebView2Deferral> deferral;
  };

  void fail(WebViewStatus status, std::string error);
  void on_environment(HRESULT result, ICoreWebView2Environment* environment);
  void request_controller(PendingView request);
  void on_controller(PendingView request, HRESULT result, ICoreWebView2Controller* controller);
  bool attach_view(shell::PageId page, View& view);
  void fit(View& view);
  void post_reply(shell::PageId page, const nlohmann::json& reply_id, bool ok, const std::string& text);
  using Views = std::map<shell::PageId, View>;
  Views::iterator view_of(std::string_view label);
  Views::const_iterator view_of(std::string_view label) const;
  void forget_view(Views::iterator view);

  // Event handlers (UI thread).
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_web_message(shell::PageId page, ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
  void finish_dialog(std::uint64_t id, bool accepted);

  const WebView2HostConfig config_;
  Dialogs& dialogs_;
  Opener& opener_;
  TaskRunner& background_;
  const UiPoster post_to_ui_;
  // Read on the UI thread only: tasks posted there check it before they touch the host.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  WebViewStatus status_ = WebViewStatus::NotStarted;
  std::string last_error_;
  std::function<void(bool)> started_;
  ComRef<ICoreWebView2Environment> environment_;
  std::vector<PendingView> waiting_views_;  // asked for before the environment was ready
  // Labels whose views are on their way, with the attempt that is still wanted (close_view drops it).
  std::map<std::string, std::uint64_t, std::less<>> creating_;
  std::uint64_t next_attempt_ = 1;
  Views views_;
  shell::PageId next_page_ = 1;
  std::map<std::uint64_t, PendingDialog> dialogs_open_;  // the page's boxes the user has not answered
  std::uint64_t next_dialog_ = 1;

  std::unique_ptr<shell::PageProtocol> protocol_;
  std::function<void(std::string_view, std::string_view)> listen_observer_;
};

}  // namespace wordloom::windows
