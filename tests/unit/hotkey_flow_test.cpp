// The hotkey flow: source window, capture, placement and presentation of the floating window.

#include "flows/hotkey_flow.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "commands/hotkey_status.h"
#include "commands/registry.h"
#include "flow_test_support.h"

namespace wordloom {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeApplication;
using testing::TestApp;
using testing::VirtualPace;

// Runs the hotkey flow against fake windows, keyboard and clipboard, then checks what reached them
// and which lines the debug log holds. Many tests pass a VirtualPace, so waits and timeouts go by
// in virtual time and can be compared exactly; those that depend on worker threads poll in real
// time with an upper bound. Where a selection is needed, a FakeApplication hooks into the keyboard
// and the pace, so it must be built before the flow is triggered and stay alive until it ends. The
// log is compared line by line, which makes the order of the flow's steps part of what is tested.
ForegroundInfo editor_window() {
  return {{"Notes - Editor", "4711", "/usr/bin/editor"}, "editor", "Editor"};
}

// Gives the flow all three values that placement works with. The window fits to the right of and
// below the cursor here, so it lands 10 away in both directions, at 510, 310.
void put_on_screen(TestApp& t) {
  t.windows.cursor = Point{500, 300};
  t.windows.monitor = Rect{0, 0, 1920, 1080};
  t.windows.size = Size{360, 420};
}

TEST(HotkeyFlow, CapturesThenShowsTheFloatingWindowBesideTheCursor) {
  TestApp t;
  VirtualPace pace;
  put_on_screen(t);
  t.foreground.info = editor_window();
  // Three characters, which is where len=3 in the log comes from; the copied "hello" accounts for
  // the later len=5.
  t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "abc"}});
  FakeApplication editor(t, pace, "hello");
  bool capturing_during_copy = false;
  // Wraps the hook that FakeApplication has just installed: the old one is copied into the lambda
  // before the assignment replaces it. Without calling it on, the application would not answer the
  // copy keys and the capture would time out.
  t.keyboard.on_send = [&, copy = t.keyboard.on_send](Key key, KeyDirection direction) {
    capturing_during_copy = t.state.is_capturing();
    copy(key, direction);
  };

  trigger_process_selected_text(t.app, pace);

  EXPECT_THAT(testing::log_messages(t),
              ElementsAre("trigger_process_selected_text: HOTKEY FIRED",
                          "trigger_process_selected_text: starting capture", "capture_selected_text: START",
                          "capture_selected_text: previous clipboard len=3",
                          "capture_selected_text: sentinel written=true",
                          "capture_selected_text: clipboard changed after 0 ms, len=5",
                          "capture_selected_text: DONE result_len=5",
                          "trigger_process_selected_text: capture done, text_len=5",
                          "trigger_process_selected_text: floating window shown"));
  // The capturing state has to be on while the keys go out and off again once the flow has
  // returned.
  EXPECT_TRUE(capturing_during_copy);
  EXPECT_FALSE(t.state.is_capturing());
  EXPECT_EQ(t.state.target_window(), editor_window().window);

  ASSERT_EQ(t.windows.events.size(), 1u);
  EXPECT_EQ(t.windows.events[0].event, "show-floating");
  EXPECT_EQ(t.windows.events[0].payload, "hello");
  // The position is set before the window is shown, so it does not appear in one place and then
  // jump to another.
  EXPECT_THAT(t.windows.calls, ElementsAre("create_floating_window", "set_position floating", "show floating",
                                           "focus floating"));
  EXPECT_EQ(t.windows.windows[0].position, (Point{510, 310}));
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
}

TEST(HotkeyFlow, NothingSelectedShowsTheWindowWithAnEmptyText) {
  TestApp t;
  VirtualPace pace;
  // No FakeApplication is set up, so nothing answers the copy keys and the capture runs into its
  // timeout.
  t.windows.create_floating_window();
  t.foreground.info = editor_window();

  trigger_process_selected_text(t.app, pace);

  auto log = testing::log_messages(t);
  // The log is as long as after a successful copy; the timeout line takes the place of the
  // "clipboard changed" line at index 5.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[5].rfind("capture_selected_text: TIMEOUT after 800 ms.", 0), 0u) << log[5];
  EXPECT_EQ(log[7], "trigger_process_selected_text: capture done, text_len=0");
  EXPECT_EQ(log[8], "trigger_process_selected_text: floating window shown");
  ASSERT_EQ(t.windows.events.size(), 1u);
  EXPECT_EQ(t.windows.events[0].payload, "");
}

TEST(HotkeyFlow, FailedKeystrokesReachThePageAsTheInteractionMarker) {
  TestApp t;
  VirtualPace pace;
  // Makes sending the copy keys fail. The flow still shows the window and ends the capture, but
  // the page gets a marker text in place of a selection.
  t.keyboard.fail_event = 0;
  trigger_process_selected_text(t.app, pace);
  ASSERT_EQ(t.windows.events.size(), 1u);
  EXPECT_EQ(t.windows.events[0].payload, "__windows_interaction_failed__");
  EXPECT_FALSE(t.state.is_capturing());
  EXPECT_EQ(testing::log_messages(t).back(), "trigger_process_selected_text: floating window shown");
}

TEST(HotkeyFlow, UnknownSourceWindowEmptiesTheRecordAndUsesCtrlC) {
  TestApp t;
  VirtualPace pace;
  // Stands for the record of an earlier press. The foreground is left unknown, so the flow must
  // clear the record; otherwise it would go on naming a window that is no longer the source.
  t.state.set_target_window(editor_window().window);
  FakeApplication editor(t, pace, "x");
  trigger_process_selected_text(t.app, pace);
  EXPECT_EQ(t.state.target_window(), TargetWindow{});
  EXPECT_EQ(t.keyboard.events, testing::copy_keys());
}

TEST(HotkeyFlow, TerminalSourceCopiesWithShift) {
  TestApp t;
  VirtualPace pace;
  t.foreground.info = ForegroundInfo{{"~ : bash", "99", "/usr/bin/xterm"}, "xterm", "XTerm", true};
  FakeApplication terminal(t, pace, "ls");
  trigger_process_selected_text(t.app, pace);
  // In the plain copy sequence index 1 is already the C click, so Shift here is pressed before the
  // letter. Ctrl+C without Shift would interrupt the program running in a terminal.
  EXPECT_EQ(t.keyboard.events[1], (fake::KeyEvent{Key::Shift, KeyDirection::Press}));
}

// A focused window that simulated keys cannot reach (a Wayland window seen from XWayland): the
// selection is read from the primary selection, no key is sent and the clipboard is not touched.
TEST(HotkeyFlow, OutOfReachOfKeysReadsThePrimarySelectionAndLeavesTheClipboard) {
  struct Case {
    const char* name;
    // No value stands for a primary selection that is empty or cannot be read; the flow logs both
    // with the same line.
    std::optional<std::string> selection;
    std::string shown;
    const char* line;
  };
  for (const Case& c : {
           // 2 spaces, 11 characters, a space and a line break make 15; trimming the ends leaves
           // 11, and the inner space stays.
           Case{"selected", "  hello there \n", "hello there",
                "capture_selected_text: primary selection len=15, result_len=11"},
           Case{"nothing selected", std::nullopt, "",
                "capture_selected_text: primary selection: nothing selected, or it cannot be read"},
       }) {
    TestApp t;
    VirtualPace pace;
    t.windows.create_floating_window();
    t.foreground.keys_reach = false;
    // Put there as if by another program, which the fake does not count among its writes, so an
    // empty list below means that the flow wrote nothing.
    t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "the user's"}});
    t.clipboard.selection = c.selection;

    trigger_process_selected_text(t.app, pace);

    EXPECT_THAT(
        testing::log_messages(t),
        ElementsAre(
            "trigger_process_selected_text: HOTKEY FIRED", "trigger_process_selected_text: starting capture",
            "trigger_process_selected_text: simulated keys cannot reach the focused window: "
            "reading the primary selection",
            c.line, "trigger_process_selected_text: capture done, text_len=" + std::to_string(c.shown.size()),
            "trigger_process_selected_text: floating window shown"))
        << c.name;
    EXPECT_TRUE(t.keyboard.events.empty()) << c.name;
    EXPECT_TRUE(t.clipboard.writes.empty()) << c.name;
    EXPECT_EQ(t.clipboard.read_text(), "the user's") << c.name;
    // The record of the source window keeps the fact that keys cannot reach it.
    EXPECT_FALSE(t.state.target_window().keys_reach) << c.name;
    ASSERT_EQ(t.windows.events.size(), 1u) << c.name;
    EXPECT_EQ(t.windows.events[0].payload, c.shown) << c.name;
  }
}

TEST(HotkeyFlow, UnopenableStoreEndsTheFlowAfterOneLine) {
  TestApp t;
  // Hides the configuration folder but still resolves the log folder, so the store cannot be
  // opened while the failure can be logged.
  struct NoConfigFolder final : Paths {
    explicit NoConfigFolder(Paths& real) : real(real) {}
    std::optional<std::filesystem::path> config_dir() override { return std::nullopt; }
    std::optional<std::filesystem::path> log_dir() override { return real.log_dir(); }
    Paths& real;
  } paths(t.paths);
  StoreRegistry stores(paths, t.files);
  // Shares everything with the TestApp except the store registry, so log lines, key events and
  // window events of this context can be checked through t.
  AppContext without_store(t.platform, t.state, stores, t.log, t.tasks);
  VirtualPace pace;

  trigger_process_selected_text(without_store, pace);

  EXPECT_THAT(
      testing::log_messages(t),
      ElementsAre("trigger_process_selected_text: HOTKEY FIRED",
                  "trigger_process_selected_text: store open FAILED: the per-user configuration folder "
                  "cannot be resolved"));
  // The flow stops before the capture, so neither keys nor a window event follow.
  EXPECT_TRUE(t.keyboard.events.empty());
  EXPECT_TRUE(t.windows.events.empty());
}

// The hotkey pressed again while a capture waits (here in an editor with nothing selected): the
// second press is dropped, so only one marker ever is on the clipboard and the user's text returns.
TEST(HotkeyFlow, APressDuringACaptureIsDropped) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "the user's"}});
  bool pressed_again = false;
  // Triggers the flow again from inside the first one's wait, on the same thread. 300 ms lies
  // within the 800 ms that a capture waits for the clipboard.
  pace.on_sleep = [&] {
    if (pressed_again || pace.elapsed() < 300ms) return;
    // Set before the nested call, because a second capture that did wait would run this hook again
    // and recurse.
    pressed_again = true;
    trigger_process_selected_text(t.app, pace);
  };

  trigger_process_selected_text(t.app, pace);

  EXPECT_TRUE(pressed_again);
  // The marker that the first capture wrote is gone and the user's text is back.
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{fake::Clipboard::kText, "the user's"}}));
  EXPECT_EQ(t.keyboard.events, testing::copy_keys()) << "one copy";
  EXPECT_EQ(t.windows.events.size(), 1u) << "one window shown";
  const auto log = testing::log_messages(t);
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "trigger_process_selected_text: a capture is running already: this one is dropped"),
            1);
  EXPECT_FALSE(t.state.is_capturing());
}

// The same through the hotkey itself, on the worker threads: the second press comes while the
// first capture's copy keys are sent, and the editor never copies. Before captures were claimed
// one at a time, the second one took the first one's marker for the user's clipboard and put it
// back last.
TEST(OnHotkeyPressed, TwoQuickPressesLeaveTheUsersClipboard) {
  TestApp t;
  t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "the user's"}});
  t.shortcut.set_press_handler([&t] { on_hotkey_pressed(t.app); });
  std::atomic<int> copies{0};
  t.keyboard.on_send = [&](Key key, KeyDirection) {
    // Only the first C presses the hotkey again, so a second capture that wrongly sent its keys
    // would raise the count to 2 without setting off a third press.
    if (key == Key::C && copies++ == 0) t.shortcut.press();
  };

  t.shortcut.press();

  const auto finished = [&] {
    const auto log = testing::log_messages(t);
    const auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    // Each press logs one line when it fires and ends either with a window shown or with being
    // dropped. Both are over once there are two of the first kind and two of the others together.
    return count("trigger_process_selected_text: HOTKEY FIRED") == 2 &&
           count("trigger_process_selected_text: floating window shown") +
                   count("trigger_process_selected_text: a capture is running already: this one is dropped") ==
               2;
  };
  // Up to 1000 x 10 ms = 10 s of real time, as the presses are handled on worker threads.
  for (int i = 0; i < 1000 && !finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(finished()) << ::testing::PrintToString(testing::log_messages(t));
  EXPECT_EQ(copies.load(), 1);
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{fake::Clipboard::kText, "the user's"}}));
}

TEST(ShowFloatingWindow, PlacementNeedsCursorAndMonitor) {
  struct Case {
    const char* name;
    std::optional<Point> cursor;
    std::optional<Rect> monitor;
    std::optional<Size> size;
    // No value means that the window is shown without having been given a position.
    std::optional<Point> position;
  };
  // In the second case 1800 + 10 + 360 = 2170 passes the right edge at 1920, so the window goes
  // left of the cursor: 1800 - 10 - 360 = 1430. Downwards, 1000 + 10 + 420 = 1430 passes 1080, so
  // it goes above: 1000 - 10 - 420 = 570.
  const Case cases[] = {
      {"all known", Point{500, 300}, Rect{0, 0, 1920, 1080}, Size{400, 500}, Point{510, 310}},
      {"size unknown: 360 x 420 assumed", Point{1800, 1000}, Rect{0, 0, 1920, 1080}, std::nullopt,
       Point{1430, 570}},
      {"no cursor", std::nullopt, Rect{0, 0, 1920, 1080}, Size{360, 420}, std::nullopt},
      {"no monitor", Point{500, 300}, std::nullopt, Size{360, 420}, std::nullopt},
  };
  for (const Case& c : cases) {
    TestApp t;
    VirtualPace pace;
    t.windows.cursor = c.cursor;
    t.windows.monitor = c.monitor;
    t.windows.size = c.size;
    show_floating_window(t.app, "text", pace);
    EXPECT_EQ(t.windows.windows.at(0).position, c.position) << c.name;
    EXPECT_TRUE(t.windows.is_visible(kFloatingLabel)) << c.name;
    // One wait of the full length: with no report from the page, the limit is what lets the window
    // show.
    EXPECT_EQ(pace.waits, std::vector{kShowAfterEventDelay}) << c.name << ": no page reports, the bound";
  }
}

// The window shows as soon as the page reports the text rendered, not after a fixed wait.
TEST(ShowFloatingWindow, ShowsWhenThePageHasRenderedTheText) {
  TestApp t;
  VirtualPace pace;
  std::vector<std::string> order;
  // Runs after each virtual millisecond of the wait. At 4 ms it first copies the window calls made
  // so far and then reports the text as rendered, so the wait ends with 4 ms on record.
  pace.on_sleep = [&] {
    if (pace.elapsed() == 4ms) {
      order = t.windows.calls;
      t.state.floating_renders().add();
    }
  };
  show_floating_window(t.app, "text", pace);
  EXPECT_THAT(pace.waits, ElementsAre(4ms));
  // The window has to exist by then, because its page is what renders the text, but it must not
  // have been shown yet.
  EXPECT_THAT(order, ElementsAre("create_floating_window")) << "not shown before the page rendered";
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
}

TEST(ShowFloatingWindow, WithoutAWindowNothingIsEmittedOrShown) {
  TestApp t;
  VirtualPace pace;
  // The attempt still appears among the calls; the flow must stop there, as there is no page to
  // send the text to.
  t.windows.fail_floating_creation = true;
  show_floating_window(t.app, "text", pace);
  EXPECT_TRUE(t.windows.events.empty());
  EXPECT_THAT(t.windows.calls, ElementsAre("create_floating_window"));
}

TEST(OnHotkeyPressed, HidesAVisibleWindowInsteadOfCapturing) {
  TestApp t;
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  on_hotkey_pressed(t.app);
  // The window may be hidden after on_hotkey_pressed has returned, so this polls for up to 200 x 5
  // ms = 1 s.
  for (int i = 0; i < 200 && t.windows.is_visible(kFloatingLabel); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
  EXPECT_TRUE(t.keyboard.events.empty()) << "nothing is captured";
}

// While the settings window records a new hotkey, a press (or a trigger request) does nothing.
TEST(OnHotkeyPressed, APressWhileTheHotkeyIsPausedIsIgnored) {
  TestApp t;
  {
    // Two pauses overlap here and both end at the closing brace, after which the hotkey must be
    // active again.
    ShortcutPause recording(t.shortcut);
    ShortcutPause nested(t.shortcut);
    EXPECT_TRUE(t.shortcut.paused());
  }
  EXPECT_FALSE(t.shortcut.paused()) << "each pause ended by its own resume";

  // Held until the end of the test, so the press below falls into the pause.
  ShortcutPause recording(t.shortcut);
  on_hotkey_pressed(t.app);
  // Checked without polling: the press is turned away before on_hotkey_pressed returns.
  EXPECT_THAT(testing::log_messages(t),
              ElementsAre("hotkey: press ignored while the settings window records a new hotkey"));
  EXPECT_TRUE(t.keyboard.events.empty());
  EXPECT_TRUE(t.windows.events.empty());
}

// The page's call that pauses the hotkey while its recorder listens.
struct PageCall final : CallControl {
  void progress(const nlohmann::json&) override {}
  bool cancelled() const override { return gone.load(); }
  // Atomic because the test sets it while the command, on another thread, asks whether the call
  // was cancelled.
  std::atomic<bool> gone{false};
};

TEST(PauseHotkey, HoldsThePauseUntilThePageCancelsOrGoesAway) {
  TestApp t;
  auto call = std::make_shared<PageCall>();
  std::promise<CommandOutcome> answered;
  t.table.invoke("pause_hotkey", nlohmann::json::object(),
                 [&answered](CommandOutcome outcome) { answered.set_value(std::move(outcome)); }, call);
  // The pause begins on another thread. Waiting for it before the call is cancelled makes sure
  // that the pause was really in force, and not skipped.
  for (int i = 0; i < 500 && !t.shortcut.paused(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(t.shortcut.paused());

  call->gone = true;  // the recorder stopped, or its window closed
  auto answer = answered.get_future();
  // The bounded wait turns a command that ignores the cancellation into a failed test instead of
  // one that blocks in get().
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(answer.get().ok);
  EXPECT_FALSE(t.shortcut.paused());
  EXPECT_THAT(testing::log_messages(t), ElementsAre("hotkey: paused while the settings window records a new hotkey",
                                                    "hotkey: resumed"));
}

// A caller that never ends its call (a page that hangs) does not keep the hotkey paused forever.
TEST(PauseHotkey, EndsAfterTheLongestPause) {
  TestApp t;
  VirtualPace pace;
  // A table of its own, so that the pause command can be registered with the virtual pace and the
  // long limit passes at once.
  CommandTable table(t.tasks);
  add_hotkey_status_commands(table, t.app, pace);
  // Checks after every virtual step that the pause still holds, so ending it early would fail the
  // test.
  pace.on_sleep = [&] { EXPECT_TRUE(t.shortcut.paused()); };

  // Run without a call object that could cancel it, which leaves the time limit to end the pause.
  // Reaching the limit counts as success.
  EXPECT_TRUE(table.run("pause_hotkey", nlohmann::json::object()).ok);

  EXPECT_EQ(pace.elapsed(), kHotkeyPauseLimit);
  EXPECT_FALSE(t.shortcut.paused());
  // The last line differs from the plain "hotkey: resumed" of a cancelled call, so the log tells
  // the two endings apart.
  EXPECT_EQ(testing::log_messages(t).back(), "hotkey: resumed after the longest pause");
}

}  // namespace
}  // namespace wordloom
