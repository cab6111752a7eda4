// A stand-in for WebView2Loader.dll and the WebView2 runtime behind it, for the page host's tests
// under wine, where the real runtime cannot run. Built from the SDK's own WebView2.h, it exports
// CreateCoreWebView2EnvironmentWithOptions and implements, as WebView2 documents them, what of the
// environment, controller, web view and settings the host uses:
//   - environment creation checks the calling thread's COM apartment (single-threaded), reads the
//     options (custom schemes through ICoreWebView2EnvironmentOptions4) and creates the user data
//     folder; a "missing runtime" fails it with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
//   - every object answers on the thread that created the environment only (RPC_E_WRONG_THREAD
//     elsewhere), and handlers run later, from that thread's message loop, never inside the call
//     that caused them;
//   - Navigate raises NavigationStarting and, unless cancelled, WebResourceRequested for the
//     document; WebResourceRequested is raised only for requests of http, https, file or a
//     registered custom scheme that match a filter (glob over the URI without its fragment);
//     deferrals hold an event open until completed;
//   - script dialogs reach ScriptDialogOpening only while the default dialogs are off; web
//     messages reach WebMessageReceived only while web messages are enabled; Close drops every
//     handler and makes later calls fail with HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
// What the rest of WebView2 offers answers E_NOTIMPL.
//
// The StandIn_* exports let a test act as the page and the user, and see what the host did.
// They act on the newest view that is not closed, run on the environment's thread, and pump its
// messages until the runtime's side of what they started is over (at most 10 seconds).

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windows/webview2/com_object.h"
#include "windows/webview2/webview2_interfaces.h"

namespace standin {

using nlohmann::json;
using wordloom::windows::co_task_copy;
using wordloom::windows::ComObject;
using wordloom::windows::ComRef;

// ---- text ----

std::string utf8(std::wstring_view text) {
  // WideCharToMultiByte reports an error for a source length of 0, so empty text is answered
  // before the call.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures. Because the length is passed explicitly instead of -1, the count
  // leaves out a terminating zero and the string ends up exactly as long as its text: one UTF-16
  // unit for é gives a length of 2 bytes.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Measures in UTF-16 units, not characters: a 4-byte UTF-8 sequence needs 2 units, a surrogate
  // pair. As in utf8, the explicit source length keeps a terminator out of the count.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

// Works one UTF-16 unit at a time on its own copy. Header names and URI schemes are compared after
// passing both sides through here, so a new comparison has to do the same or it becomes
// case-sensitive.
std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// A JSON document for a test, in memory it frees with CoTaskMemFree.
char* co_task_json(const json& value) {
  // The replace handler puts U+FFFD where the text is not valid UTF-8. The default handler would
  // throw, and the exception would leave through an extern "C" export.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  auto* out = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
  // Copies one byte more than the text, so the terminating zero comes along. When the allocation
  // fails the caller gets null.
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Shared by the BOOL getters, so that they agree on E_POINTER for a null target. It checks neither
// the thread nor whether the object is closed; a getter that needs those checks makes them first.
HRESULT copy_flag(BOOL value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// ---- the runtime's thread and its queue of callbacks ----

class Controller;

// The message carries no payload. It only says that one more task may be taken from the front of
// the queue, which is why post sends exactly one for each task it adds.
constexpr UINT kRunTask = WM_APP + 0x57;  // a task is waiting in Runtime::tasks

// State for the whole process, shared by the environments, the views and the StandIn_ exports. It
// has no lock, so code that touches the queue or the list of views has to stay on the UI thread.
struct Runtime {
  // When false, environment creation fails before a UI thread is bound. Environments and views
  // that already exist do not look at it.
  bool installed = true;
  // Zero until bind_ui_thread has run, and on_ui_thread is false for every caller during that
  // time.
  DWORD thread = 0;  // the thread of the first environment: the UI thread
  HWND queue_window = nullptr;
  std::deque<std::function<void()>> tasks;
  // Plain pointers that own nothing. A Controller adds itself in its constructor and takes itself
  // out in close(), which its destructor also calls, so an entry does not outlive its object.
  std::vector<Controller*> live;  // views not closed, oldest first
  // JSON null until the first environment is requested. It is filled in during the request, before
  // the user data folder is made, so it also describes an environment whose creation fails later.
  json environment;               // how the newest environment was created
};

// Never destroyed: objects may still be released while the process ends.
Runtime& runtime() {
  static Runtime* state = new Runtime;
  return *state;
}

bool on_ui_thread() {
  return runtime().thread != 0 && GetCurrentThreadId() == runtime().thread;
}

// Expands to an if with a return and no braces, so it fits only as a statement of its own in a
// function returning HRESULT, and an else written after it would attach to the hidden if.
#define STANDIN_UI_THREAD_ONLY() \
  if (!on_ui_thread()) return RPC_E_WRONG_THREAD
// The interfaces consist of pure virtual methods, so each one needs an override before the class
// can be instantiated. These overrides leave their out parameters untouched, and a caller must go
// by the E_NOTIMPL result.
#define STANDIN_NOT_USED(Name, ...)                      \
  HRESULT STDMETHODCALLTYPE Name(__VA_ARGS__) override { \
    return E_NOTIMPL;                                    \
  }
#define STANDIN_NOT_USED_EVENT(Event, Handler)                     \
  STANDIN_NOT_USED(add_##Event, Handler*, EventRegistrationToken*) \
  STANDIN_NOT_USED(remove_##Event, EventRegistrationToken);

// For a view or controller: the UI thread only, and not once closed.
#define STANDIN_LIVE_OBJECT() \
  STANDIN_UI_THREAD_ONLY();   \
  if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
// A settings switch: get_Name and put_Name over `member`.
#define STANDIN_FLAG(Name, member)                             \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    return copy_flag(member, value);                           \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    STANDIN_UI_THREAD_ONLY();                                  \
    member = value;                                            \
    return S_OK;                                               \
  }

// Runs one task for each message. The task is moved out and popped before it is called, because it
// may post further tasks or pump messages and so re-enter this procedure; left at the front, it
// would be run a second time from the inner call.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kRunTask) return DefWindowProcW(window, message, wparam, lparam);
  auto& tasks = runtime().tasks;
  if (!tasks.empty()) {
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    task();
  }
  return 0;
}

// Makes the calling thread the runtime's UI thread (the first environment's thread).
bool bind_ui_thread() {
  Runtime& state = runtime();
  // Once the queue window exists, binding is only a question: true on the thread that owns it,
  // false elsewhere. A second environment on the same thread therefore shares the window and the
  // queue.
  if (state.queue_window) return on_ui_thread();
  HMODULE self = nullptr;
  // Looks up the module that contains this code, which is the DLL and not the executable, since
  // the window class belongs to the module that holds its procedure. The unchanged-refcount flag
  // means there is no module reference to give back.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&queue_procedure), &self);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = queue_procedure;
  window_class.hInstance = self;
  window_class.lpszClassName = L"WebView2StandInQueue";
  // The result is not looked at here; without a registered class the window creation below yields
  // null, and that is what the function reports.
  RegisterClassW(&window_class);
  // A message-only window is invisible and belongs to the thread that creates it. Its messages are
  // dispatched by that thread alone, and this is what brings each posted task onto the UI thread.
  state.queue_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, self, nullptr);
  state.thread = GetCurrentThreadId();
  return state.queue_window != nullptr;
}

// Runs `task` later, from the UI thread's message loop, as the runtime calls back.
void post(std::function<void()> task) {
  // Tasks and messages are paired one to one and taken from the front, so tasks start in the order
  // they were posted, also when a nested message loop dispatches some of them. Nothing runs inside
  // post itself.
  runtime().tasks.push_back(std::move(task));
  PostMessageW(runtime().queue_window, kRunTask, 0, 0);
}

// Runs the UI thread's messages until `done`; false when 10 seconds were not enough.
bool pump_until(const std::function<bool()>& done) {
  // The deadline is fixed once, on a clock that does not jump, so messages that keep arriving do
  // not restart the 10 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    MSG message;
    // Empties the queue before waiting, because MsgWaitForMultipleObjects wakes for new input and
    // not for messages that an earlier look already saw. The null window lets messages for the
    // host's own windows through as well, so the host keeps working while a test waits.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      // Checked after each message, so whatever is still queued when the condition becomes true is
      // left for the next loop.
      if (done()) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast cuts off fractions: with 0.4 ms left the count is 0 and the wait counts as over.
    // The condition gets one last look before the answer.
    if (left.count() <= 0) return done();
    // With no handles in the list, this returns on new input or when the remaining time has
    // passed, and the loop then looks at the condition again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
  }
  return true;
}

// ---- events: handlers by token, deferrals ----

template <typename Handler>
class Handlers {
 public:
  // Tokens count up from 1 and are not reused, so a stale token cannot remove a newer handler:
  // after adding two handlers (1 and 2) and removing 1, the next one gets 3. Each event has its
  // own counter, so equal numbers in two events are unrelated.
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_INVALIDARG;
    token->value = next_token_++;
    entries_.emplace_back(token->value, ComRef<Handler>::share(handler));
    return S_OK;
  }
  // A token that matches nothing is not an error; the list stays as it was and the answer is S_OK.
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // Each handler in the order added; a handler added or removed meanwhile counts from the next event.
  template <typename Sender, typename Args>
  void raise(Sender* sender, Args* args) {
    // Goes through a copy, because a handler may add, remove or call Close during Invoke, and
    // changing entries_ would invalidate the iterators of this loop.
    auto entries = entries_;
    for (auto& [token, handler] : entries) handler->Invoke(sender, args);
  }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::pair<INT64, ComRef<Handler>>> entries_;
  INT64 next_token_ = 1;
};

// An event is over when its handlers have returned and each deferral taken is complete.
class Completion {
 public:
  explicit Completion(std::function<void()> done) : done_(std::move(done)) {}
  void hold() { ++held_; }
  // Example with one handler that takes one deferral: the count goes 1 to 2 on hold, back to 1
  // when the handlers have returned, and to 0 on Complete, which runs done_. If no deferral is
  // taken, done_ runs inside raise_event.
  void release() {
    // done_ is emptied before it is called, for two reasons. The callback usually holds the event
    // arguments, which hold this completion, so dropping it breaks that cycle. And a deferral
    // taken after the event is over moves the count from 0 to 1 and back, which must not finish
    // the event a second time.
    if (--held_ == 0 && done_) std::exchange(done_, nullptr)();
  }

 private:
  int held_ = 1;  // the handlers running
  std::function<void()> done_;
};

// Counts itself in when constructed and out in Complete. The destructor does not complete it, so
// releasing a deferral without calling Complete leaves the event open.
class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::shared_ptr<Completion> completion) : completion_(std::move(completion)) {
    completion_->hold();
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    STANDIN_UI_THREAD_ONLY();
    if (!completion_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The member is emptied first, so a second Complete, even one made from within the
    // continuation, gets ERROR_INVALID_STATE instead of lowering the count again. The temporary
    // keeps the completion alive while release runs.
    std::exchange(completion_, nullptr)->release();
    return S_OK;
  }

 private:
  std::shared_ptr<Completion> completion_;
};

// Event arguments that can be deferred.
class Deferrable {
 public:
  // raise_event calls this before the first handler runs. Until then defer answers
  // ERROR_INVALID_STATE, because there is no event to hold open.
  void set_completion(std::shared_ptr<Completion> completion) { completion_ = std::move(completion); }

 protected:
  HRESULT defer(ICoreWebView2Deferral** deferral) {
    if (!deferral) return E_POINTER;
    if (!completion_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    *deferral = new Deferral(completion_);
    return S_OK;
  }

 private:
  std::shared_ptr<Completion> completion_;
};

// Raises an event and calls `then` once it is over.
template <typename Handler, typename Sender, typename Args>
void raise_event(Handlers<Handler>& handlers, Sender* sender, const ComRef<Args>& args,
                 std::function<void()> then) {
  // The order matters. The completion is attached before the handlers run, so that they can take
  // deferrals, and the event's own count is released last, so that a handler completing its
  // deferral at once cannot end the event before the later handlers have seen it. With no handlers
  // added, the continuation runs straight away.
  auto completion = std::make_shared<Completion>(std::move(then));
  args->set_completion(completion);
  handlers.raise(sender, args.get());
  completion->release();
}

// ---- HTTP headers, requests and responses ----

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Returns the first match, whatever the case of the name, as a pointer into the list; it is valid
// only until the list changes. A null name finds nothing, so Contains answers FALSE for it and
// GetHeader ERROR_NOT_FOUND.
const std::wstring* find_header(const HeaderList& headers, LPCWSTR name) {
  if (!name) return nullptr;
  const std::wstring wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted) return &value;
  return nullptr;
}

class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    const std::wstring* found = find_header(headers_, name);
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return co_task_copy(*found, value);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    return copy_flag(find_header(headers_, name) ? TRUE : FALSE, value);
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    if (!name || !value) return E_INVALIDARG;
    // Takes out each entry of that name, in whatever case, before adding the new one. Setting
    // "Accept" and then "accept" leaves one entry, spelled the second way and placed at the end of
    // the list.
    RemoveHeader(name);
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    if (!name) return E_INVALIDARG;
    const std::wstring wanted = lower(name);
    std::erase_if(headers_, [&](const auto& header) { return lower(header.first) == wanted; });
    return S_OK;
  }
  STANDIN_NOT_USED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**);
  STANDIN_NOT_USED(GetIterator, ICoreWebView2HttpHeadersCollectionIterator**);

 private:
  HeaderList headers_;
};

class ResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
 public:
  // Appending never replaces, so a name that may repeat, such as Set-Cookie, keeps all its values
  // in order. GetHeader then shows the first of them, while list() gives the whole sequence.
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    if (!name || !value) return E_INVALIDARG;
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    return copy_flag(find_header(headers_, name) ? TRUE : FALSE, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    const std::wstring* found = find_header(headers_, name);
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return co_task_copy(*found, value);
  }
  STANDIN_NOT_USED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**);
  STANDIN_NOT_USED(GetIterator, ICoreWebView2HttpHeadersCollectionIterator**);

  const HeaderList& list() const { return headers_; }

 private:
  HeaderList headers_;
};

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    if (!uri) return E_INVALIDARG;
    uri_ = uri;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return co_task_copy(method_, method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    if (!method) return E_INVALIDARG;
    method_ = method;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (!content) return E_POINTER;
    *content = nullptr;  // a GET carries no body
    return S_OK;
  }
  // Accepts a body and drops it, so get_Content keeps answering null after this.
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = ComRef(headers_).detach();
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring method_ = L"GET";
  // Created together with the request, and get_Headers hands out this same object each time, so a
  // header set through one pointer is seen through another.
  ComRef<ICoreWebView2HttpRequestHeaders> headers_ =
      ComRef<ICoreWebView2HttpRequestHeaders>::adopt(new RequestHeaders);
};

class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  // The content may be null, which stands for an empty body; read_body checks for it.
  Response(ComRef<IStream> content, int status, std::wstring reason)
      : content_(std::move(content)), status_(status), reason_(std::move(reason)) {}

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (!content) return E_POINTER;
    *content = ComRef(content_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComRef<IStream>::share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    if (!headers) return E_POINTER;
    // The caller receives a reference of its own and has to release it, as COM requires of a
    // returned interface pointer.
    headers_->AddRef();
    *headers = headers_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    return co_task_copy(reason_, reason);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    // A null phrase is stored as empty text, since a std::wstring cannot be assigned from a null
    // pointer.
    reason_ = reason ? reason : L"";
    return S_OK;
  }

  ResponseHeaders& headers() { return *headers_.get(); }
  int status() const { return status_; }
  // The body as the network stack reads it: from the stream's current position to its end.
  std::string read_body() const {
    std::string body;
    if (!content_) return body;
    // A 5000-byte stream is appended as 4096 and then 904 bytes, and the next read of 0 ends the
    // loop. A failing read ends it too, and the bytes read so far are kept. The stream stays at
    // its end, so a second call gives nothing unless something moves it back.
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0) body.append(buffer, read);
    return body;
  }

 private:
  ComRef<IStream> content_;
  int status_;
  std::wstring reason_;
  // Kept as the concrete class and not as the interface, because fetch needs list() and
  // CreateWebResourceResponse fills the headers through headers().
  ComRef<ResponseHeaders> headers_ = ComRef<ResponseHeaders>::adopt(new ResponseHeaders);
};

// ---- event arguments ----

class WebResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs>,
                                       public Deferrable {
 public:
  WebResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(ComRef<ICoreWebView2WebResourceRequest>::adopt(new Request(std::move(uri)))),
        context_(context) {}

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (!request) return E_POINTER;
    *request = ComRef(request_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    *response = ComRef(response_).detach();  // none until the host sets one
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    STANDIN_UI_THREAD_ONLY();
    // The last response set wins. It may be set while a deferral is open, because fetch reads it
    // only once the event is over.
    response_ = ComRef<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(deferral); }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
  }

  // The stand-in's own responses only (CreateWebResourceResponse makes them).
  Response* response() const { return static_cast<Response*>(response_.get()); }

 private:
  ComRef<ICoreWebView2WebResourceRequest> request_;
  // Null is how fetch recognises a request that was not answered, so nothing may be put here as a
  // default.
  ComRef<ICoreWebView2WebResourceResponse> response_;
  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs>,
                                     public Deferrable {
 public:
  NavigationStartingArgs(std::wstring uri, bool user_initiated, UINT64 id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return copy_flag(user_initiated_, value);
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return copy_flag(FALSE, value); }
  // Gives out a new, empty set of headers on each call. What a handler sets in it is not kept and
  // does not reach the document's request.
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = new RequestHeaders;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return copy_flag(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    STANDIN_UI_THREAD_ONLY();
    // Handlers share this one flag, so a later handler can take back an earlier one's cancel.
    // navigate reads it after the event is over, which lets a host decide under a deferral.
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

  bool cancelled() const { return cancel_ != FALSE; }

 private:
  const std::wstring uri_;
  const BOOL user_initiated_;
  const UINT64 id_;
  BOOL cancel_ = FALSE;
};

class NewWindowRequestedArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs>,
                                     public Deferrable {
 public:
  NewWindowRequestedArgs(std::wstring uri, bool user_initiated)
      : uri_(std::move(uri)), user_initiated_(user_initiated) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    STANDIN_UI_THREAD_ONLY();
    if (new_window_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // set once
    new_window_ = ComRef<ICoreWebView2>::share(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (!window) return E_POINTER;
    *window = ComRef(new_window_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    STANDIN_UI_THREAD_ONLY();
    // Only one of two ways to stop the popup; giving a window through put_NewWindow does it too.
    // Both are read by popup_opens once the event is over.
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return copy_flag(handled_, handled); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    return copy_flag(user_initiated_, value);
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(deferral); }
  STANDIN_NOT_USED(get_WindowFeatures, ICoreWebView2WindowFeatures**);

  // A popup window opens unless the host handled the request or gave a view of its own.
  bool popup_opens() const { return !handled_ && !new_window_; }

 private:
  const std::wstring uri_;
  const BOOL user_initiated_;
  BOOL handled_ = FALSE;
  ComRef<ICoreWebView2> new_window_;
};

// Derives from Deferrable only because raise_event attaches a completion to whatever arguments it
// is given. No deferral is offered here, so the event ends when its handlers return.
class WebMessageReceivedArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs>,
                                     public Deferrable {
 public:
  // `as_json`: the message as JSON text; `text`: set when the page posted a string.
  WebMessageReceivedArgs(std::wstring source, std::wstring as_json, std::optional<std::wstring> text)
      : source_(std::move(source)), as_json_(std::move(as_json)), text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return co_task_copy(source_, value); }
  // The JSON form is there for each message, strings included. A page string hi reads as "hi" with
  // its quotation marks here, and as plain hi from TryGetWebMessageAsString.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    return co_task_copy(as_json_, value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!text_) return E_INVALIDARG;  // the page posted something other than a string
    return co_task_copy(*text_, value);
  }

 private:
  const std::wstring source_;
  const std::wstring as_json_;
  const std::optional<std::wstring> text_;
};

class ScriptDialogOpeningArgs final : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgs>,
                                      public Deferrable {
 public:
  ScriptDialogOpeningArgs(std::wstring uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message)
      : uri_(std::move(uri)), kind_(kind), message_(std::move(message)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override { return co_task_copy(message_, message); }
  HRESULT STDMETHODCALLTYPE Accept() override {
    STANDIN_UI_THREAD_ONLY();
    // There is no call to refuse a dialog: a host that returns without Accept leaves this false,
    // and the page's dialog counts as dismissed.
    accepted_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override { return co_task_copy(L"", text); }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override { return co_task_copy(result_text_, text); }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
    // Kept for get_ResultText only. open_script_dialog passes on whether the dialog was accepted,
    // not this text.
    result_text_ = text ? text : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(deferral); }

  bool accepted() const { return accepted_; }

 private:
  const std::wstring uri_;
  const COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  const std::wstring message_;
  std::wstring result_text_;
  bool accepted_ = false;
};

// ---- settings ----

class Settings final : public ComObject<ICoreWebView2Settings3> {
 public:
  // Every switch is on until the host turns it off.
  STANDIN_FLAG(IsScriptEnabled, script_);
  STANDIN_FLAG(IsWebMessageEnabled, web_messages_);
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled, default_dialogs_);
  STANDIN_FLAG(IsStatusBarEnabled, status_bar_);
  STANDIN_FLAG(AreDevToolsEnabled, dev_tools_);
  STANDIN_FLAG(AreDefaultContextMenusEnabled, context_menus_);
  STANDIN_FLAG(AreHostObjectsAllowed, host_objects_);
  STANDIN_FLAG(IsZoomControlEnabled, zoom_);
  STANDIN_FLAG(IsBuiltInErrorPageEnabled, error_page_);
  STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled, browser_keys_);
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override { return co_task_copy(user_agent_, value); }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    STANDIN_UI_THREAD_ONLY();
    if (!value) return E_INVALIDARG;
    user_agent_ = value;
    return S_OK;
  }

  // These two switches alone change what the view does: the first gates messages in both
  // directions, the second decides whether the host hears of script dialogs. The others are stored
  // and shown by describe().
  bool web_messages() const { return web_messages_; }
  bool default_dialogs() const { return default_dialogs_; }
  json describe() const {
    // BOOL is an int, so without the conversion the JSON would hold 1 and 0 where a test expects
    // true and false.
    return {{"script", bool(script_)},
            {"webMessages", bool(web_messages_)},
            {"defaultScriptDialogs", bool(default_dialogs_)},
            {"statusBar", bool(status_bar_)},
            {"devTools", bool(dev_tools_)},
            {"defaultContextMenus", bool(context_menus_)},
            {"hostObjects", bool(host_objects_)},
            {"zoomControl", bool(zoom_)},
            {"builtInErrorPage", bool(error_page_)},
            {"browserAcceleratorKeys", bool(browser_keys_)}};
  }

 private:
  BOOL script_ = TRUE, web_messages_ = TRUE, default_dialogs_ = TRUE, status_bar_ = TRUE, dev_tools_ = TRUE,
       context_menus_ = TRUE, host_objects_ = TRUE, zoom_ = TRUE, error_page_ = TRUE, browser_keys_ = TRUE;
  std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) StandIn/1.0";
};

// ---- the environment's shared facts ----

struct SchemeRegistration {
  // Has to be lower case because scheme_of returns lower case and the two are compared exactly.
  std::wstring name;  // lower case
  // This and the two fields below are recorded for StandIn_State. Whether a request raises an
  // event depends on the name alone.
  bool secure = false;
  bool has_authority = false;
  std::vector<std::wstring> allowed_origins;
};

// Filled completely before it is shared, then held as const by the environment and its views, so
// they can use it without copies and it lives as long as the last of them.
struct EnvironmentFacts {
  std::wstring user_data_folder;
  std::vector<SchemeRegistration> schemes;
};

// Glob matching as AddWebResourceRequestedFilter documents it: `*` any run, `?` one character,
// a backslash makes either literal.
bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == L'*') {
    // Tries each length for the star, from nothing to all that is left. For a*c against abc, the a
    // matches, a skip of 0 leaves c against bc and fails, and a skip of 1 leaves c against c and
    // matches. Each further star multiplies the attempts, which only suits short patterns.
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (glob_matches(pattern.substr(1), text.substr(skip))) return true;
    return false;
  }
  // Has to come after the star case, because a star at the end of a pattern also matches when no
  // text is left.
  if (text.empty()) return false;
  if (pattern[0] == L'?') return glob_matches(pattern.substr(1), text.substr(1));
  // A backslash escapes only a star or a question mark. Before another character, or at the end of
  // the pattern, it falls through to the last line and stands for itself.
  if (pattern[0] == L'\\' && pattern.size() > 1 && (pattern[1] == L'*' || pattern[1] == L'?'))
    return text[0] == pattern[1] && glob_matches(pattern.substr(2), text.substr(1));
  return text[0] == pattern[0] && glob_matches(pattern.substr(1), text.substr(1));
}

// Cuts at the first #, so page#top becomes page. A URI without one comes back unchanged.
std::wstring without_fragment(std::wstring uri) {
  if (auto hash = uri.find(L'#'); hash != std::wstring::npos) uri.erase(hash);
  return uri;
}

// Returns the part before the first colon in lower case, so App+1:x gives app+1. Empty text means
// no scheme: no colon, a colon in front, or a character that cannot be part of a scheme, as the
// slash in dir/a:b.
std::wstring scheme_of(const std::wstring& uri) {
  const auto colon = uri.find(L':');
  if (colon == std::wstring::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i)
    if (!iswalnum(uri[i]) && uri[i] != L'+' && uri[i] != L'-' && uri[i] != L'.') return {};
  return lower(uri.substr(0, colon));
}

// What came back for one request.
struct FetchOutcome {
  // A default-constructed outcome means that nobody answered. The status stays 0 then, and
  // StandIn_Fetch passes that on.
  bool answered = false;  // a handler set a response
  int status = 0;
  std::wstring reason;
  HeaderList headers;
  std::string body;
};

// ---- the web view ----

class WebView final : public ComObject<ICoreWebView2> {
 public:
  explicit WebView(std::shared_ptr<const EnvironmentFacts> facts)
      : facts_(std::move(facts)), settings_(ComRef<Settings>::adopt(new Settings)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    // Comes before the argument check here and in the methods below, so a closed view answers
    // ERROR_INVALID_STATE even for a null pointer, and a call from another thread
    // RPC_E_WRONG_THREAD.
    STANDIN_LIVE_OBJECT();
    if (!settings) return E_POINTER;
    *settings = ComRef(settings_).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    STANDIN_LIVE_OBJECT();
    return co_task_copy(source_, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    STANDIN_LIVE_OBJECT();
    // A relative address such as page.html has no scheme and is refused inside the call, before a
    // navigation is queued.
    if (!uri || scheme_of(uri).empty()) return E_INVALIDARG;
    // Starts now; NavigationStarting comes later, from the message loop.
    post([self = ComRef<WebView>::share(this), target = std::wstring(uri)] {
      // The task holds its own reference, so the view still exists when it runs. If Close came
      // first, the handler lists are empty and the continuation in navigate stops at its closed
      // check. The host's own navigations count as not user-initiated.
      self->navigate(target, false, [](bool) {});
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    STANDIN_LIVE_OBJECT();
    return navigation_starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    STANDIN_LIVE_OBJECT();
    return navigation_starting_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    STANDIN_LIVE_OBJECT();
    return script_dialog_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override {
    STANDIN_LIVE_OBJECT();
    return script_dialog_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    STANDIN_LIVE_OBJECT();
    if (!script) return E_INVALIDARG;
    // Recorded during the call, so a test sees the script whether or not a handler was given and
    // before the result is delivered.
    scripts_.push_back(utf8(script));
    if (handler)  // the stand-in runs no script: every result is "null"
      post([self = ComRef<WebView>::share(this),
            done = ComRef<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler)] {
        // Looked at when the task runs, since Close may come between the call and the callback.
        // The handler is then dropped without being invoked.
        if (!self->closed_) done->Invoke(S_OK, L"null");
      });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    STANDIN_LIVE_OBJECT();
    if (!message) return E_INVALIDARG;
    const std::string text = utf8(message);
    // Checked before the web message switch, so malformed JSON is refused with E_INVALIDARG even
    // while messages are off, when a valid message would be dropped with S_OK.
    if (!json::accept(text)) return E_INVALIDARG;
    if (settings_->web_messages()) posted_.push_back(text);  // otherwise the page never gets it
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    STANDIN_LIVE_OBJECT();
    if (!message) return E_INVALIDARG;
    // Turns the string into JSON text with quotes and escapes, so each entry of posted_ is JSON,
    // whichever of the two methods it came through.
    if (settings_->web_messages()) posted_.push_back(json(utf8(message)).dump());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    STANDIN_LIVE_OBJECT();
    return web_message_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    STANDIN_LIVE_OBJECT();
    return web_message_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    STANDIN_LIVE_OBJECT();
    return new_window_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    STANDIN_LIVE_OBJECT();
    return new_window_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    STANDIN_LIVE_OBJECT();
    return resource_requested_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    STANDIN_LIVE_OBJECT();
    return resource_requested_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    STANDIN_LIVE_OBJECT();
    filters_.emplace_back(uri ? uri : L"", context);  // a null filter matches nothing
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    STANDIN_LIVE_OBJECT();
    const std::wstring pattern = uri ? uri : L"";
    // Looks for the same pattern text and the same context; it does not compare what patterns
    // match. Filters are kept as often as they were added, and one call takes out one of them, so
    // a filter added twice needs two removals.
    auto found = std::find(filters_.begin(), filters_.end(), std::make_pair(pattern, context));
    if (found == filters_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    filters_.erase(found);
    return S_OK;
  }

  STANDIN_NOT_USED(NavigateToString, LPCWSTR);
  STANDIN_NOT_USED_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler);
  STANDIN_NOT_USED_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler);
  STANDIN_NOT_USED_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler);
  STANDIN_NOT_USED_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
  STANDIN_NOT_USED_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler);
  STANDIN_NOT_USED_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
  STANDIN_NOT_USED_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler);
  STANDIN_NOT_USED_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler);
  STANDIN_NOT_USED(AddScriptToExecuteOnDocumentCreated, LPCWSTR,
                   ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*);
  STANDIN_NOT_USED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR);
  STANDIN_NOT_USED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                   ICoreWebView2CapturePreviewCompletedHandler*);
  STANDIN_NOT_USED(Reload);
  STANDIN_NOT_USED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                   ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*);
  STANDIN_NOT_USED(get_BrowserProcessId, UINT32*);
  STANDIN_NOT_USED(get_CanGoBack, BOOL*);
  STANDIN_NOT_USED(get_CanGoForward, BOOL*);
  STANDIN_NOT_USED(GoBack);
  STANDIN_NOT_USED(GoForward);
  STANDIN_NOT_USED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**);
  STANDIN_NOT_USED(Stop);
  STANDIN_NOT_USED_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler);
  STANDIN_NOT_USED(get_DocumentTitle, LPWSTR*);
  STANDIN_NOT_USED(AddHostObjectToScript, LPCWSTR, VARIANT*);
  STANDIN_NOT_USED(RemoveHostObjectFromScript, LPCWSTR);
  STANDIN_NOT_USED(OpenDevToolsWindow);
  STANDIN_NOT_USED_EVENT(ContainsFullScreenElementChanged,
                         ICoreWebView2ContainsFullScreenElementChangedEventHandler);
  STANDIN_NOT_USED(get_ContainsFullScreenElement, BOOL*);
  STANDIN_NOT_USED_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler);

  // ---- the runtime's side (UI thread) ----

  // Close: handlers are released and nothing reaches them any more.
  void close() {
    // Set before the lists are emptied, because releasing a handler can run host code that calls
    // this view again, and such a call must already find it closed.
    closed_ = true;
    navigation_starting_.clear();
    script_dialog_.clear();
    web_message_.clear();
    new_window_.clear();
    resource_requested_.clear();
  }
  bool closed() const { return closed_; }

  // A navigation of the top-level document: NavigationStarting, then (unless cancelled) the
  // document's request. `started` learns whether it went ahead, once the document is in.
  void navigate(const std::wstring& uri, bool user_initiated, std::function<void(bool)> started) {
    // The number is raised before it is used, so the first navigation has id 1, and a cancelled
    // one uses up an id as well. The arguments are captured below so that they are still there
    // when a deferral ends the event later.
    auto args = ComRef<NavigationStartingArgs>::adopt(
        new NavigationStartingArgs(uri, user_initiated, ++navigations_));
    raise_event(navigation_starting_, this, args,
                [self = ComRef<WebView>::share(this), args, uri, started = std::move(started)] {
                  // The host may have closed the view during the event or while it held a
                  // deferral. Nothing is requested or recorded then, and `started` is not called.
                  if (self->closed_) return;
                  if (args->cancelled()) {
                    self->history_.push_back({{"uri", utf8(uri)}, {"outcome", "cancelled"}});
                    started(false);
                    return;
                  }
                  // An address that may not raise WebResourceRequested comes back unanswered, so
                  // about:blank, or a page that matches no filter, ends in the history as failed
                  // and leaves source_ as it was.
                  self->fetch(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                              [self, uri, started](const FetchOutcome& outcome) {
                                // Without an answer the navigation fails; with one the document
                                // (its own or an error page the host gave) is shown.
                                if (outcome.answered) self->source_ = uri;
                                self->history_.push_back({{"uri", utf8(uri)},
                                                          {"outcome", outcome.answered ? "loaded" : "failed"},
                                                          {"status", outcome.status}});
                                // True means that the navigation was not cancelled, not that a
                                // document arrived: one recorded as failed also reports true.
                                // Whoever needs the difference has to read the outcome in the
                                // history.
                                started(true);
                              });
                });
  }

  // A request of the page; `done` gets what came back (unanswered when no handler may see it).
  void fetch(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
             std::function<void(const FetchOutcome&)> done) {
    // Filters and handlers see the address without its fragment. navigate keeps the full one for
    // source_ and the history.
    const std::wstring request_uri = without_fragment(uri);
    if (!raises_resource_requested(request_uri, context)) {
      // Called before fetch returns, so callers must have everything `done` uses ready beforehand
      // and must not count on a later call.
      done(FetchOutcome{});
      return;
    }
    auto args = ComRef<WebResourceRequestedArgs>::adopt(new WebResourceRequestedArgs(request_uri, context));
    // The response is read only in this continuation, after the last deferral, because a host may
    // answer long after its handler has returned. Status, headers and body are copied into the
    // outcome, so `done` need not keep the response.
    raise_event(resource_requested_, this, args, [args, done = std::move(done)] {
      FetchOutcome outcome;
      if (Response* response = args->response()) {
        outcome.answered = true;
        outcome.status = response->status();
        // Starts as null because the text is freed below whether or not the call succeeds, and
        // CoTaskMemFree accepts null.
        LPWSTR reason = nullptr;
        if (SUCCEEDED(response->get_ReasonPhrase(&reason))) outcome.reason = reason;
        CoTaskMemFree(reason);
        outcome.headers = response->headers().list();
        outcome.body = response->read_body();
      }
      done(outcome);
    });
  }

  // The page's window.chrome.webview.postMessage.
  void receive_message(std::wstring source, std::wstring as_json, std::optional<std::wstring> text) {
    // Decided on delivery and not on posting: if the host switches messages off while one is
    // waiting in the queue, that message is dropped.
    if (!settings_->web_messages()) return;  // the page has no chrome.webview then
    auto args = ComRef<WebMessageReceivedArgs>::adopt(
        new WebMessageReceivedArgs(std::move(source), std::move(as_json), std::move(text)));
    raise_event(web_message_, this, args, [] {});
  }

  // window.open or a link with a target; `done` learns whether a popup window opens.
  void request_new_window(const std::wstring& uri, bool user_initiated, std::function<void(bool)> done) {
    auto args = ComRef<NewWindowRequestedArgs>::adopt(new NewWindowRequestedArgs(uri, user_initiated));
    raise_event(new_window_, this, args, [args, done = std::move(done)] { done(args->popup_opens()); });
  }

  // alert, confirm, prompt or beforeunload; `done` learns whether the host accepted it. With the
  // default dialogs on, the runtime shows its own box and the host hears nothing.
  bool open_script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                          std::function<void(bool)> done) {
    // False means that `done` will not be called, so the caller must not wait for it. After true
    // it is called once the event is over, which can be before this method returns: with no
    // handler added it gets false at once.
    if (settings_->default_dialogs()) return false;
    auto args = ComRef<ScriptDialogOpeningArgs>::adopt(new ScriptDialogOpeningArgs(source_, kind, message));
    raise_event(script_dialog_, this, args, [args, done = std::move(done)] { done(args->accepted()); });
    return true;
  }

  const std::wstring& source() const { return source_; }
  // Empties the list as it hands it over, so each script is reported once and the next call starts
  // from there.
  std::vector<std::string> take_scripts() { return std::exchange(scripts_, {}); }
  std::vector<std::string> take_posted() { return std::exchange(posted_, {}); }
  json describe() const {
    // Made an array explicitly, because a default json value is null and a view without filters
    // should show an empty list. The context of each filter is written as its number.
    json filters = json::array();
    for (const auto& [pattern, context] : filters_)
      filters.push_back({{"uri", utf8(pattern)}, {"context", context}});
    return {{"source", utf8(source_)},
            {"settings", settings_->describe()},
            {"filters", filters},
            {"navigations", history_}};
  }

 private:
  bool raises_resource_requested(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    // Two conditions have to hold: a scheme that takes part, and a matching filter. A lone star
    // with the ALL context therefore matches each https request but still raises nothing for
    // about:blank, unless about was registered as a custom scheme.
    const std::wstring scheme = scheme_of(uri);
    const bool known =
        scheme == L"http" || scheme == L"https" || scheme == L"file" ||
        std::any_of(facts_->schemes.begin(), facts_->schemes.end(),
                    [&](const SchemeRegistration& registered) { return registered.name == scheme; });
    if (!known) return false;
    // One matching filter is enough, and the event is raised once however many match.
    return std::any_of(filters_.begin(), filters_.end(), [&](const auto& filter) {
      return (filter.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.second == context) &&
             glob_matches(filter.first, uri);
    });
  }

  const std::shared_ptr<const EnvironmentFacts> facts_;
  ComRef<Settings> settings_;
  bool closed_ = false;
  // What the view reports until a document has been answered. It is also the default sender of
  // page messages and the address given with a script dialog.
  std::wstring source_ = L"about:blank";
  UINT64 navigations_ = 0;
  json history_ = json::array();
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  std::vector<std::string> scripts_;
  std::vector<std::string> posted_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
};

// ---- the controller ----

class Controller final : public ComObject<ICoreWebView2Controller2> {
 public:
  Controller(HWND parent, ComRef<WebView> webview) : parent_(parent), webview_(std::move(webview)) {
    // The end of the list is the newest view, the one the StandIn_ exports act on. When it closes,
    // the view created before it takes over.
    runtime().live.push_back(this);
  }
  ~Controller() override { close(); }  // the last reference closes the view, as Close would

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    STANDIN_LIVE_OBJECT();
    return copy_flag(visible_, visible);
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    STANDIN_LIVE_OBJECT();
    visible_ = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    STANDIN_LIVE_OBJECT();
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    STANDIN_LIVE_OBJECT();
    bounds_ = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    STANDIN_LIVE_OBJECT();
    // Focus is not moved; the calls are only counted, so that a test can read them as focusMoves.
    ++focus_moves_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    STANDIN_LIVE_OBJECT();
    if (!parent) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    STANDIN_LIVE_OBJECT();
    parent_ = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    STANDIN_LIVE_OBJECT();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Also refuses a second Close, which answers ERROR_INVALID_STATE instead of S_OK.
    STANDIN_LIVE_OBJECT();
    close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    STANDIN_LIVE_OBJECT();
    if (!webview) return E_POINTER;
    *webview = ComRef<ICoreWebView2>::share(webview_.get()).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    STANDIN_LIVE_OBJECT();
    if (!colour) return E_POINTER;
    *colour = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    STANDIN_LIVE_OBJECT();
    if (colour.A != 0 && colour.A != 255) return E_INVALIDARG;  // opaque or transparent only
    background_ = colour;
    return S_OK;
  }

  STANDIN_NOT_USED(get_ZoomFactor, double*);
  STANDIN_NOT_USED(put_ZoomFactor, double);
  STANDIN_NOT_USED_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler);
  STANDIN_NOT_USED(SetBoundsAndZoomFactor, RECT, double);
  STANDIN_NOT_USED_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler);
  STANDIN_NOT_USED_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler);
  STANDIN_NOT_USED_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler);
  STANDIN_NOT_USED_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler);

  WebView& webview() { return *webview_.get(); }
  json describe() const {
    json view = webview_->describe();
    // Written as an array in the order left, top, right, bottom, so a view of 800 by 600 at the
    // origin shows 0, 0, 800, 600.
    view["bounds"] = {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom};
    view["visible"] = bool(visible_);
    view["background"] = {
        {"a", background_.A}, {"r", background_.R}, {"g", background_.G}, {"b", background_.B}};
    view["focusMoves"] = focus_moves_;
    return view;
  }

 private:
  void close() {
    // Reached from Close and again from the destructor; whichever comes second finds the work
    // done.
    if (closed_) return;
    // Set before the view is closed, since that releases the host's handlers, and code run by such
    // a release may call this controller.
    closed_ = true;
    // The host may hold its own reference to the view, so the object can outlive the controller.
    // Closing it here makes its later calls fail with ERROR_INVALID_STATE.
    webview_->close();
    // Must happen before this object is gone, because the list holds plain pointers. The order of
    // the other views is kept.
    std::erase(runtime().live, this);
  }

  HWND parent_;
  ComRef<WebView> webview_;
  bool closed_ = false;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};  // white, like a browser
  int focus_moves_ = 0;
};

// ---- the environment ----

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  explicit Environment(std::shared_ptr<const EnvironmentFacts> facts) : facts_(std::move(facts)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    STANDIN_UI_THREAD_ONLY();
    if (!handler) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    // Captures the facts and not the environment, so the host may release the environment before
    // the controller is made. A parent that is no window is refused in the call; one destroyed
    // later is reported through the handler.
    post([facts = facts_, parent,
          created = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler)] {
      if (!IsWindow(parent)) {  // the window went while the view was being made
        created->Invoke(E_ABORT, nullptr);
        return;
      }
      // This reference ends with the task. A handler that wants the controller has to take one of
      // its own during Invoke; otherwise the destructor closes the new view right after the call.
      auto controller =
          ComRef<Controller>::adopt(new Controller(parent, ComRef<WebView>::adopt(new WebView(facts))));
      created->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    STANDIN_UI_THREAD_ONLY();
    if (!response) return E_POINTER;
    auto made =
        ComRef<Response>::adopt(new Response(ComRef<IStream>::share(content), status, reason ? reason : L""));
    // Raw header lines, "Name: value", one a line.
    std::wstring_view rest = headers ? headers : L"";
    // For "A: 1\r\nB:2", the first pass cuts off "A: 1\r", drops the carriage return and adds A
    // with 1. The second finds no line feed, takes all that is left and adds B with 2.
    while (!rest.empty()) {
      const auto end = rest.find(L'\n');
      std::wstring_view line = rest.substr(0, end);
      // The last line needs its own case: npos + 1 wraps around to 0, so the substr would return
      // the same text again and the loop would not end.
      rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
      const auto colon = line.find(L':');
      // Blank lines and lines without a colon are passed over without an error, so a line feed at
      // the end of the headers does no harm.
      if (colon == std::wstring_view::npos) continue;
      // Splits at the first colon, so a value may contain colons itself: "X: a:b" gives X with
      // a:b. Leading spaces are taken off, trailing ones stay.
      std::wstring_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
      // The pieces are views into the middle of the text and have no terminating zero, which
      // AppendHeader needs, so each is copied into a string first.
      made->headers().AppendHeader(std::wstring(line.substr(0, colon)).c_str(), std::wstring(value).c_str());
    }
    *response = made.detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return co_task_copy(L"131.0.2903.40 stand-in", version);
  }
  STANDIN_NOT_USED_EVENT(NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler);

 private:
  std::shared_ptr<const EnvironmentFacts> facts_;
};

// The options' custom schemes, as the runtime reads them.
std::vector<SchemeRegistration> read_schemes(ICoreWebView2EnvironmentOptions* options) {
  std::vector<SchemeRegistration> schemes;
  if (!options) return schemes;
  auto with_schemes =
      ComRef<ICoreWebView2EnvironmentOptions>::share(options).query<ICoreWebView2EnvironmentOptions4>();
  // Options that do not offer this interface are not an error; they register no custom schemes.
  if (!with_schemes) return schemes;
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  if (FAILED(with_schemes->GetCustomSchemeRegistrations(&count, &list))) return schemes;
  for (UINT32 i = 0; i < count; ++i) {
    // Takes over the reference that came with the array, so each registration is released at the
    // end of its pass. Leaving the loop early would leak the remaining ones.
    auto registration = ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(list[i]);
    SchemeRegistration scheme;
    LPWSTR name = nullptr;
    if (SUCCEEDED(registration->get_SchemeName(&name)) && name) scheme.name = lower(name);
    CoTaskMemFree(name);
    // Shared by the two queries below. It is read only after a call that succeeded, so a failing
    // query leaves its field at false and does not pick up the other's value.
    BOOL flag = FALSE;
    if (SUCCEEDED(registration->get_TreatAsSecure(&flag))) scheme.secure = flag;
    if (SUCCEEDED(registration->get_HasAuthorityComponent(&flag))) scheme.has_authority = flag;
    UINT32 origin_count = 0;
    LPWSTR* origins = nullptr;
    // The strings and the array that holds them are separate allocations which the caller must
    // free: each string once it is copied, then the array.
    if (SUCCEEDED(registration->GetAllowedOrigins(&origin_count, &origins))) {
      for (UINT32 j = 0; j < origin_count; ++j) {
        scheme.allowed_origins.emplace_back(origins[j]);
        CoTaskMemFree(origins[j]);
      }
      CoTaskMemFree(origins);
    }
    schemes.push_back(std::move(scheme));
  }
  // Frees only the array; its elements were released one by one in the loop.
  CoTaskMemFree(list);
  return schemes;
}

// Takes the getter as a member pointer, so another text option can be read the same way. Null
// options, a failing getter and a null value all give empty text.
std::wstring option_text(ICoreWebView2EnvironmentOptions* options,
                         HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  if (!options) return {};
  LPWSTR value = nullptr;
  std::wstring text;
  if (SUCCEEDED((options->*getter)(&value)) && value) text = value;
  CoTaskMemFree(value);
  return text;
}

// The newest view not closed, or none.
Controller* newest_view() {
  auto& live = runtime().live;
  return live.empty() ? nullptr : live.back();
}

}  // namespace standin

using namespace standin;

// ---- the loader's export ----

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  // The failures up to the thread check are returned from the call, and the handler is not invoked
  // for them. Trouble with the user data folder reaches the host later, through the handler.
  if (!created) return E_POINTER;
  // WebView2 needs a single-threaded apartment.
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  const HRESULT com = CoGetApartmentType(&apartment, &qualifier);
  // A thread that has not initialised COM gets this error, and one in the multithreaded apartment
  // gets RPC_E_CHANGED_MODE. Both are settled before anything is created or bound.
  if (com == CO_E_NOTINITIALIZED) return CO_E_NOTINITIALIZED;
  if (SUCCEEDED(com) && apartment == APTTYPE_MTA) return RPC_E_CHANGED_MODE;
  // Comes before the binding, so an attempt while no runtime is installed does not make its thread
  // the UI thread.
  if (!runtime().installed) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!bind_ui_thread()) return RPC_E_WRONG_THREAD;  // one UI thread in the stand-in

  auto facts = std::make_shared<EnvironmentFacts>();
  facts->schemes = read_schemes(options);
  // Null and empty text both mean the default: for host.exe, a folder called host.exe.WebView2 in
  // the same directory.
  if (user_data_folder && *user_data_folder) {
    facts->user_data_folder = user_data_folder;
  } else {  // beside the executable, named after it
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    facts->user_data_folder = std::wstring(self) + L".WebView2";
  }

  json schemes = json::array();
  for (const auto& scheme : facts->schemes) {
    json origins = json::array();
    for (const auto& origin : scheme.allowed_origins) origins.push_back(utf8(origin));
    schemes.push_back({{"name", utf8(scheme.name)},
                       {"treatAsSecure", scheme.secure},
                       {"hasAuthorityComponent", scheme.has_authority},
                       {"allowedOrigins", origins}});
  }
  runtime().environment = {
      {"browserExecutableFolder", browser_folder ? utf8(browser_folder) : ""},
      {"userDataFolder", utf8(facts->user_data_folder)},
      {"targetCompatibleBrowserVersion",
       utf8(option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion))},
      {"customSchemes", schemes}};

  // Posted, so the host's handler runs from the message loop after this function has returned
  // S_OK. The task holds the facts and the handler until then.
  post([facts, done = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(created)] {
    // The browser process creates the user data folder.
    std::error_code error;
    // The filesystem calls below use the forms with an error code, so a bad path becomes an
    // HRESULT for the handler and not an exception passing through the window procedure.
    const std::filesystem::path folder(facts->user_data_folder);
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
      done->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), nullptr);
      return;
    }
    // create_directories also returns false when the folder was already there, so only false
    // together with an error is a failure.
    if (!std::filesystem::create_directories(folder, error) && error) {
      done->Invoke(E_ACCESSDENIED, nullptr);
      return;
    }
    // As with the controller, the handler has to take its own reference during Invoke to keep the
    // environment.
    auto environment = ComRef<Environment>::adopt(new Environment(facts));
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// ---- what tests drive and observe ----

// Whether the next environments find a runtime (they fail with ERROR_FILE_NOT_FOUND otherwise).
extern "C" __declspec(dllexport) void StandIn_SetRuntimeInstalled(BOOL installed) {
  runtime().installed = installed != FALSE;
}

// JSON: {"environment": how the newest one was created, "liveViews": n, "view": the newest live
// view (source, settings, filters, navigations, bounds, visible, background, focusMoves) or null}.
extern "C" __declspec(dllexport) char* StandIn_State() {
  Controller* view = newest_view();
  return co_task_json({{"environment", runtime().environment},
                       {"liveViews", runtime().live.size()},
                       {"view", view ? view->describe() : json()}});
}

// The user follows a link to `uri` in the newest view: NavigationStarting, then the document.
// TRUE when the navigation went ahead.
extern "C" __declspec(dllexport) BOOL StandIn_Navigate(const wchar_t* uri) {
  Controller* view = newest_view();
  // The thread check is needed here and in the exports below because pump_until pumps the calling
  // thread's queue, while the tasks it waits for sit in the UI thread's.
  if (!view || !uri || !on_ui_thread()) return FALSE;
  // Empty means no answer yet, which a plain bool could not tell from a cancelled navigation. The
  // callback may fill it before navigate returns.
  std::optional<bool> started;
  view->webview().navigate(uri, true, [&](bool went_ahead) { started = went_ahead; });
  // The value is read only after pump_until has returned true, so the optional is not empty at
  // that point.
  return pump_until([&] { return started.has_value(); }) && *started;
}

// The page fetches `uri`. The status the host answered (0: no handler answered; -1: no view or
// no answer in time); the headers as a JSON object and the body, for CoTaskMemFree.
extern "C" __declspec(dllexport) int StandIn_Fetch(const wchar_t* uri, char** headers, char** body,
                                                   size_t* body_size) {
  Controller* view = newest_view();
  if (!view || !uri || !on_ui_thread()) return -1;
  std::optional<FetchOutcome> outcome;
  view->webview().fetch(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
                        [&](const FetchOutcome& result) { outcome = result; });
  if (!pump_until([&] { return outcome.has_value(); })) return -1;
  json header_object = json::object();
  // A JSON object holds one value per name, so of two headers spelled alike the later one remains.
  // Names that differ only in case stay apart.
  for (const auto& [name, value] : outcome->headers) header_object[utf8(name)] = utf8(value);
  if (headers) *headers = co_task_json(header_object);
  // headers, body and body_size may each be null when the test does not need them. The body gets
  // an extra zero byte that body_size leaves out: a 3-byte body takes 4 bytes and reports 3. A
  // body with zero bytes inside has to be read by its size.
  if (body) {
    *body = static_cast<char*>(CoTaskMemAlloc(outcome->body.size() + 1));
    if (*body) std::memcpy(*body, outcome->body.c_str(), outcome->body.size() + 1);
  }
  if (body_size) *body_size = outcome->body.size();
  return outcome->status;
}

// The page posts a message: the JSON text of an object (`as_string` FALSE) or a string. `source`
// is the posting document's URI (null: the view's current document). Delivered later, from the
// message loop; E_INVALIDARG for text that is not JSON.
extern "C" __declspec(dllexport) HRESULT
    StandIn_PostFromPage(const wchar_t* source, const wchar_t* message, BOOL as_string) {
  Controller* view = newest_view();
  if (!view || !message || !on_ui_thread()) return E_UNEXPECTED;
  std::wstring as_json;
  std::optional<std::wstring> text;
  if (as_string) {
    text = message;
    as_json = wide(json(utf8(message)).dump());
  } else {
    // The last argument turns exceptions off, so bad text gives a discarded value. Whatever JSON
    // value parses is accepted, a bare number as well as an object.
    const json parsed = json::parse(utf8(message), nullptr, false);
    if (parsed.is_discarded()) return E_INVALIDARG;
    // Written anew from the parsed value, so the host sees compact text with the keys in sorted
    // order, not the spacing or order the test passed in.
    as_json = wide(parsed.dump());
  }
  // The sender's address is settled now. If the view navigates before the task runs, the message
  // still names the document that was current when it was posted.
  post([webview = ComRef<WebView>::share(&view->webview()),
        from = source ? std::wstring(source) : view->webview().source(), as_json, text] {
    // The view may have been closed since the message was posted; it is then dropped.
    if (!webview->closed()) webview->receive_message(from, as_json, text);
  });
  return S_OK;
}

// A link with a target, or window.open, asks for a new window. 1: the host handled it (no window
// opens); 0: a popup window would open; -1: no view or no answer in time.
extern "C" __declspec(dllexport) int StandIn_RequestNewWindow(const wchar_t* uri, BOOL user_initiated) {
  Controller* view = newest_view();
  if (!view || !uri || !on_ui_thread()) return -1;
  std::optional<bool> popup;
  view->webview().request_new_window(uri, user_initiated != FALSE, [&](bool opens) { popup = opens; });
  if (!pump_until([&] { return popup.has_value(); })) return -1;
  // The two answers swap sense: `popup` is true when a window would open, while the export returns
  // 1 when the host prevented it.
  return *popup ? 0 : 1;
}

// The page calls alert/confirm/prompt (COREWEBVIEW2_SCRIPT_DIALOG_KIND). 1: accepted; 0: not;
// 2: the runtime showed its own box (default dialogs on); -1: no view or no answer in time.
extern "C" __declspec(dllexport) int StandIn_ScriptDialog(int kind, const wchar_t* message) {
  Controller* view = newest_view();
  if (!view || !on_ui_thread()) return -1;
  std::optional<bool> accepted;
  // When the view shows its own box, the callback is not called, so this returns 2 at once without
  // pumping messages.
  if (!view->webview().open_script_dialog(static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(kind),
                                          message ? message : L"", [&](bool yes) { accepted = yes; }))
    return 2;
  if (!pump_until([&] { return accepted.has_value(); })) return -1;
  return *accepted ? 1 : 0;
}

// JSON arrays of what the host ran (ExecuteScript) / posted (PostWebMessageAs*) in the newest
// view since the last call.
extern "C" __declspec(dllexport) char* StandIn_TakeScripts() {
  Controller* view = newest_view();
  return co_task_json(view ? json(view->webview().take_scripts()) : json::array());
}

// Each element of the array is itself JSON text in a string, so a test has to parse it again: the
// number 1 posted as JSON arrives as "1", and a posted string still has its inner quotation marks.
extern "C" __declspec(dllexport) char* StandIn_TakePostedMessages() {
  Controller* view = newest_view();
  return co_task_json(view ? json(view->webview().take_posted()) : json::array());
}
