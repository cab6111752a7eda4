// The single running copy: the named mutex, the listening window, and a later copy's request.

#include "windows/single_instance.h"

#include <algorithm>
#include <thread>

#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

// What the running copy answers, so that a later copy knows its request arrived.
constexpr LRESULT kAcknowledged = 0x574C;
// How often a later copy looks for the window of a copy that is still starting.
constexpr std::chrono::milliseconds kLookAgainAfter{50};

std::wstring listener_class(const std::wstring& app_id) {
  return app_id + L".SecondLaunch";
}

}  // namespace

SingleInstance::SingleInstance(std::string_view app_id) : app_id_(win32::to_wide(app_id)) {
  std::replace(app_id_.begin(), app_id_.end(), L'\\', L'_');  // a backslash would name a namespace
  show_message_ = RegisterWindowMessageW((app_id_ + L".ShowSettings").c_str());
  // "Local\": one running copy per logon session, as each user has a tray of their own.
  mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + app_id_).c_str());
  const DWORD error = GetLastError();
  if (mutex_) {
    primary_ = error != ERROR_ALREADY_EXISTS;
  } else {
    // Denied: the mutex exists (made by a copy with other rights). Any other failure leaves no
    // way to tell, and running twice is better than not running at all.
    primary_ = error != ERROR_ACCESS_DENIED;
  }
}

SingleInstance::~SingleInstance() {
  listener_.reset();
  if (mutex_) CloseHandle(mutex_);
}

void SingleInstance::listen(std::function<void()> on_second_launch) {
  listener_ = std::make_unique<HandlerWindow>(
      HandlerWindow::Kind::MessageOnly, listener_class(app_id_),
      [this, handler = std::move(on_second_launch)](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != show_message_) return std::nullopt;
        // The later copy is free to exit now; showing the window may take a while.
        ReplyMessage(kAcknowledged);
        if (handler) handler();
        return kAcknowledged;
      });
  // A copy running elevated would otherwise not hear a later copy started normally.
  ChangeWindowMessageFilterEx(listener_->handle(), show_message_, MSGFLT_ALLOW, nullptr);
}

bool SingleInstance::signal_running_copy(std::chrono::milliseconds limit) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  const std::wstring class_name = listener_class(app_id_);
  while (true) {
    if (HWND listener = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr)) {
      // The running copy may bring its settings window to the front: the user just asked for it.
      DWORD process = 0;
      GetWindowThreadProcessId(listener, &process);
      AllowSetForegroundWindow(process);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(listener, show_message_, 0, 0, SMTO_ABORTIFHUNG,
                              static_cast<UINT>(std::max<long long>(left.count(), 1)), &answer))
        return answer == static_cast<DWORD_PTR>(kAcknowledged);
    }
    if (Clock::now() + kLookAgainAfter > deadline) return false;
    std::this_thread::sleep_for(kLookAgainAfter);
  }
}

}  // namespace wordloom::windows
