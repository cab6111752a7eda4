#pragma once
// The window that has the keyboard focus in the desktop session.

#include <cstdint>
#include <optional>
#include <string>

#include "event_count.h"

namespace wordloom {

struct TargetWindow {
  std::string title;  // at most 255 characters
  std::string pid;    // decimal text, "" when unknown
  std::string path;   // executable path, "" when unknown
  // The platform's identity of the window (an X11 window, a Windows handle), 0 when unknown.
  std::uint64_t handle = 0;
  // Simulated keys reach the window (see ForegroundWindow::keys_reach_focus).
  bool keys_reach = true;
  bool operator==(const TargetWindow&) const = default;
};

struct ForegroundInfo {
  TargetWindow window;
  // The two halves of the window's class hint (X11), "" when unknown.
  std::string window_instance;
  std::string window_class;
  // A terminal emulator: Ctrl+C interrupts its program and Ctrl+V does not paste, so Wordloom
  // copies and pastes there with Shift added. The platform tells terminals apart.
  bool is_terminal = false;
};

class ForegroundWindow {
 public:
  virtual ~ForegroundWindow() = default;
  // Nothing when no window has the focus or the session cannot be asked.
  virtual std::optional<ForegroundInfo> query() = 0;

  // Whether simulated keys reach the window that has the focus (they do not reach a Wayland
  // window from an X11 client); where they do not, Wordloom reads the selection instead of
  // copying it, and leaves a paste on the clipboard.
  virtual bool keys_reach_focus() { return true; }

  // Counts every change of the focused window, where the platform is told; nullptr where it is
  // not, and a flow waits a fixed time instead.
  virtual const EventCount* focus_changes() { return nullptr; }
  // False once the window `handle` has been closed; true while it exists or when unknown.
  virtual bool window_exists(std::uint64_t /*handle*/) { return true; }
};

}  // namespace wordloom
