#pragma once
// The Windows clipboard, owned by a message-only window on a thread of its own: every call, from
// any thread, runs there one at a time, so no caller's UI loop is needed or blocked, and what
// Wordloom puts on the clipboard stays there until another program replaces it. The window also
// listens for clipboard changes, so a flow can wait for another program's copy.

#include <cstddef>
#include <memory>

#include "services/clipboard.h"

namespace wordloom::windows {

// A snapshot keeps at most this many bytes in all; formats beyond it are left out (the same
// budget as on X11). No single read takes in more than this either: larger text is refused.
inline constexpr std::size_t kClipboardSnapshotLimit = 32u << 20;

class Win32Clipboard final : public Clipboard {
 public:
  Win32Clipboard();
  ~Win32Clipboard() override;
  Win32Clipboard(const Win32Clipboard&) = delete;
  Win32Clipboard& operator=(const Win32Clipboard&) = delete;

  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
  bool write_html(const std::string& html, const std::string& text) override;
  ClipboardSnapshot snapshot() override;
  bool restore(const ClipboardSnapshot& snapshot) override;
  // Counts WM_CLIPBOARDUPDATE while another program owns the clipboard; nullptr when the system
  // refused the listener.
  const EventCount* changes_elsewhere() override;

 private:
  class OwnerThread;
  std::unique_ptr<OwnerThread> owner_;
};

}  // namespace wordloom::windows
