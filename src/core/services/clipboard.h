#pragma once
// The system clipboard. Callable from any thread; never blocks the UI loop.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "event_count.h"

namespace wordloom {

// Every format a clipboard owner offered, by MIME type / target name, for a faithful restore.
// Empty when the clipboard held nothing (or nothing could be read).
using ClipboardSnapshot = std::map<std::string, std::string>;

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, or nothing when it holds no text or cannot be read.
  virtual std::optional<std::string> read_text() = 0;
  // The text the user selected last, where the desktop keeps a selection apart from the clipboard
  // (X11's primary selection); nothing where it does not, or when nothing is selected.
  virtual std::optional<std::string> read_selection_text() { return std::nullopt; }
  // Replaces the clipboard's contents; false when the clipboard could not be taken.
  virtual bool write_text(const std::string& text) = 0;
  // One ownership offering an HTML document and its plain-text alternative.
  virtual bool write_html(const std::string& html, const std::string& text) = 0;
  // All formats currently offered, bounded in size by the implementation.
  virtual ClipboardSnapshot snapshot() = 0;
  // Offers the snapshot's formats again; an empty snapshot leaves the clipboard empty.
  virtual bool restore(const ClipboardSnapshot& snapshot) = 0;

  // Counts every time another program takes the clipboard (a copy), where the platform is told;
  // nullptr where it is not, and a flow must poll instead.
  virtual const EventCount* changes_elsewhere() { return nullptr; }

  // How many times another program has read what this process offers (a paste reading the
  // result), or nothing where the platform cannot tell.
  virtual std::optional<std::uint64_t> reads_served() { return std::nullopt; }
  // Waits, up to `limit`, until reads_served() is past `count`; false at the limit.
  virtual bool wait_for_read_after(std::uint64_t /*count*/, std::chrono::milliseconds /*limit*/) {
    return false;
  }

  // Before the process ends: where the desktop keeps the clipboard's contents once their owner is
  // gone (a clipboard manager), lets it take over what this process offers. Waits a bounded time.
  virtual void hand_over_at_exit() {}
};

}  // namespace wordloom
