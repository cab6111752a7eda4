#include "flows/paste_engine.h"

#include "flows/keystrokes.h"

namespace wordloom {

namespace {

// Runs where blocking is fine; its outcome is not reported (a failed paste cannot be acted upon).
// Returns the clipboard's read count just before the keys, where the platform counts reads.
std::optional<std::uint64_t> paste_via_keystrokes(AppContext& app, Pace& pace) {
  std::optional<std::uint64_t> reads_before;
  try {
    if (!wait_for_keys_released(app.keyboard, pace))
      app.log.write("paste_via_keystrokes: keys still held after " +
                    std::to_string(kKeyReleaseLimit.count()) + " ms, modifiers released");
    // The window that now has the focus receives the keys; a terminal needs Ctrl+Shift+V.
    const auto focused = app.foreground.query();
    // Counted right before the keys: a clipboard manager reading the result earlier is no paste.
    reads_before = app.clipboard.reads_served();
    send_chord(app.keyboard, Chord::Paste,
               focused && focused->is_terminal ? KeyTarget::Terminal : KeyTarget::Application);
  } catch (...) {
  }
  return reads_before;
}

// Puts the user's clipboard back once the target has read the paste (or could have), unless
// something else took the clipboard meanwhile: a newer copy is the user's, not ours to replace.
void give_clipboard_back(AppContext& app, Pace& pace, const ClipboardGiveBack& give_back,
                         std::optional<std::uint64_t> reads_before) {
  if (!reads_before) {
    pace.sleep(kPasteReadLimit);
  } else if (app.clipboard.wait_for_read_after(*reads_before, kPasteReadLimit)) {
    pace.sleep(kPasteReadGrace);
  } else {
    app.log.write("do_paste: nothing read the paste within " + std::to_string(kPasteReadLimit.count()) +
                  " ms");
  }
  if (app.clipboard.read_text() != give_back.pasted_text) {
    app.log.write("do_paste: clipboard changed meanwhile, left as it is");
    return;
  }
  const bool restored = app.clipboard.restore(give_back.previous);
  app.log.write(std::string("do_paste: previous clipboard restored=") + (restored ? "true" : "false"));
}

}  // namespace

void do_paste(AppContext& app, Pace& pace, const std::optional<ClipboardGiveBack>& give_back) {
  app.log.write("do_paste: START");
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
  pace.sleep(kHideSettleDelay);
  app.log.write("do_paste: target='" + app.state.target_window().title + "'");
  app.log.write("paste_via_keystrokes: waiting for focus transfer");
  pace.sleep(kFocusTransferDelay);
  const auto reads_before = paste_via_keystrokes(app, pace);
  if (give_back) give_clipboard_back(app, pace, *give_back, reads_before);
  app.log.write("do_paste: DONE");
}

}  // namespace wordloom
