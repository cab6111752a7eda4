#include "flows/paste_engine.h"

#include "flows/keystrokes.h"

namespace wordloom {

namespace {

enum class FocusReturn { back, elsewhere, source_closed, untold };

std::string_view describe(FocusReturn outcome) {
  switch (outcome) {
    case FocusReturn::back:
      return "the source window has the focus";
    case FocusReturn::elsewhere:
      return "another window has the focus";
    case FocusReturn::source_closed:
      return "the source window was closed";
    case FocusReturn::untold:
      break;
  }
  return "the focus cannot be watched";
}

// Waits, up to kFocusReturnLimit, for the window the text came from to have the focus again.
FocusReturn wait_for_source_focus(AppContext& app, Pace& pace, std::uint64_t source) {
  const EventCount* changes = source ? app.foreground.focus_changes() : nullptr;
  if (!changes) {
    pace.sleep(kFocusReturnLimit);
    return source && !app.foreground.window_exists(source) ? FocusReturn::source_closed : FocusReturn::untold;
  }
  const auto deadline = pace.now() + kFocusReturnLimit;
  for (;;) {
    const std::uint64_t seen = changes->value();
    const auto focused = app.foreground.query();
    if (focused && focused->window.handle == source) return FocusReturn::back;
    if (!app.foreground.window_exists(source)) return FocusReturn::source_closed;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - pace.now());
    if (left.count() <= 0 || !pace.wait_past(*changes, seen, left)) return FocusReturn::elsewhere;
  }
}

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

// For a source out of reach of simulated keys, once the user has let the desktop type for
// Wordloom: the desktop types Ctrl+V into whichever window has the focus after the floating
// window hides. The focus of such a window cannot be watched, so the wait is the fixed limit.
// The source as the log names it: its program's file name, never the window's title, which can
// hold a document's name or a mail's subject.
std::string logged_target(const TargetWindow& source) {
  const std::size_t slash = source.path.find_last_of("/\\");
  return "do_paste: target='" + (slash == std::string::npos ? source.path : source.path.substr(slash + 1)) + "'";
}

bool paste_through_desktop(AppContext& app, Pace& pace, const TargetWindow& source,
                           const std::optional<ClipboardGiveBack>& give_back) {
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
  app.log.write(logged_target(source));
  pace.sleep(kFocusReturnLimit);
  app.log.write("do_paste: typing Ctrl+V through the desktop's RemoteDesktop portal");
  const std::optional<std::uint64_t> reads_before = app.clipboard.reads_served();
  if (!app.platform.remote_typing().type_paste()) {
    // The floating window is hidden already: the result waits on the clipboard all the same.
    app.log.write("do_paste: the desktop did not type the paste; the result stays on the clipboard");
    app.log.write("do_paste: DONE");
    return false;
  }
  if (give_back) give_clipboard_back(app, pace, *give_back, reads_before);
  app.log.write("do_paste: DONE");
  return true;
}

}  // namespace

bool do_paste(AppContext& app, Pace& pace, const std::optional<ClipboardGiveBack>& give_back) {
  app.log.write("do_paste: START");
  const TargetWindow source = app.state.target_window();
  if (!source.keys_reach) {
    if (app.platform.remote_typing().allowed()) return paste_through_desktop(app, pace, source, give_back);
    // Keys typed now would land in Wordloom's own window, or nowhere: the user pastes by hand, and
    // the floating window stays to say so.
    app.log.write(
        "do_paste: simulated keys cannot reach the source window; nothing typed, the result "
        "stays on the clipboard");
    app.log.write("do_paste: DONE");
    return false;
  }
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
  app.log.write(logged_target(source));
  app.log.write("paste_via_keystrokes: waiting for focus transfer");
  const auto started = pace.now();
  const FocusReturn focus = wait_for_source_focus(app, pace, source.handle);
  app.log.write(
      "paste_via_keystrokes: " + std::string(describe(focus)) + " after " +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(pace.now() - started).count()) +
      " ms");
  if (focus == FocusReturn::source_closed) {
    // Typing into whatever window took the focus would paste where the user never asked.
    app.log.write("do_paste: nothing typed, the result stays on the clipboard");
    app.log.write("do_paste: DONE");
    return false;
  }
  const auto reads_before = paste_via_keystrokes(app, pace);
  if (give_back) give_clipboard_back(app, pace, *give_back, reads_before);
  app.log.write("do_paste: DONE");
  return true;
}

}  // namespace wordloom
