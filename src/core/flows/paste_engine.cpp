#include "flows/paste_engine.h"

#include "flows/keystrokes.h"

namespace wordloom {

namespace {

// Runs where blocking is fine; its outcome is not reported (a failed paste cannot be acted upon).
void paste_via_keystrokes(AppContext& app, Pace& pace) {
  try {
    if (!wait_for_keys_released(app.keyboard, pace))
      app.log.write("paste_via_keystrokes: keys still held after " +
                    std::to_string(kKeyReleaseLimit.count()) + " ms, modifiers released");
    // The window that now has the focus receives the keys; a terminal needs Ctrl+Shift+V.
    const auto focused = app.foreground.query();
    send_chord(app.keyboard, Chord::Paste,
               focused && focused->is_terminal ? KeyTarget::Terminal : KeyTarget::Application);
  } catch (...) {
  }
}

}  // namespace

void do_paste(AppContext& app, Pace& pace) {
  app.log.write("do_paste: START");
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
  pace.sleep(kHideSettleDelay);
  app.log.write("do_paste: target='" + app.state.target_window().title + "'");
  app.log.write("paste_via_keystrokes: waiting for focus transfer");
  pace.sleep(kFocusTransferDelay);
  paste_via_keystrokes(app, pace);
  app.log.write("do_paste: DONE");
}

}  // namespace wordloom
