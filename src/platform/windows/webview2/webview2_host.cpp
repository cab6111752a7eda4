// The WebView2 page host: environment, views, the page's requests and navigation rules, and the
// page protocol over web messages.

#include "windows/webview2/webview2_host.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>

#include "build_config.h"
#include "shell/page_policy.h"
#include "win32/wide_text.h"
#include "windows/webview2/com_object.h"
#include "windows/webview2/environment_options.h"
#include "windows/webview2/page_request.h"
#include "windows/webview2/web_message_envelope.h"
#include "windows/webview2/webview2_loader.h"

namespace wordloom::windows {

using nlohmann::json;

namespace {

// Appends the system's text for the code and the code itself as eight hex digits: E_FAIL ends in
// "(0x80004005)". That takes 11 of the 16 bytes, terminator included.
std::string with_code(std::string what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return what + ": " + win32::windows_error_text(static_cast<unsigned long>(result)) + " (" + code + ")";
}

std::string runtime_missing_text() {
  return std::string("The Microsoft Edge WebView2 Runtime is missing, so ") + build::kProductName +
         " cannot show its windows. Install the WebView2 Runtime from Microsoft and start " +
         build::kProductName + " again.";
}

// `detail` goes in mid-sentence, with the full stop added after it, so it should come without one.
std::string loader_missing_text(const std::string& detail) {
  return std::string(build::kProductName) + " cannot show its windows: " + detail + ". Installing " +
         build::kProductName + " again puts the file back.";
}

// Both codes arrive as HRESULTs wrapping a Win32 error; file-not-found, for one, is 0x80070002.
// Other failures are reported with their code instead of the advice to install the runtime.
bool means_runtime_missing(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
}

// Requests for every file of the page's origin come to the host.
std::wstring page_request_filter() {
  return win32::to_wide(std::string(shell::kPageScheme) + "://" + shell::kPageHost + "/*");
}

// Adds `body(args)` as the handler of one of a view's events (`add` is add_NavigationStarting,
// ...). Handlers go with the view: Close releases them, so their tokens are not kept.
template <typename Handler, typename Body>
HRESULT add_handler(ICoreWebView2* webview,
                    HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
                    Body body) {
  // The runtime takes its own reference to the handler when it is added, so the local one may go
  // at the end of this function. The `auto*` lets one wrapper fit the argument type of each event.
  EventRegistrationToken token{};
  auto handler = make_callback<Handler>([body](ICoreWebView2*, auto* args) { return body(args); });
  return (webview->*add)(handler.get(), &token);
}

}  // namespace

// Touches no WebView2 code yet: the loader and the environment wait for start, which the first
// create_view calls if nobody has.
WebView2Host::WebView2Host(WebView2HostConfig config, Dialogs& dialogs, Opener& opener,
                           TaskRunner& background, UiPoster post_to_ui)
    : config_(std::move(config)),
      dialogs_(dialogs),
      opener_(opener),
      background_(background),
      post_to_ui_(std::move(post_to_ui)) {}

// The flag is cleared first, so tasks and completion handlers that hold a copy of it and run later
// leave the host alone. The members are still whole during this body, which lets forget_view tell
// the protocol about each page.
WebView2Host::~WebView2Host() {
  *alive_ = false;
  // Boxes still open answer "cancel"; the views go with their handlers.
  for (auto& [id, dialog] : dialogs_open_) dialog.deferral->Complete();
  // Drops the event arguments and deferrals before the views they came from are closed.
  dialogs_open_.clear();
  while (!views_.empty()) forget_view(views_.begin());
}

// ---- environment ----

void WebView2Host::start(std::function<void(bool)> started) {
  // Later calls never begin a second attempt. While starting, the callbacks are chained; once
  // settled, the caller is told the outcome at once, and a failed start stays failed.
  if (status_ != WebViewStatus::NotStarted) {
    if (status_ == WebViewStatus::Starting) {
      // Told together with the first caller.
      started_ = [first = std::move(started_), then = std::move(started)](bool ok) {
        if (first) first(ok);
        if (then) then(ok);
      };
    } else if (started) {
      started(status_ == WebViewStatus::Ready);
    }
    return;
  }
  // Both are set before the loader is tried, since fail and on_environment may run inside this
  // call and need the status and the callback.
  status_ = WebViewStatus::Starting;
  started_ = std::move(started);

  const WebView2Loader loader =
      load_webview2_loader(config_.loader_folder.empty() ? executable_folder() : config_.loader_folder);
  if (!loader) {
    fail(WebViewStatus::LoaderMissing, loader_missing_text(loader.error));
    return;
  }
  // The handler holds its own share of the flag, because it can run after the host is destroyed,
  // when `this` must not be followed.
  auto created = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, alive = alive_](HRESULT result, ICoreWebView2Environment* environment) {
        if (*alive) on_environment(result, environment);
        return S_OK;
      });
  const std::wstring user_data = config_.user_data_folder.wstring();
  // The null first argument selects the installed runtime rather than a fixed copy in a folder. A
  // null user data folder leaves the choice of folder to WebView2.
  const HRESULT result = loader.create_environment(nullptr, user_data.empty() ? nullptr : user_data.c_str(),
                                                   make_environment_options().get(), created.get());
  // A call that fails at once may never run its handler, so the failure is settled here. Should
  // the handler run as well, the status check in on_environment makes the second report do
  // nothing.
  if (FAILED(result)) on_environment(result, nullptr);
}

void WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (status_ != WebViewStatus::Starting) return;  // settled already (a failed call and its handler)
  if (FAILED(result) || !environment) {
    if (means_runtime_missing(result))
      fail(WebViewStatus::RuntimeMissing, runtime_missing_text());
    else
      fail(WebViewStatus::Failed, with_code("The web view could not start", result));
    return;
  }
  // The pointer is only lent for the length of the callback; the host needs a reference of its own
  // to create controllers and responses later.
  environment_ = ComRef<ICoreWebView2Environment>::share(environment);
  // Ready is set before anyone is told, so a create_view made from inside the callback goes
  // straight to request_controller instead of joining a list that is about to be emptied.
  status_ = WebViewStatus::Ready;
  if (auto started = std::exchange(started_, nullptr)) started(true);
  // The list is moved out before the loop, so callbacks cannot change what is being walked. A view
  // closed while it waited is still in it; its controller is made and then closed by
  // on_controller, which also tells its `ready`.
  for (PendingView& request : std::exchange(waiting_views_, {})) request_controller(std::move(request));
}

// Settles the start and each waiting view with false. The status changes first, so a create_view
// called from one of these callbacks is refused at once rather than queued with nothing left to
// serve it.
void WebView2Host::fail(WebViewStatus status, std::string error) {
  status_ = status;
  last_error_ = std::move(error);
  if (auto started = std::exchange(started_, nullptr)) started(false);
  for (PendingView& request : std::exchange(waiting_views_, {})) {
    // Without this the label would count as on its way for good, and has to go before `ready`
    // runs, as that may look at the host again.
    creating_.erase(request.label);
    if (request.ready) request.ready(false);
  }
}

// ---- views ----

WebView2Host::Views::iterator WebView2Host::view_of(std::string_view label) {
  // Views are keyed by page id, so a label needs a walk; there is one view per window, and
  // create_view keeps labels unique.
  return std::find_if(views_.begin(), views_.end(),
                      [&](const auto& entry) { return entry.second.label == label; });
}

WebView2Host::Views::const_iterator WebView2Host::view_of(std::string_view label) const {
  return std::find_if(views_.begin(), views_.end(),
                      [&](const auto& entry) { return entry.second.label == label; });
}

bool WebView2Host::has_view(std::string_view label) const {
  return view_of(label) != views_.end();
}

// Takes a request through three stages: waiting_views_ until the environment is ready,
// request_controller, then on_controller, which makes the View. The label stays in creating_ all
// the while.
void WebView2Host::create_view(HWND parent, std::string_view label, bool transparent,
                               std::function<void(bool)> ready) {
  // A view still being made counts as well, otherwise two quick calls would give one label two
  // views.
  if (has_view(label) || creating_.contains(label)) {
    last_error_ = "There is a web view for \"" + std::string(label) + "\" already";
    if (ready) ready(false);
    return;
  }
  // The attempt number tells apart requests for the same label. Create "settings" (attempt 1),
  // close it, create it again (attempt 2): creating_ now holds 2, so the controller of attempt 1
  // is closed on arrival and that of attempt 2 is kept.
  PendingView request{parent, std::string(label), transparent, next_attempt_++, std::move(ready)};
  switch (status_) {
    case WebViewStatus::NotStarted:
    case WebViewStatus::Starting:
      creating_[request.label] = request.attempt;
      waiting_views_.push_back(std::move(request));
      // Queued before start is called, because start can fail before it returns, and fail then has
      // to find this request to answer it.
      if (status_ == WebViewStatus::NotStarted) start();
      return;
    case WebViewStatus::Ready:
      // Recorded before the request goes out: a call that fails at once reaches on_controller
      // inside request_controller, which looks the attempt up here.
      creating_[request.label] = request.attempt;
      request_controller(std::move(request));
      return;
    default:  // the environment failed; last_error says why
      if (request.ready) request.ready(false);
      return;
  }
}

// Asks for the controller and passes the outcome to on_controller. The request sits in a shared
// optional, so the handler and the failure path below can both reach it, and whichever comes first
// empties it.
void WebView2Host::request_controller(PendingView request) {
  // Settled once: by the handler, or by a call that fails at once.
  auto pending = std::make_shared<std::optional<PendingView>>(std::move(request));
  const HWND parent = (*pending)->parent;
  auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, alive = alive_, pending](HRESULT result, ICoreWebView2Controller* controller) {
        if (*alive && *pending) {
          // Taken out and reset before on_controller runs, so a second report finds nothing to
          // settle and `ready` is not told twice.
          PendingView taken = std::move(**pending);
          pending->reset();
          on_controller(std::move(taken), result, controller);
        } else if (controller) {
          // A controller handed over after the host is gone, or after the request was settled,
          // would otherwise keep its browser view alive under the parent window.
          controller->Close();  // nobody is left to show it
        }
        return S_OK;
      });
  const HRESULT result = environment_->CreateCoreWebView2Controller(parent, created.get());
  if (FAILED(result) && *pending) {
    PendingView taken = std::move(**pending);
    pending->reset();
    on_controller(std::move(taken), result, nullptr);
  }
}

// Turns a finished request into a View, or closes the controller. Each way out tells `ready`,
// including the one for a view that was closed in the meantime.
void WebView2Host::on_controller(PendingView request, HRESULT result, ICoreWebView2Controller* controller) {
  auto wanted = creating_.find(request.label);
  // The attempt has to match, not only the label, and the entry is erased only then; a newer
  // request for the same label keeps its own entry.
  const bool still_wanted = wanted != creating_.end() && wanted->second == request.attempt;
  if (still_wanted) creating_.erase(wanted);
  if (FAILED(result) || !controller) {
    // The failure of a view nobody wants any more does not replace the last error.
    if (still_wanted)
      last_error_ = with_code("The web view of the " + request.label + " window failed", result);
    if (request.ready) request.ready(false);
    return;
  }
  if (!still_wanted) {  // closed while it was being made
    controller->Close();
    if (request.ready) request.ready(false);
    return;
  }
  // Page ids count up and are not reused, so a late answer or script for a closed page finds no
  // view, even if its label has been opened again.
  const shell::PageId page = next_page_++;
  // A map keeps its elements in place, so this reference holds while attach_view works, even if
  // other views are added.
  View& view = views_[page];
  view.label = request.label;
  view.parent = request.parent;
  view.transparent = request.transparent;
  view.controller = ComRef<ICoreWebView2Controller>::share(controller);
  // Cleaned up by hand rather than through forget_view, because attach_view has already taken back
  // its page_opened, or never got as far as making it.
  if (!attach_view(page, view)) {
    controller->Close();
    views_.erase(page);
    if (request.ready) request.ready(false);
    return;
  }
  if (request.ready) request.ready(true);
}

// Prepares the view in a fixed order: settings, size, request filter, event handlers, protocol,
// and navigation last. Navigating earlier could let the page's first requests or messages pass
// before anything listens for them.
bool WebView2Host::attach_view(shell::PageId page, View& view) {
  // Each `step` completes the sentence "The web view of the settings window failed to ...", so it
  // is worded as a verb phrase.
  const auto failed = [&](const char* step, HRESULT result) {
    last_error_ = with_code("The web view of the " + view.label + " window failed to " + step, result);
    return false;
  };
  HRESULT result = view.controller->get_CoreWebView2(view.webview.put());
  if (FAILED(result)) return failed("start", result);

  // Two of the settings below carry other parts of the host: with default script dialogs off, the
  // runtime raises ScriptDialogOpening for on_script_dialog, and with web messages on, the page
  // can reach on_web_message.
  ComRef<ICoreWebView2Settings> settings;
  result = view.webview->get_Settings(settings.put());
  if (FAILED(result)) return failed("give its settings", result);
  // A window of the application, not a browser: no browser menus, bars, zoom or boxes of its own.
  for (HRESULT step : {settings->put_AreDefaultContextMenusEnabled(FALSE),
                       settings->put_AreDevToolsEnabled(config_.debug ? TRUE : FALSE),
                       settings->put_IsStatusBarEnabled(FALSE), settings->put_IsZoomControlEnabled(FALSE),
                       settings->put_AreDefaultScriptDialogsEnabled(FALSE),
                       settings->put_AreHostObjectsAllowed(FALSE), settings->put_IsWebMessageEnabled(TRUE)})
    if (FAILED(step)) return failed("take its settings", step);
  // Browser keys (reload, find, print, zoom, developer tools) off; editing keys stay, as the
  // runtime never turns those off. Older runtimes lack the setting.
  if (auto keys = settings.query<ICoreWebView2Settings3>())
    keys->put_AreBrowserAcceleratorKeysEnabled(config_.debug ? TRUE : FALSE);
  // The first number is alpha, so four zeros mean fully transparent. A runtime without this
  // interface keeps its opaque background, and the view is still used.
  if (view.transparent) {
    if (auto colour = view.controller.query<ICoreWebView2Controller2>())
      colour->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  }
  // Sized before navigation, so the page is laid out for the window from its first render.
  fit(view);

  // WebResourceRequested is raised only for addresses that match a filter; without this one the
  // page's own files would never be asked of the host.
  result = view.webview->AddWebResourceRequestedFilter(page_request_filter().c_str(),
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return failed("take the page's requests", result);
  ICoreWebView2* webview = view.webview.get();
  // All five are added before the loop looks at a result. They use `this` without checking the
  // alive flag, as the destructor closes each view before the host goes.
  const HRESULT handlers[] = {
      add_handler(webview, &ICoreWebView2::add_WebResourceRequested,
                  [this](auto* args) { return on_resource_requested(args); }),
      add_handler(webview, &ICoreWebView2::add_NavigationStarting,
                  [this](auto* args) { return on_navigation_starting(args); }),
      add_handler(webview, &ICoreWebView2::add_NewWindowRequested,
                  [this](auto* args) { return on_new_window(args); }),
      add_handler(webview, &ICoreWebView2::add_WebMessageReceived,
                  [this, page](auto* args) { return on_web_message(page, args); }),
      add_handler(webview, &ICoreWebView2::add_ScriptDialogOpening,
                  [this](auto* args) { return on_script_dialog(args); }),
  };
  for (HRESULT handler : handlers)
    if (FAILED(handler)) return failed("take its handlers", handler);

  // The protocol has to know the page before its script can send a message. If serve has not run
  // yet, it announces this page later.
  if (protocol_) protocol_->page_opened(page);
  // Navigation only begins here: a failure returned at once is caught, but true does not mean that
  // the page has loaded.
  result = view.webview->Navigate(win32::to_wide(shell::page_address(view.label)).c_str());
  if (FAILED(result)) {
    // Balances the page_opened above, as the caller drops the view without telling the protocol.
    if (protocol_) protocol_->page_closed(page);
    return failed("open the page", result);
  }
  return true;
}

// A client rectangle starts at 0,0 in the parent's own coordinates, which is what the controller's
// bounds are measured in. If the window cannot be measured, the old bounds stay.
void WebView2Host::fit(View& view) {
  RECT client{};
  if (GetClientRect(view.parent, &client)) view.controller->put_Bounds(client);
}

// A view still being made is not found here and needs no call: attach_view fits it to the size the
// parent has by then.
void WebView2Host::fit_to_parent(std::string_view label) {
  if (auto view = view_of(label); view != views_.end()) fit(view->second);
}

// Has no effect until `ready` has told that the view exists; the wish is not remembered for a view
// on its way.
void WebView2Host::set_visible(std::string_view label, bool visible) {
  if (auto view = view_of(label); view != views_.end())
    view->second.controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebView2Host::focus(std::string_view label) {
  if (auto view = view_of(label); view != views_.end())
    view->second.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// Covers both states of a label. For a view on its way, dropping the entry is enough:
// on_controller then sees that it is unwanted and closes the controller.
void WebView2Host::close_view(std::string_view label) {
  if (auto wanted = creating_.find(label); wanted != creating_.end()) creating_.erase(wanted);
  if (auto view = view_of(label); view != views_.end()) forget_view(view);
}

// The protocol hears of the closing first, while the view is still in the map. Close is called
// explicitly because dropping the reference alone need not end the browser view. The iterator is
// invalid afterwards.
void WebView2Host::forget_view(Views::iterator view) {
  if (protocol_) protocol_->page_closed(view->first);
  view->second.controller->Close();
  views_.erase(view);
}

// ---- the page's requests and navigation ----

HRESULT WebView2Host::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(request.put());
  if (FAILED(result)) return result;
  CoTaskText uri;
  result = request->get_Uri(uri.put());
  if (FAILED(result)) return result;

  // A 404 takes the same path as a file, with an empty body and no headers, so each request that
  // gets this far is answered by the host. SHCreateMemStream copies the bytes it is given.
  const PageResponse response = serve_page_request(win32::to_utf8(uri.view()));
  // The runtime reads the body on a worker; memory streams are thread-safe (Windows 8 on).
  auto content = ComRef<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                                          static_cast<UINT>(response.body.size())));
  // A null stream is the only sign of failure SHCreateMemStream gives, hence the fixed error code.
  if (!content) return E_OUTOFMEMORY;
  ComRef<ICoreWebView2WebResourceResponse> answer;
  result = environment_->CreateWebResourceResponse(content.get(), response.status,
                                                   win32::to_wide(response.reason()).c_str(),
                                                   win32::to_wide(response.headers).c_str(), answer.put());
  if (FAILED(result)) return result;
  return args->put_Response(answer.get());
}

// An address that cannot be read is cancelled like a forbidden one, so a failure never lets a
// navigation through.
HRESULT WebView2Host::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoTaskText uri;
  const HRESULT result = args->get_Uri(uri.put());
  if (FAILED(result) || !shell::navigation_allowed(win32::to_utf8(uri.view()), config_.debug))
    return args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT WebView2Host::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // No second browser window ever opens: the host takes every request.
  HRESULT result = args->put_Handled(TRUE);
  // From here on the request counts as handled, so the early returns below open no window at all.
  if (FAILED(result)) return result;
  CoTaskText uri;
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_Uri(uri.put())) || FAILED(args->get_IsUserInitiated(&user_initiated))) return S_OK;
  // Only a link the user followed goes to the default browser, never a popup a script opened.
  std::string link = win32::to_utf8(uri.view());
  // The task carries the opener and the link but not the host. The opener outlives the host, so no
  // alive check is needed on the worker.
  if (user_initiated && shell::is_external_link(link))
    background_.post([&opener = opener_, link = std::move(link)] { opener.open_url(link); });
  return S_OK;
}

// ---- the page protocol ----

HRESULT WebView2Host::on_web_message(shell::PageId page, ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the page itself speaks for the core, never a document of another origin.
  CoTaskText source;
  if (FAILED(args->get_Source(source.put())) || !shell::is_page_origin(win32::to_utf8(source.view())))
    return S_OK;
  CoTaskText text;  // the envelope posted as its JSON text, or as the object itself
  // The first call succeeds only if the page posted a string; for an object it fails and the
  // second gives the object as JSON. Either way open_page_envelope gets the same kind of text.
  if (FAILED(args->TryGetWebMessageAsString(text.put())) && FAILED(args->get_WebMessageAsJson(text.put())))
    return S_OK;
  auto envelope = open_page_envelope(win32::to_utf8(text.view()));
  if (!envelope) return S_OK;  // nothing to answer to

  // Answers come on any thread; only copies travel there, the host is touched on the UI thread.
  shell::PageReply reply = [post = post_to_ui_, alive = alive_, this, page, reply_id = envelope->reply_id](
                               bool ok, std::string answer) {
    // The page id travels rather than the view, so post_reply can look it up again and drop the
    // answer if the page has closed.
    post([alive, this, page, reply_id, ok, answer = std::move(answer)] {
      if (*alive) post_reply(page, reply_id, ok, answer);
    });
  };
  if (!protocol_) {
    // This answer is queued through the poster like the others, so it reaches the page after this
    // handler has returned.
    reply(false, std::string(build::kProductName) + " is still starting");
    return S_OK;
  }
  protocol_->on_message(page, envelope->message, std::move(reply));
  return S_OK;
}

// With reply id 7, ok true and text "done" the page receives an object
// {"ok":true,"replyId":7,"text":"done"}. The text stays a string even when it holds JSON itself.
void WebView2Host::post_reply(shell::PageId page, const json& reply_id, bool ok, const std::string& text) {
  auto view = views_.find(page);
  if (view == views_.end()) return;  // the page went away meanwhile
  view->second.webview->PostWebMessageAsJson(win32::to_wide(reply_envelope(reply_id, ok, text)).c_str());
}

// The view is looked up inside the posted task, not before, because the caller may be on any
// thread and views_ belongs to the UI thread.
void WebView2Host::run_script(shell::PageId page, const std::string& script) {
  post_to_ui_([alive = alive_, this, page, script] {
    if (!*alive) return;
    auto view = views_.find(page);
    if (view == views_.end()) return;
    // The script's result and any error it throws are dropped.
    view->second.webview->ExecuteScript(
        win32::to_wide(script).c_str(),
        make_callback<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {
          return S_OK;
        }).get());
  });
}

// Pages opened before this call are announced to the new protocol here; later ones are announced
// by attach_view. Between the two, each page is reported once.
void WebView2Host::serve(const CommandTable& commands) {
  protocol_ = std::make_unique<shell::PageProtocol>(commands, *this);
  for (const auto& [page, view] : views_) protocol_->page_opened(page);  // views made before
  // Turns the protocol's page id into the window label the application knows. listen_observer_ is
  // read at each call, so it may be set before or after serve. The protocol belongs to the host,
  // so capturing `this` needs no alive check.
  protocol_->set_listen_observer([this](shell::PageId page, std::string_view event) {
    auto view = views_.find(page);  // messages arrive on the UI thread
    if (listen_observer_ && view != views_.end()) listen_observer_(view->second.label, event);
  });
}

// Returns false until serve has made the protocol; such an event is not kept for later.
bool WebView2Host::emit(std::string_view event, const json& payload) {
  return protocol_ && protocol_->emit(event, payload);
}

std::size_t WebView2Host::listener_count(std::string_view event) const {
  return protocol_ ? protocol_->listener_count(event) : 0;
}

// Replaces the earlier observer; an empty function turns the notices off.
void WebView2Host::set_listen_observer(std::function<void(std::string_view, std::string_view)> observer) {
  listen_observer_ = std::move(observer);
}

// ---- alert and confirm ----

HRESULT WebView2Host::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  // Shows alert and confirm without blocking the UI thread: a deferral holds the page's script, a
  // worker shows the box, and finish_dialog completes the deferral.
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
  HRESULT result = args->get_Kind(&kind);
  if (FAILED(result)) return result;
  // Leaving the page needs no question: it keeps nothing unsaved. A prompt has no native box; not
  // accepting it answers null.
  if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) return args->Accept();
  if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT && kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
    return S_OK;

  CoTaskText message;
  result = args->get_Message(message.put());
  if (FAILED(result)) return result;
  // The arguments are needed after this handler returns, so a reference is kept beside the
  // deferral.
  PendingDialog dialog{ComRef<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args), nullptr};
  result = args->GetDeferral(dialog.deferral.put());
  if (FAILED(result)) return result;
  // Only this number goes to the worker; the COM objects stay in the map on the UI thread. The
  // entry is stored before the task is posted, so finish_dialog can find it.
  const std::uint64_t id = next_dialog_++;
  dialogs_open_[id] = std::move(dialog);

  // The box blocks its thread until the user answers, so it runs on a worker; the answer returns
  // to the UI thread, where the page's script waits on the deferral.
  background_.post([&dialogs = dialogs_, post = post_to_ui_, alive = alive_, this, id,
                    confirm = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM,
                    text = win32::to_utf8(message.view())] {
    // An alert has no choice to make, so it counts as accepted once the box is closed.
    bool accepted = true;
    if (confirm)
      accepted = dialogs.ask(MessageKind::Info, build::kProductName, text);
    else
      dialogs.message(MessageKind::Info, build::kProductName, text);
    post([alive, this, id, accepted] {
      if (*alive) finish_dialog(id, accepted);
    });
  });
  return S_OK;
}

// Accept has to come before Complete, which lets the script go on with whatever the arguments say
// by then. Without Accept, a confirm answers false.
void WebView2Host::finish_dialog(std::uint64_t id, bool accepted) {
  auto dialog = dialogs_open_.find(id);
  if (dialog == dialogs_open_.end()) return;
  if (accepted) dialog->second.args->Accept();
  dialog->second.deferral->Complete();
  dialogs_open_.erase(dialog);
}

}  // namespace wordloom::windows
