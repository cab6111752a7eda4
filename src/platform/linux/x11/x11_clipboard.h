#pragma once
// The CLIPBOARD selection on a private X11 connection served by its own thread, so that any
// thread can read and write it without touching the UI loop, and what Wordloom puts there
// stays available until another program takes the clipboard.

#include <cstddef>
#include <memory>

#include "services/clipboard.h"

namespace wordloom::x11 {

// A snapshot keeps at most this many bytes in all; formats beyond it are left out.
inline constexpr std::size_t kClipboardSnapshotLimit = 32u << 20;

// Nothing when no X display can be opened.
std::unique_ptr<Clipboard> open_x11_clipboard();

}  // namespace wordloom::x11
