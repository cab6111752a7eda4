#pragma once
// The CLIPBOARD selection on a private X11 connection served by its own thread, so that any
// thread can read and write it without touching the UI loop, and what Wordloom puts there
// stays available until another program takes the clipboard.

#include <chrono>
#include <cstddef>
#include <memory>

#include "services/clipboard.h"

namespace wordloom::x11 {

// A snapshot keeps at most this many bytes in all; formats beyond it are left out. No single
// read takes in more than this either.
inline constexpr std::size_t kClipboardSnapshotLimit = 32u << 20;
// A read (the text, a snapshot) gives up on the owner after this long, however it answers.
inline constexpr std::chrono::milliseconds kClipboardReadTimeLimit{2000};
// At the end, the clipboard manager is given this long to take over what Wordloom offers.
inline constexpr std::chrono::milliseconds kClipboardHandOverLimit{1000};

// Nothing when no X display can be opened.
std::unique_ptr<Clipboard> open_x11_clipboard();

}  // namespace wordloom::x11
