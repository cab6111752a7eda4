// The WebView2 page host against the stand-in loader and runtime (webview2_standin/): starting
// the environment and its failures, views on the page, the page's files, the page protocol over
// web messages, and what a view lets the page do (navigate, open windows, show boxes).

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_table.h"
#include "fake/fake_platform.h"
#include "shell/page_policy.h"
#include "shell/page_protocol.h"
#include "task_runner.h"
#include "test_app.h"
#include "win32/wide_text.h"
#include "windows/webview2/page_files.h"
#include "windows/webview2/webview2_host.h"
#include "windows/webview2/webview2_loader.h"

namespace wordloom::windows {
namespace {

using nlohmann::json;
using win32::to_utf8;
using win32::to_wide;

// Runs the calling thread's messages until `done`, for at most 10 seconds; the host's callbacks
// and the stand-in's events all arrive through them. Work on other threads (commands, the
// opener) wakes nobody here, so the wait looks again every few milliseconds.
bool pump_until(const std::function<bool()>& done) {
  const DWORD deadline = GetTickCount() + 10000;
  while (!done()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    const LONG left = static_cast<LONG>(deadline - GetTickCount());
    if (left <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<LONG>(left, 5)), QS_ALLINPUT);
  }
  return true;
}

// The host's way back to the UI thread: tasks posted from any thread run from the message loop.
class UiQueue {
 public:
  UiQueue() {
    static const ATOM window_class = [] {
      WNDCLASSW description{};
      description.lpfnWndProc = procedure;
      description.hInstance = GetModuleHandleW(nullptr);
      description.lpszClassName = L"WordloomTestUiQueue";
      return RegisterClassW(&description);
    }();
    window_ = CreateWindowExW(0, MAKEINTATOM(window_class), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~UiQueue() { DestroyWindow(window_); }
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    PostMessageW(window_, kRunTasks, 0, 0);
  }

 private:
  static constexpr UINT kRunTasks = WM_APP + 1;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* queue = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != kRunTasks || !queue) return DefWindowProcW(window, message, wparam, lparam);
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(queue->mutex_);
      tasks.swap(queue->tasks_);
    }
    for (auto& task : tasks) task();
    return 0;
  }

  HWND window_ = nullptr;
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

// The stand-in's test exports, from the same library the host loads.
class StandIn {
 public:
  static std::filesystem::path folder() { return executable_folder() / "standin"; }

  StandIn() : module_(LoadLibraryW((folder() / "WebView2Loader.dll").c_str())) {
    resolve(set_runtime_installed_, "StandIn_SetRuntimeInstalled");
    resolve(state_, "StandIn_State");
    resolve(navigate_, "StandIn_Navigate");
    resolve(fetch_, "StandIn_Fetch");
    resolve(post_from_page_, "StandIn_PostFromPage");
    resolve(request_new_window_, "StandIn_RequestNewWindow");
    resolve(script_dialog_, "StandIn_ScriptDialog");
    resolve(take_scripts_, "StandIn_TakeScripts");
    resolve(take_posted_, "StandIn_TakePostedMessages");
  }
  ~StandIn() {
    if (module_) FreeLibrary(module_);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool loaded() const { return module_ && take_posted_; }
  void set_runtime_installed(bool installed) { set_runtime_installed_(installed); }
  json state() { return take_json(state_()); }
  json view() { return state()["view"]; }
  bool navigate(const std::string& uri) { return navigate_(to_wide(uri).c_str()); }

  struct Fetched {
    int status;
    json headers;
    std::string body;
  };
  Fetched fetch(const std::string& uri) {
    char* headers = nullptr;
    char* body = nullptr;
    size_t size = 0;
    Fetched fetched{fetch_(to_wide(uri).c_str(), &headers, &body, &size), take_json(headers), {}};
    if (body) fetched.body.assign(body, size);
    CoTaskMemFree(body);
    return fetched;
  }
  // The page posts `text`: the JSON of an object, or a string (`as_string`), from `source`
  // (nothing: the page's own document).
  HRESULT post_from_page(const std::string& text, std::optional<std::string> source = {},
                         bool as_string = false) {
    const std::wstring from = source ? to_wide(*source) : std::wstring();
    return post_from_page_(source ? from.c_str() : nullptr, to_wide(text).c_str(), as_string);
  }
  int request_new_window(const std::string& uri, bool user_initiated) {
    return request_new_window_(to_wide(uri).c_str(), user_initiated);
  }
  int script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& message) {
    return script_dialog_(kind, to_wide(message).c_str());
  }
  std::vector<std::string> take_scripts() {
    return take_json(take_scripts_()).get<std::vector<std::string>>();
  }
  // The host's answers to the page, parsed.
  std::vector<json> take_posted() {
    std::vector<json> posted;
    for (const auto& text : take_json(take_posted_()).get<std::vector<std::string>>())
      posted.push_back(json::parse(text));
    return posted;
  }

 private:
  template <typename Function>
  void resolve(Function*& function, const char* name) {
    FARPROC entry = module_ ? GetProcAddress(module_, name) : nullptr;
    function = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(entry));
  }
  static json take_json(char* text) {
    json value = text ? json::parse(text) : json();
    CoTaskMemFree(text);
    return value;
  }

  HMODULE module_;
  void(__cdecl* set_runtime_installed_)(BOOL) = nullptr;
  char*(__cdecl* state_)() = nullptr;
  BOOL(__cdecl* navigate_)(const wchar_t*) = nullptr;
  int(__cdecl* fetch_)(const wchar_t*, char**, char**, size_t*) = nullptr;
  HRESULT(__cdecl* post_from_page_)(const wchar_t*, const wchar_t*, BOOL) = nullptr;
  int(__cdecl* request_new_window_)(const wchar_t*, BOOL) = nullptr;
  int(__cdecl* script_dialog_)(int, const wchar_t*) = nullptr;
  char*(__cdecl* take_scripts_)() = nullptr;
  char*(__cdecl* take_posted_)() = nullptr;
};

// A window for the views, never shown.
class ParentWindow {
 public:
  ParentWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"Wordloom test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~ParentWindow() { DestroyWindow(window_); }
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;
  HWND handle() const { return window_; }
  json client_bounds() const {
    RECT client{};
    GetClientRect(window_, &client);
    return {client.left, client.top, client.right, client.bottom};
  }

 private:
  HWND window_;
};

class WebView2HostTest : public ::testing::Test {
 protected:
  WebView2HostTest() {
    table.add(
        {"echo", {args::string("text")}, [](const CommandArgs& a) -> json { return a.string("text"); }});
    standin.set_runtime_installed(true);
  }
  void SetUp() override {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(com)) << "WebView2 needs a single-threaded apartment";
    com_initialised_ = true;
    ASSERT_TRUE(standin.loaded()) << "no stand-in loader in " << StandIn::folder();
    ASSERT_TRUE(parent.handle());
  }
  ~WebView2HostTest() override {
    tasks.reset();  // every command finished before the host (and its page protocol) goes
    host.reset();
    if (com_initialised_) CoUninitialize();
  }

  void make_host(bool debug = false, std::filesystem::path loader_folder = StandIn::folder()) {
    host.reset();
    host = std::make_unique<WebView2Host>(WebView2HostConfig{dir.path() / "WebView2", loader_folder, debug},
                                          dialogs, opener, *tasks,
                                          [this](std::function<void()> task) { ui.post(std::move(task)); });
    host->serve(table);
  }
  // Creates the view of `label` (starting the environment if need be); true once it exists.
  bool open_view(const std::string& label = "floating", bool transparent = false) {
    std::optional<bool> ready;
    host->create_view(parent.handle(), label, transparent, [&](bool ok) { ready = ok; });
    return pump_until([&] { return ready.has_value(); }) && *ready;
  }
  // Waits until the newest view has loaded its first document.
  json first_navigation() {
    pump_until([&] { return !standin.view()["navigations"].empty(); });
    const json navigations = standin.view()["navigations"];
    return navigations.empty() ? json() : navigations[0];
  }
  // The page posts an envelope; the host's answer to `reply_id`, or null when none came.
  json answer_to(int reply_id) {
    json answer;
    pump_until([&] {
      for (json& posted : standin.take_posted())
        if (posted.value("replyId", -1) == reply_id) answer = std::move(posted);
      return !answer.is_null();
    });
    return answer;
  }
  static std::string envelope(int reply_id, const json& message) {
    return json{{"replyId", reply_id}, {"message", message}}.dump();
  }

  UiQueue ui;
  testing::TempDir dir;
  fake::Dialogs dialogs;
  fake::Opener opener;
  std::unique_ptr<TaskRunner> tasks = std::make_unique<TaskRunner>();
  CommandTable table{*tasks};
  ParentWindow parent;
  StandIn standin;
  std::unique_ptr<WebView2Host> host;

 private:
  bool com_initialised_ = false;
};

TEST_F(WebView2HostTest, StartsTheEnvironmentWithThePageSchemeAndOpensAViewOnThePage) {
  make_host();
  // A view asked for first starts the environment and waits for it.
  ASSERT_TRUE(open_view("floating")) << host->last_error();
  EXPECT_EQ(host->status(), WebViewStatus::Ready);
  EXPECT_TRUE(host->has_view("floating"));

  const json environment = standin.state()["environment"];
  EXPECT_EQ(environment["userDataFolder"], to_utf8((dir.path() / "WebView2").wstring()));
  EXPECT_EQ(environment["customSchemes"], json::parse(R"([{"name": "wordloom", "treatAsSecure": true,
      "hasAuthorityComponent": true, "allowedOrigins": ["wordloom://app"]}])"));
  EXPECT_NE(environment["targetCompatibleBrowserVersion"], "");

  EXPECT_EQ(first_navigation(),
            (json{{"uri", shell::page_address("floating")}, {"outcome", "loaded"}, {"status", 200}}));
  EXPECT_EQ(standin.view()["source"], shell::page_address("floating"));
  EXPECT_EQ(standin.view()["bounds"], parent.client_bounds());

  SetWindowPos(parent.handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  host->fit_to_parent("floating");
  EXPECT_EQ(standin.view()["bounds"], parent.client_bounds());

  EXPECT_FALSE(open_view("floating")) << "one view per label";
  host->close_view("floating");
  EXPECT_FALSE(host->has_view("floating"));
  EXPECT_EQ(standin.state()["liveViews"], 0);
}

TEST_F(WebView2HostTest, ViewsAreAppWindowsNotBrowsers) {
  struct Case {
    bool debug;
    bool transparent;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(::testing::Message() << "debug " << c.debug << ", transparent " << c.transparent);
    make_host(c.debug);
    ASSERT_TRUE(open_view("settings", c.transparent)) << host->last_error();
    const json view = standin.view();
    EXPECT_EQ(view["settings"], (json{{"script", true},
                                      {"webMessages", true},
                                      {"defaultScriptDialogs", false},
                                      {"statusBar", false},
                                      {"devTools", c.debug},
                                      {"defaultContextMenus", false},
                                      {"hostObjects", false},
                                      {"zoomControl", false},
                                      {"builtInErrorPage", true},
                                      {"browserAcceleratorKeys", c.debug}}));
    EXPECT_EQ(view["background"]["a"], c.transparent ? 0 : 255);
  }
}

TEST_F(WebView2HostTest, AMissingLoaderOrRuntimeIsAnErrorToShow) {
  const auto no_loader = dir.path() / "empty";
  std::filesystem::create_directories(no_loader);
  struct Case {
    const char* name;
    std::filesystem::path loader_folder;
    bool runtime_installed;
    WebViewStatus status;
    const char* error_mentions;
  };
  const Case cases[] = {
      {"no loader", no_loader, true, WebViewStatus::LoaderMissing, "WebView2Loader.dll"},
      {"no runtime", StandIn::folder(), false, WebViewStatus::RuntimeMissing, "WebView2 Runtime is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin.set_runtime_installed(c.runtime_installed);
    make_host(false, c.loader_folder);
    std::optional<bool> started;
    host->start([&](bool ok) { started = ok; });
    ASSERT_TRUE(pump_until([&] { return started.has_value(); }));
    EXPECT_FALSE(*started);
    EXPECT_EQ(host->status(), c.status);
    EXPECT_NE(host->last_error().find(c.error_mentions), std::string::npos) << host->last_error();
    EXPECT_FALSE(open_view("floating")) << "no view without an environment";
  }
}

TEST_F(WebView2HostTest, ServesThePageFilesWithTheirTypesAndPolicy) {
  make_host();
  ASSERT_TRUE(open_view());
  struct Case {
    std::string uri;
    int status;
    const char* type;       // Content-Type of a file
    std::string_view file;  // its embedded bytes
  };
  const auto embedded = [](std::string_view path) { return find_page_file(path).value_or("(not embedded)"); };
  const Case cases[] = {
      {"wordloom://app/index.html", 200, "text/html; charset=utf-8", embedded("index.html")},
      {"wordloom://app/assets/index.js?v=2", 200, "text/javascript; charset=utf-8",
       embedded("assets/index.js")},
      {"wordloom://app/assets/index.css", 200, "text/css; charset=utf-8", embedded("assets/index.css")},
      {"wordloom://app/assets/missing.js", 404, nullptr, {}},
      // Not the page's origin: the host never sees it.
      {"https://example.com/index.html", 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const StandIn::Fetched fetched = standin.fetch(c.uri);
    EXPECT_EQ(fetched.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(fetched.headers.value("Content-Type", ""), c.type);
    EXPECT_EQ(fetched.headers.value("Content-Security-Policy", ""), shell::kPageContentSecurityPolicy);
    EXPECT_TRUE(fetched.body == c.file) << "the body is not the embedded file";
  }
}

TEST_F(WebView2HostTest, AnswersEachMessageWithItsReplyId) {
  host = std::make_unique<WebView2Host>(WebView2HostConfig{dir.path() / "WebView2", StandIn::folder(), false},
                                        dialogs, opener, *tasks,
                                        [this](std::function<void()> task) { ui.post(std::move(task)); });
  ASSERT_TRUE(open_view());
  ASSERT_FALSE(first_navigation().is_null());

  // Before the commands are served, the page hears that Wordloom is starting.
  const json invoke_echo = {{"type", "invoke"}, {"command", "echo"}, {"args", {{"text", "hi"}}}};
  ASSERT_EQ(standin.post_from_page(envelope(1, invoke_echo)), S_OK);
  EXPECT_EQ(answer_to(1), (json{{"replyId", 1}, {"ok", false}, {"text", "Wordloom is still starting"}}));
  host->serve(table);

  const json bad_args = {{"text", 5}};
  struct Case {
    const char* name;
    json message;
    bool as_string;  // posted as the envelope's JSON text rather than the object
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"an answer", invoke_echo, false, true, "\"hi\""},
      {"an answer to a posted string", invoke_echo, true, true, "\"hi\""},
      {"a rejection",
       {{"type", "invoke"}, {"command", "echo"}, {"args", bad_args}},
       false,
       false,
       table.run("echo", bad_args).error},
      {"an unknown command",
       {{"type", "invoke"}, {"command", "nothing"}},
       false,
       false,
       "command nothing not found"},
      {"no message", nullptr, false, false, "malformed bridge message"},
  };
  int reply_id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++reply_id;
    ASSERT_EQ(standin.post_from_page(envelope(reply_id, c.message), {}, c.as_string), S_OK);
    EXPECT_EQ(answer_to(reply_id), (json{{"replyId", reply_id}, {"ok", c.ok}, {"text", c.text}}));
  }
}

TEST_F(WebView2HostTest, IgnoresMessagesThatCannotBeAnsweredOrAreNotFromThePage) {
  make_host();
  ASSERT_TRUE(open_view());
  ASSERT_FALSE(first_navigation().is_null());
  const json cancel = {{"type", "cancel"}, {"id", 1}};  // answered at once, in order

  // Another origin's document (an iframe, a page the view should never have reached).
  ASSERT_EQ(standin.post_from_page(envelope(1, cancel), "https://example.com/"), S_OK);
  ASSERT_EQ(standin.post_from_page(envelope(2, cancel), "wordloom://application/"), S_OK);
  // Nothing to answer to.
  ASSERT_EQ(standin.post_from_page(json{{"message", cancel}}.dump()), S_OK);
  ASSERT_EQ(standin.post_from_page("not an envelope", {}, true), S_OK);
  // The page itself, last: once it is answered, the others have been handled.
  ASSERT_EQ(standin.post_from_page(envelope(5, cancel)), S_OK);

  std::vector<json> answers;
  pump_until([&] {
    for (json& posted : standin.take_posted()) answers.push_back(std::move(posted));
    return !answers.empty();
  });
  EXPECT_EQ(answers, std::vector<json>{(json{{"replyId", 5}, {"ok", true}, {"text", "null"}})});
}

TEST_F(WebView2HostTest, DeliversEventsToPagesThatListen) {
  make_host();
  std::vector<std::pair<std::string, std::string>> heard;
  host->set_listen_observer(
      [&](std::string_view label, std::string_view event) { heard.emplace_back(label, event); });
  ASSERT_TRUE(open_view("floating"));
  ASSERT_FALSE(first_navigation().is_null());

  ASSERT_EQ(standin.post_from_page(envelope(1, {{"type", "listen"}, {"event", "show-floating"}})), S_OK);
  const json answer = answer_to(1);
  EXPECT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{{"floating", "show-floating"}}));
  EXPECT_EQ(host->listener_count("show-floating"), 1u);

  // From a worker thread, as the core emits: the script still runs on the UI thread.
  std::thread([&] { host->emit("show-floating", "selected text"); }).join();
  const std::string expected = shell::event_script("show-floating", "selected text");
  std::vector<std::string> scripts;
  pump_until([&] {
    for (auto& script : standin.take_scripts()) scripts.push_back(std::move(script));
    return !scripts.empty();
  });
  EXPECT_EQ(scripts, std::vector<std::string>{expected});

  // A closed page keeps no listeners.
  host->close_view("floating");
  EXPECT_EQ(host->listener_count("show-floating"), 0u);
}

TEST_F(WebView2HostTest, KeepsNavigationOnThePageOrigin) {
  struct Case {
    std::string uri;
    bool debug;
    bool allowed;
  };
  const Case cases[] = {
      {"wordloom://app/index.html#settings", false, true},
      {"https://example.com/", false, false},
      {"wordloom://application/index.html", false, false},
      {"file:///C:/Windows/win.ini", false, false},
      {"about:blank", false, false},
      {"about:blank", true, true},  // where a debugging session starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri + (c.debug ? " (debug)" : ""));
    make_host(c.debug);
    ASSERT_TRUE(open_view());
    ASSERT_FALSE(first_navigation().is_null());
    EXPECT_EQ(standin.navigate(c.uri), c.allowed);
  }
}

TEST_F(WebView2HostTest, HandsLinksThatAskForANewWindowToTheDefaultBrowser) {
  make_host();
  ASSERT_TRUE(open_view());
  struct Case {
    std::string uri;
    bool user_initiated;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/docs", true, true},
      {"mailto:someone@example.com", true, true},
      {"https://example.com/popup", false, false},  // a script's popup, not the user's click
      {"wordloom://app/index.html#settings", true, false},
      {"javascript:alert(1)", true, false},
      {"file:///C:/Windows/win.ini", true, false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(standin.request_new_window(c.uri, c.user_initiated), 1) << "a window opened";
    if (c.opened) expected.push_back(c.uri);
  }
  // The opener runs on workers, one task per link: the links arrive in any order.
  const auto urls = [&] {
    std::lock_guard lock(opener.mutex);
    return opener.urls;
  };
  pump_until([&] { return urls().size() >= expected.size(); });
  std::vector<std::string> opened = urls();
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(WebView2HostTest, ShowsAlertAndConfirmAsNativeDialogs) {
  make_host();
  ASSERT_TRUE(open_view());
  struct Case {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    bool user_says_yes;
    int result;  // 1: accepted
    bool shown;
  };
  const Case cases[] = {
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, false, 1, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, true, 1, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, false, 0, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, true, 0, false},  // no native prompt: it answers null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", yes " << c.user_says_yes);
    {
      std::lock_guard lock(dialogs.mutex);
      dialogs.messages.clear();
      dialogs.answer_yes = c.user_says_yes;
    }
    EXPECT_EQ(standin.script_dialog(c.kind, "Delete the prompt?"), c.result);
    std::lock_guard lock(dialogs.mutex);
    ASSERT_EQ(dialogs.messages.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    EXPECT_EQ(dialogs.messages[0].title, "Wordloom");
    EXPECT_EQ(dialogs.messages[0].text, "Delete the prompt?");
  }
}

}  // namespace
}  // namespace wordloom::windows
