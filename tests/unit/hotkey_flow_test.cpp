// The hotkey flow: source window, capture, placement and presentation of the floating window.

#include "flows/hotkey_flow.h"

#include <gmock/gmock.h>

#include <thread>

#include "flow_test_support.h"

namespace wordloom {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeApplication;
using testing::TestApp;
using testing::VirtualPace;

ForegroundInfo editor_window() {
  return {{"Notes - Editor", "4711", "/usr/bin/editor"}, "editor", "Editor"};
}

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
  t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "abc"}});
  FakeApplication editor(t, pace, "hello");
  bool capturing_during_copy = false;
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
  EXPECT_TRUE(capturing_during_copy);
  EXPECT_FALSE(t.state.is_capturing());
  EXPECT_EQ(t.state.target_window(), editor_window().window);

  ASSERT_EQ(t.windows.events.size(), 1u);
  EXPECT_EQ(t.windows.events[0].event, "show-floating");
  EXPECT_EQ(t.windows.events[0].payload, "hello");
  EXPECT_THAT(t.windows.calls, ElementsAre("create_floating_window", "set_position floating", "show floating",
                                           "focus floating"));
  EXPECT_EQ(t.windows.windows[0].position, (Point{510, 310}));
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
}

TEST(HotkeyFlow, NothingSelectedShowsTheWindowWithAnEmptyText) {
  TestApp t;
  VirtualPace pace;
  t.windows.create_floating_window();
  t.foreground.info = editor_window();

  trigger_process_selected_text(t.app, pace);

  auto log = testing::log_messages(t);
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
  EXPECT_EQ(t.keyboard.events[1], (fake::KeyEvent{Key::Shift, KeyDirection::Press}));
}

// A focused window that simulated keys cannot reach (a Wayland window seen from XWayland): the
// selection is read from the primary selection, no key is sent and the clipboard is not touched.
TEST(HotkeyFlow, OutOfReachOfKeysReadsThePrimarySelectionAndLeavesTheClipboard) {
  struct Case {
    const char* name;
    std::optional<std::string> selection;
    std::string shown;
    const char* line;
  };
  for (const Case& c : {
           Case{"selected", "  hello there \n", "hello there",
                "capture_selected_text: primary selection len=15, result_len=11"},
           Case{"nothing selected", std::nullopt, "",
                "capture_selected_text: primary selection: nothing selected, or it cannot be read"},
       }) {
    TestApp t;
    VirtualPace pace;
    t.windows.create_floating_window();
    t.foreground.keys_reach = false;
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
    EXPECT_FALSE(t.state.target_window().keys_reach) << c.name;
    ASSERT_EQ(t.windows.events.size(), 1u) << c.name;
    EXPECT_EQ(t.windows.events[0].payload, c.shown) << c.name;
  }
}

TEST(HotkeyFlow, UnopenableStoreEndsTheFlowAfterOneLine) {
  TestApp t;
  struct NoConfigFolder final : Paths {
    explicit NoConfigFolder(Paths& real) : real(real) {}
    std::optional<std::filesystem::path> config_dir() override { return std::nullopt; }
    std::optional<std::filesystem::path> log_dir() override { return real.log_dir(); }
    Paths& real;
  } paths(t.paths);
  StoreRegistry stores(paths, t.files);
  AppContext without_store(t.platform, t.state, stores, t.log, t.tasks);
  VirtualPace pace;

  trigger_process_selected_text(without_store, pace);

  EXPECT_THAT(
      testing::log_messages(t),
      ElementsAre("trigger_process_selected_text: HOTKEY FIRED",
                  "trigger_process_selected_text: store open FAILED: the per-user configuration folder "
                  "cannot be resolved"));
  EXPECT_TRUE(t.keyboard.events.empty());
  EXPECT_TRUE(t.windows.events.empty());
}

TEST(ShowFloatingWindow, PlacementNeedsCursorAndMonitor) {
  struct Case {
    const char* name;
    std::optional<Point> cursor;
    std::optional<Rect> monitor;
    std::optional<Size> size;
    std::optional<Point> position;
  };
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
    EXPECT_EQ(pace.waits, std::vector{kShowAfterEventDelay}) << c.name << ": no page reports, the bound";
  }
}

// The window shows as soon as the page reports the text rendered, not after a fixed wait.
TEST(ShowFloatingWindow, ShowsWhenThePageHasRenderedTheText) {
  TestApp t;
  VirtualPace pace;
  std::vector<std::string> order;
  pace.on_sleep = [&] {
    if (pace.elapsed() == 4ms) {
      order = t.windows.calls;
      t.state.floating_renders().add();
    }
  };
  show_floating_window(t.app, "text", pace);
  EXPECT_THAT(pace.waits, ElementsAre(4ms));
  EXPECT_THAT(order, ElementsAre("create_floating_window")) << "not shown before the page rendered";
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
}

TEST(ShowFloatingWindow, WithoutAWindowNothingIsEmittedOrShown) {
  TestApp t;
  VirtualPace pace;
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
  for (int i = 0; i < 200 && t.windows.is_visible(kFloatingLabel); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
  EXPECT_TRUE(t.keyboard.events.empty()) << "nothing is captured";
}

}  // namespace
}  // namespace wordloom
