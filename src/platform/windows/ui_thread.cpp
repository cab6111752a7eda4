// The UI thread's message loop, its work queue, and windows that hand messages to a handler.

#include "windows/ui_thread.h"

#include <stdexcept>

#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

void register_class(const std::wstring& name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name.c_str();
  // Several windows share a class name (and all use the same procedure): registered once.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the window class " + win32::to_utf8(name) + ": " +
                             win32::windows_error_text(GetLastError()));
}

}  // namespace

HandlerWindow::HandlerWindow(Kind kind, const std::wstring& class_name, MessageHandler handler)
    : handler_(std::move(handler)) {
  register_class(class_name, procedure);
  const bool message_only = kind == Kind::MessageOnly;
  // The hidden top-level window is a tool window so that it never gets a taskbar button.
  window_ = CreateWindowExW(message_only ? 0 : WS_EX_TOOLWINDOW, class_name.c_str(), L"",
                            message_only ? 0 : WS_POPUP, 0, 0, 0, 0, message_only ? HWND_MESSAGE : nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  if (!window_)
    throw std::runtime_error("cannot create a window of class " + win32::to_utf8(class_name) + ": " +
                             win32::windows_error_text(GetLastError()));
}

HandlerWindow::~HandlerWindow() {
  // Messages that arrive while the window goes away no longer reach this object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK HandlerWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<HandlerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<HandlerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->handler_) {
    if (auto result = self->handler_(message, wparam, lparam)) return *result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

UiThread::UiThread()
    : thread_id_(GetCurrentThreadId()),
      run_queued_message_(RegisterWindowMessageW(L"Wordloom.RunQueuedWork")) {
  window_ = std::make_unique<HandlerWindow>(HandlerWindow::Kind::MessageOnly, L"Wordloom.UiThread",
                                            [this](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                              if (message != run_queued_message_) return std::nullopt;
                                              run_queued();
                                              return 0;
                                            });
}

UiThread::~UiThread() {
  drop_queued();
}

int UiThread::run() {
  MSG message{};
  int code = 0;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;  // only with invalid arguments; nothing left to do then
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  drop_queued();
  return code;
}

void UiThread::quit(int code) {
  if (is_current()) {
    PostQuitMessage(code);
    return;
  }
  // Through the queue, so that work posted before quit() still runs.
  post([code] { PostQuitMessage(code); });
}

bool UiThread::post(std::function<void()> work) {
  return enqueue({std::move(work), {}});
}

bool UiThread::enqueue(Task task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(task));
    // One wake-up message drains the whole queue: no more are posted until it has run.
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake && !PostMessageW(window_->handle(), run_queued_message_, 0, 0)) {
    // Only a full message queue refuses the message: the next post tries again.
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
  }
  return true;
}

void UiThread::run_queued() {
  while (true) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        wake_pending_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task.run();
  }
}

void UiThread::drop_queued() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  for (Task& task : dropped)
    if (task.drop) task.drop();
}

}  // namespace wordloom::windows
