#pragma once
// One running copy per user session. The first copy holds a named mutex ("Local\" + app id) and
// listens on a message-only window whose class is derived from the app id; a later copy finds
// that window, asks it to show the settings window, and exits.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "windows/ui_thread.h"

namespace wordloom::windows {

class SingleInstance {
 public:
  // Claims the running copy's place for `app_id`. Any thread.
  explicit SingleInstance(std::string_view app_id);
  ~SingleInstance();  // on the thread that called listen(), if it was called
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other copy with this app id runs in the user's session.
  bool is_primary() const { return primary_; }

  // The running copy, on the UI thread: each later launch calls `on_second_launch` there.
  // Throws std::runtime_error when the listening window cannot be created.
  void listen(std::function<void()> on_second_launch);

  // A later copy: asks the running copy to show itself. The running copy may still be starting,
  // so its window is looked for until `limit` has passed. False when it did not answer in time.
  bool signal_running_copy(std::chrono::milliseconds limit) const;

 private:
  std::wstring app_id_;
  UINT show_message_;
  HANDLE mutex_ = nullptr;
  bool primary_ = false;
  std::unique_ptr<HandlerWindow> listener_;
};

}  // namespace wordloom::windows
