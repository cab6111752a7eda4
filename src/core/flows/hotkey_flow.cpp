/*
 * Carries a hotkey press from the UI thread to the shown floating window. The press becomes a task
 * that hides a visible window, or else notes the foreground window, gets the selected text by
 * simulated keys or from the primary selection, and shows the window with it. The foreground
 * window is stored in the app state, where the paste flow later finds its target.
 */
#include "flows/hotkey_flow.h"

#include "flows/placement.h"
#include "flows/selection_capture.h"

namespace wordloom {

namespace {

constexpr std::string_view kLog = "trigger_process_selected_text: ";

void log(AppContext& app, std::string_view message) {
  app.log.write(std::string(kLog) + std::string(message));
}

// Without a cursor position or a monitor the window is not moved, but the caller still shows it.
void place_floating_window(AppContext& app) {
  auto cursor = app.windows.cursor_position();
  if (!cursor) return;
  auto monitor = app.windows.current_monitor(kFloatingLabel);
  if (!monitor) return;
  const Size size = app.windows.inner_size(kFloatingLabel).value_or(kAssumedFloatingSize);
  app.windows.set_position(kFloatingLabel, place_beside_cursor(*cursor, *monitor, size));
}

}  // namespace

void show_floating_window(AppContext& app, const std::string& text, Pace& pace) {
  if (!app.windows.exists(kFloatingLabel)) app.windows.create_floating_window();
  if (!app.windows.exists(kFloatingLabel)) return;
  place_floating_window(app);
  // Read before the emit so that an early answer counts: from 7, a page that renders at once makes
  // it 8 and the wait ends immediately. Read after the emit, 8 could become the baseline and the
  // wait would run its full 20 ms.
  const std::uint64_t renders = app.state.floating_renders().value();
  app.windows.emit("show-floating", text);
  pace.wait_past(app.state.floating_renders(), renders, kShowAfterEventDelay);
  app.windows.show(kFloatingLabel);
  app.windows.focus(kFloatingLabel);
}

void trigger_process_selected_text(AppContext& app, Pace& pace) {
  log(app, "HOTKEY FIRED");
  // Held until the window shows: a second capture would take this one's marker for the user's
  // clipboard, and the keys it sends are no new press.
  CaptureClaim capturing(app.state);
  if (!capturing) {
    log(app, "a capture is running already: this one is dropped");
    return;
  }
  std::string store_error;
  if (!app.settings_store(&store_error)) {
    log(app, "store open FAILED: " + store_error);
    return;
  }

  // Asked before the floating window takes the focus; afterwards the answer could be Wordloom's
  // own window.
  const std::optional<ForegroundInfo> source = app.foreground.query();
  TargetWindow source_window = source ? source->window : TargetWindow{};
  source_window.keys_reach = app.foreground.keys_reach_focus();
  app.state.set_target_window(source_window);
  const KeyTarget target = source && source->is_terminal ? KeyTarget::Terminal : KeyTarget::Application;

  std::string text;
  log(app, "starting capture");
  if (source_window.keys_reach) {
    text = capture_selected_text(app, target, pace);
  } else {
    log(app, "simulated keys cannot reach the focused window: reading the primary selection");
    text = read_selected_text(app);
  }
  log(app, "capture done, text_len=" + std::to_string(text.size()));

  show_floating_window(app, text, pace);
  log(app, "floating window shown");
}

void on_hotkey_pressed(AppContext& app) {
  if (app.shortcut.paused()) {
    app.log.write("hotkey: press ignored while the settings window records a new hotkey");
    return;
  }
  // The flow blocks while it waits, which would freeze the UI thread.
  app.tasks.post([&app] {
    if (app.windows.exists(kFloatingLabel) && app.windows.is_visible(kFloatingLabel)) {
      app.windows.hide(kFloatingLabel);
      return;
    }
    trigger_process_selected_text(app);
  });
}

}  // namespace wordloom
