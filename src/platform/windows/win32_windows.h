#pragma once
// The window shell on Win32: the floating window (a borderless, always-on-top card with rounded
// corners and no taskbar button, hidden until a capture) and the settings window (created centred
// on the cursor's monitor on demand, destroyed on close), each holding a WebView2 view of the page.
// Every method may be called from any thread; the work runs on the UI thread. Geometry is in
// physical pixels (the process is per-monitor DPI aware); sizes from the window specs are scaled
// by the monitor's DPI.

#include <windows.h>

#include <functional>
#include <string_view>

#include "services/window_shell.h"
#include "windows/ui_thread.h"
#include "windows/webview2/webview2_host.h"

namespace wordloom::windows {

class Win32Windows final : public WindowShell {
 public:
  Win32Windows(UiThread& ui, WebView2Host& host);
  ~Win32Windows() override;
  Win32Windows(const Win32Windows&) = delete;
  Win32Windows& operator=(const Win32Windows&) = delete;

  // Told on the UI thread when the floating window loses the keyboard focus to another program
  // (not to one of Wordloom's own windows or dialogs).
  void set_floating_focus_lost_handler(std::function<void()> handler) { focus_lost_ = std::move(handler); }
  // Told on the UI thread when the user asks to close the settings window; the handler decides
  // (and closes it through close()). Without one the window closes at once.
  void set_settings_close_handler(std::function<void()> handler) { settings_close_ = std::move(handler); }

  bool exists(std::string_view label) override;
  bool is_visible(std::string_view label) override;
  bool create_floating_window() override;
  void show_settings_window() override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void focus(std::string_view label) override;
  void close(std::string_view label) override;
  std::optional<Point> cursor_position() override;
  std::optional<Rect> current_monitor(std::string_view label) override;
  std::optional<Size> inner_size(std::string_view label) override;
  void set_position(std::string_view label, Point top_left) override;
  bool emit(std::string_view event, const nlohmann::json& payload) override;

  // UI thread only (tests).
  HWND window(std::string_view label) const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool build_floating();
  void build_settings();
  void shape_floating();
  std::string_view label_of(HWND window) const;

  // Runs `work` on the UI thread and returns its answer (`fallback` when the UI thread is gone).
  template <class Work, class Result>
  Result on_ui(Work work, Result fallback) {
    auto answer = ui_.invoke(std::move(work), kUiAnswerLimit);
    return answer ? std::move(*answer) : fallback;
  }
  // Runs `work` on the UI thread and waits for it (not beyond the answer limit).
  template <class Work>
  void run_on_ui(Work work) {
    ui_.invoke(std::move(work), kUiAnswerLimit);
  }

  UiThread& ui_;
  WebView2Host& host_;
  std::function<void()> focus_lost_;
  std::function<void()> settings_close_;
  HWND floating_ = nullptr;
  HWND settings_ = nullptr;
};

}  // namespace wordloom::windows
