#include "flows/selection_capture.h"

#include "secure_random.h"
#include "unicode_text.h"

namespace wordloom {

namespace {

constexpr std::string_view kLog = "capture_selected_text: ";

void log(AppContext& app, std::string_view message) {
  app.log.write(std::string(kLog) + std::string(message));
}

bool is_marker(std::string_view text) {
  return text.starts_with(kSentinelPrefix);
}

// The clipboard as it was before the capture: every format when it could be read, else its text.
// A marker left by another capture is no content of the user's: it is never put back.
struct PreviousClipboard {
  std::string text;
  ClipboardSnapshot formats;

  // Puts the previous content back, else empties the clipboard: it never keeps the marker.
  void put_back(Clipboard& clipboard) const {
    if (!formats.empty() && clipboard.restore(formats)) return;
    // The formats could not be kept: fall back to the text; a clipboard that held nothing
    // readable is left empty rather than holding the sentinel.
    if (!text.empty() && clipboard.write_text(text)) return;
    if (!clipboard.restore({})) clipboard.write_text("");
  }
};

// Puts the previous clipboard back however the capture ends, an exception included.
class ClipboardRestore {
 public:
  ClipboardRestore(Clipboard& clipboard, const PreviousClipboard& previous)
      : clipboard_(clipboard), previous_(previous) {}
  ~ClipboardRestore() {
    try {
      previous_.put_back(clipboard_);
    } catch (...) {  // nothing more can be done for the clipboard
    }
  }
  ClipboardRestore(const ClipboardRestore&) = delete;
  ClipboardRestore& operator=(const ClipboardRestore&) = delete;

 private:
  Clipboard& clipboard_;
  const PreviousClipboard& previous_;
};

// The copy keystrokes, run where blocking is fine. Any failure (also an exception from the
// platform) is reported as false.
bool send_copy_keystrokes(AppContext& app, KeyTarget target, Pace& pace) {
  try {
    if (!wait_for_keys_released(app.keyboard, pace))
      app.log.write("send_copy_keystrokes: keys still held after " +
                    std::to_string(kKeyReleaseLimit.count()) + " ms, modifiers released");
    return send_chord(app.keyboard, Chord::Copy, target);
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string make_sentinel() {
  std::string hex = random_hex(32);
  // Version 4 and the RFC 4122 variant, as in a random UUID.
  hex[12] = '4';
  const int nibble = hex[16] <= '9' ? hex[16] - '0' : hex[16] - 'a' + 10;
  hex[16] = "89ab"[nibble & 3];
  return std::string(kSentinelPrefix) + hex;
}

std::string capture_selected_text(AppContext& app, KeyTarget target, Pace& pace) {
  Clipboard& clipboard = app.clipboard;
  log(app, "START");

  PreviousClipboard previous;
  previous.text = clipboard.read_text().value_or("");
  log(app, "previous clipboard len=" + std::to_string(previous.text.size()));
  if (is_marker(previous.text)) {
    log(app, "previous clipboard is a capture marker: it will be emptied, not restored");
    previous.text.clear();
  } else {
    previous.formats = clipboard.snapshot();
  }

  const std::string sentinel = make_sentinel();
  ClipboardRestore restore(clipboard, previous);
  clipboard.write_text(sentinel);
  const bool written = clipboard.read_text().value_or("") == sentinel;
  log(app, std::string("sentinel written=") + (written ? "true" : "false"));

  // A confirmed sentinel on a clipboard that reports changes needs no time to settle.
  const EventCount* changes = written ? clipboard.changes_elsewhere() : nullptr;
  if (!changes) {
    pace.sleep(kSentinelSettle);
    pace.sleep(kSentinelSettle);
  }
  const std::uint64_t changes_before_keys = changes ? changes->value() : 0;

  if (!send_copy_keystrokes(app, target, pace)) {
    log(app, "Ctrl+C FAILED, restoring clipboard");
    return std::string(kInteractionFailed);
  }

  const auto keys_sent = pace.now();
  const auto deadline = keys_sent + kCopyWaitWindow;
  const auto waited = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(pace.now() - keys_sent).count());
  };
  // The first text that is neither empty nor a marker is the copy; a clipboard manager that
  // takes over the sentinel does not count, nor does the marker of another capture.
  std::optional<std::string> captured;
  std::uint64_t seen = changes_before_keys;
  while (!captured) {
    if (changes) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - pace.now());
      if (left.count() <= 0 || !pace.wait_past(*changes, seen, left)) break;
      seen = changes->value();
    } else {
      if (pace.now() >= deadline) break;
      pace.sleep(kCopyPollInterval);
    }
    std::string text = clipboard.read_text().value_or("");
    if (!text.empty() && !is_marker(text)) captured = std::move(text);
  }
  if (captured) {
    log(app, "clipboard changed after " + waited() + " ms, len=" + std::to_string(captured->size()));
  } else {
    const std::string final_text = clipboard.read_text().value_or("");
    log(app, "TIMEOUT after " + waited() + " ms. Final='" +
                 std::string(utf8_prefix(final_text, kTimeoutPreviewBytes)) + "'");
  }

  std::string result(trim_white_space(captured.value_or("")));
  log(app, "DONE result_len=" + std::to_string(result.size()));
  return result;
}

std::string read_selected_text(AppContext& app) {
  const std::optional<std::string> selected = app.clipboard.read_selection_text();
  if (!selected) {
    log(app, "primary selection: nothing selected, or it cannot be read");
    return "";
  }
  std::string result(trim_white_space(*selected));
  log(app, "primary selection len=" + std::to_string(selected->size()) +
               ", result_len=" + std::to_string(result.size()));
  return result;
}

}  // namespace wordloom
