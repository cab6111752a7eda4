// Selection capture against the fake clipboard and keyboard, on a virtual clock.

#include "flows/selection_capture.h"

#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <regex>

#include "flow_test_support.h"
#include "unicode_text.h"

namespace wordloom {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeApplication;
using testing::TestApp;
using testing::VirtualPace;

constexpr const char* kText = fake::Clipboard::kText;

TEST(SelectionCapture, CopiesTheSelectionAndPutsThePreviousClipboardBack) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  FakeApplication editor(t, pace, "hello");

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");

  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
  EXPECT_EQ(t.keyboard.events, testing::copy_keys());
  EXPECT_THAT(testing::log_messages(t),
              ElementsAre("capture_selected_text: START", "capture_selected_text: previous clipboard len=3",
                          "capture_selected_text: sentinel written=true",
                          "capture_selected_text: clipboard changed after 0 ms, len=5",
                          "capture_selected_text: DONE result_len=5"));
  // The clipboard reports its changes: no settling, and the copy is read the moment it lands.
  EXPECT_THAT(pace.sleeps, ElementsAre());
  EXPECT_THAT(pace.waits, ElementsAre(0ms));
}

// Where the clipboard cannot be watched, the sentinel settles and the flow polls.
TEST(SelectionCapture, PollsWhereTheClipboardReportsNoChanges) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.changes_known = false;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  FakeApplication editor(t, pace, "hello");

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");

  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
  EXPECT_EQ(testing::log_messages(t)[3], "capture_selected_text: clipboard changed after 10 ms, len=5");
  EXPECT_THAT(pace.sleeps, ElementsAre(50ms, 50ms, 10ms));
  EXPECT_THAT(pace.waits, ElementsAre());
}

TEST(SelectionCapture, ASlowCopyIsStillCaughtAndTheWaitIsLogged) {
  struct Case {
    bool changes_known;
    std::chrono::milliseconds delay;
    const char* line;
  };
  const Case cases[] = {
      {true, 300ms, "capture_selected_text: clipboard changed after 300 ms, len=5"},
      {true, 799ms, "capture_selected_text: clipboard changed after 799 ms, len=5"},
      {false, 70ms, "capture_selected_text: clipboard changed after 70 ms, len=5"},
      {false, 65ms, "capture_selected_text: clipboard changed after 70 ms, len=5"},  // seen at the next poll
  };
  for (const Case& c : cases) {
    TestApp t;
    VirtualPace pace;
    t.clipboard.changes_known = c.changes_known;
    FakeApplication slow_editor(t, pace, "hello", c.delay);
    EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello") << c.line;
    EXPECT_EQ(testing::log_messages(t)[3], c.line);
  }
}

// A clipboard manager takes over every new clipboard content, the sentinel too: its change is no
// copy, and the editor's copy after it still is.
TEST(SelectionCapture, AClipboardManagerTakingOverTheSentinelIsNotACopy) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  FakeApplication editor(t, pace, "hello", 50ms);
  t.keyboard.on_send = [&, copy = t.keyboard.on_send](Key key, KeyDirection direction) {
    if (key == Key::Control && direction == KeyDirection::Press)
      t.clipboard.put_from_elsewhere(t.clipboard.contents());  // the manager re-offers the sentinel
    copy(key, direction);
  };

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");
  EXPECT_EQ(testing::log_messages(t)[3], "capture_selected_text: clipboard changed after 50 ms, len=5");
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
}

struct Selection {
  const char* name;
  std::string previous;
  std::string selection;
  std::string result;
};

class CapturedSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(CapturedSelection, IsTrimmedAndLogsItsLengths) {
  const Selection& c = GetParam();
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, c.previous}});
  FakeApplication editor(t, pace, c.selection);

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), c.result);

  auto log = testing::log_messages(t);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "capture_selected_text: previous clipboard len=" + std::to_string(c.previous.size()));
  EXPECT_EQ(log[3],
            "capture_selected_text: clipboard changed after 0 ms, len=" + std::to_string(c.selection.size()));
  EXPECT_EQ(log[4], "capture_selected_text: DONE result_len=" + std::to_string(c.result.size()));
  EXPECT_EQ(t.clipboard.read_text(), c.previous);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CapturedSelection,
    ::testing::Values(
        // The sentinel sits in between, so a selection equal to the previous clipboard is still seen.
        Selection{"SameAsPrevious", "hello", "hello", "hello"},
        Selection{"SpacesAround", "abc", "  two words \n", "two words"},
        Selection{"UnicodeSpacesAround", "", "\u00a0\u3000caf\u00e9\u2003\t", "caf\u00e9"},
        Selection{"OnlySpace", "abc", " \n\t ", ""},
        Selection{"MultiByteLengths", "\u00e9", "\u00fcber", "\u00fcber"}),
    [](const auto& info) { return info.param.name; });

TEST(SelectionCapture, NothingCopiedTimesOutAfterTheWaitWindow) {
  for (bool changes_known : {true, false}) {
    TestApp t;
    VirtualPace pace;
    t.clipboard.changes_known = changes_known;
    t.clipboard.put_from_elsewhere({{kText, "abc"}});

    EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "");

    auto log = testing::log_messages(t);
    ASSERT_EQ(log.size(), 5u);
    const std::string sentinel = testing::sentinel_in(log[3]);
    EXPECT_EQ(log[3], "capture_selected_text: TIMEOUT after 800 ms. Final='" + sentinel + "'");
    EXPECT_TRUE(std::regex_match(sentinel, std::regex("__wdlm_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")))
        << sentinel;
    EXPECT_EQ(log[4], "capture_selected_text: DONE result_len=0");
    EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
    // Polling adds the sentinel's 100 ms of settling.
    EXPECT_EQ(pace.elapsed(), changes_known ? 800ms : 900ms);
  }
}

// A marker another capture left on the clipboard is nobody's text: it is not put back afterwards
// (the clipboard is left empty), whether the application copies or not.
TEST(SelectionCapture, APreviousClipboardThatIsAMarkerIsNotPutBack) {
  for (bool copies : {true, false}) {
    TestApp t;
    VirtualPace pace;
    t.clipboard.put_from_elsewhere({{kText, make_sentinel()}, {"UTF8_STRING", "same"}});
    std::optional<FakeApplication> editor;
    if (copies) editor.emplace(t, pace, "hello");

    EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), copies ? "hello" : "");

    EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot{}) << (copies ? "copied" : "timeout");
    EXPECT_EQ(testing::log_messages(t)[2],
              "capture_selected_text: previous clipboard is a capture marker: it will be emptied, not restored");
  }
}

// Another capture's marker landing on the clipboard meanwhile is no copy; the copy after it is.
TEST(SelectionCapture, AnotherCapturesMarkerIsNotTheCopy) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  FakeApplication editor(t, pace, "hello", 100ms);
  pace.on_sleep = [&, copy_later = pace.on_sleep] {
    if (pace.elapsed() == 50ms) t.clipboard.put_from_elsewhere({{kText, make_sentinel()}});
    copy_later();
  };

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");
  EXPECT_EQ(testing::log_messages(t)[3], "capture_selected_text: clipboard changed after 100 ms, len=5");
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
}

// Whatever ends the capture, an exception from the platform included, the marker does not stay.
TEST(SelectionCapture, AnExceptionStillPutsThePreviousClipboardBack) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  int reads = 0;
  t.clipboard.before_read = [&] {
    if (++reads == 3) throw std::runtime_error("the clipboard's owner went away");  // while waiting
  };
  pace.on_sleep = [&] {
    if (pace.elapsed() == 10ms) t.clipboard.put_from_elsewhere(t.clipboard.contents());
  };
  EXPECT_THROW(capture_selected_text(t.app, KeyTarget::Application, pace), std::runtime_error);
  t.clipboard.before_read = nullptr;
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
}

TEST(SelectionCapture, TimeoutPreviewIsCutBeforeAPartialCharacter) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.changes_known = false;
  // 39 ASCII bytes, then "é" on bytes 40-41, then more: 50 bytes in all.
  const std::string late_copy = std::string(39, 'x') + "\u00e9" + std::string(9, 'y');
  ASSERT_EQ(late_copy.size(), 50u);
  // The copy lands just after the last poll: reads are previous text, the sentinel check,
  // 80 polls, then the final read of the timeout line.
  int reads = 0;
  t.clipboard.before_read = [&] {
    if (++reads == 83) t.clipboard.put_from_elsewhere({{kText, late_copy}});
  };

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "");
  EXPECT_EQ(testing::log_messages(t)[3],
            "capture_selected_text: TIMEOUT after 800 ms. Final='" + std::string(39, 'x') + "'");
}

TEST(Utf8Prefix, CutsBackToTheLastWholeCharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string prefix;
  };
  const Case cases[] = {
      {"abc", 40, "abc"},
      {std::string(40, 'a') + "b", 40, std::string(40, 'a')},
      {std::string(39, 'a') + "\u00e9", 40, std::string(39, 'a')},             // 2-byte char over the limit
      {std::string(38, 'a') + "\u00e9", 40, std::string(38, 'a') + "\u00e9"},  // ends exactly at the limit
      {std::string(38, 'a') + "\u20ac", 40, std::string(38, 'a')},             // 3-byte char
      {std::string(37, 'a') + "\U0001F600", 40, std::string(37, 'a')},         // 4-byte char
      {"\u20ac", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.limit), c.prefix) << c.text;
}

TEST(SelectionCapture, FailedKeystrokesRestoreAndReportTheInteractionFailure) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  t.keyboard.fail_event = 1;  // the "c" click

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "__windows_interaction_failed__");

  EXPECT_THAT(testing::log_messages(t),
              ElementsAre("capture_selected_text: START", "capture_selected_text: previous clipboard len=3",
                          "capture_selected_text: sentinel written=true",
                          "capture_selected_text: Ctrl+C FAILED, restoring clipboard"));
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "abc"}}));
  EXPECT_EQ(t.keyboard.events, testing::copy_keys()) << "Control is let go after the failed letter";
}

// A press reported as failed may still have gone through: it is let go, and nothing else is typed.
TEST(SelectionCapture, FailedControlPressIsReleasedAndNothingElseSent) {
  TestApp t;
  VirtualPace pace;
  t.keyboard.fail_event = 0;
  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "__windows_interaction_failed__");
  EXPECT_THAT(t.keyboard.events, ElementsAre(fake::KeyEvent{Key::Control, KeyDirection::Press},
                                             fake::KeyEvent{Key::Control, KeyDirection::Release}));
}

// Every event of the terminal chord failing in turn: whatever was pressed is released again.
TEST(SelectionCapture, NoFailedEventLeavesAKeyDown) {
  for (std::size_t failing = 0; failing < 5; ++failing) {
    TestApp t;
    VirtualPace pace;
    t.keyboard.fail_event = failing;
    capture_selected_text(t.app, KeyTarget::Terminal, pace);
    std::map<Key, int> down;
    for (const fake::KeyEvent& event : t.keyboard.events) {
      if (event.direction == KeyDirection::Press) ++down[event.key];
      if (event.direction == KeyDirection::Release) down[event.key] = 0;
    }
    for (const auto& [key, presses] : down) EXPECT_EQ(presses, 0) << "failing event " << failing;
  }
}

TEST(SelectionCapture, UnwritableClipboardReturnsWhatItAlreadyHeld) {
  TestApp t;
  VirtualPace pace;
  t.clipboard.put_from_elsewhere({{kText, "abc"}});
  t.clipboard.writes_fail = true;

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "abc");
  auto log = testing::log_messages(t);
  EXPECT_EQ(log[2], "capture_selected_text: sentinel written=false");
  // Without a sentinel there is no change to wait for: the flow polls as it always did.
  EXPECT_EQ(log[3], "capture_selected_text: clipboard changed after 10 ms, len=3");
}

TEST(SelectionCapture, RestoresEveryFormatOfThePreviousClipboard) {
  const ClipboardSnapshot kinds[] = {
      {{"image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)}},
      {{"text/html", "<b>rich</b>"}, {kText, "rich"}},
      {{"text/uri-list", "file:///home/me/a.txt\r\n"},
       {"x-special/gnome-copied-files", "copy\nfile:///home/me/a.txt"}},
      {},  // an empty clipboard stays empty rather than keeping the sentinel
  };
  for (const ClipboardSnapshot& previous : kinds) {
    TestApp t;
    VirtualPace pace;
    t.clipboard.put_from_elsewhere(previous);
    FakeApplication editor(t, pace, "hello");
    EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");
    EXPECT_EQ(t.clipboard.contents(), previous);
  }
}

TEST(SelectionCapture, TimeoutAndFailureRestoreNonTextContentsToo) {
  const ClipboardSnapshot image = {{"image/png", "PNG"}};
  for (bool keys_fail : {false, true}) {
    TestApp t;
    VirtualPace pace;
    t.clipboard.put_from_elsewhere(image);
    if (keys_fail) t.keyboard.fail_event = 0;
    capture_selected_text(t.app, KeyTarget::Application, pace);
    EXPECT_EQ(t.clipboard.contents(), image) << (keys_fail ? "keys failed" : "timeout");
  }
}

TEST(SelectionCapture, WaitsForTheUsersKeysBeforeCopying) {
  TestApp t;
  VirtualPace pace;
  FakeApplication editor(t, pace, "hello");
  t.keyboard.keys_down_for_queries = 3;  // the hotkey is let go 30 ms after the sentinel

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");
  EXPECT_EQ(t.keyboard.modifier_releases, 0);
  EXPECT_THAT(pace.sleeps, ElementsAre(10ms, 10ms, 10ms));
  EXPECT_EQ(testing::log_messages(t).size(), 5u) << "no extra line when the keys come up in time";
}

TEST(SelectionCapture, KeysHeldPastTheLimitHaveTheirModifiersReleased) {
  TestApp t;
  VirtualPace pace;
  FakeApplication editor(t, pace, "hello");
  t.keyboard.keys_down_for_queries = 1000;

  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Application, pace), "hello");
  EXPECT_EQ(t.keyboard.modifier_releases, 1);
  EXPECT_EQ(t.keyboard.events, testing::copy_keys());
  auto log = testing::log_messages(t);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[3], "send_copy_keystrokes: keys still held after 1000 ms, modifiers released");
  EXPECT_EQ(pace.elapsed(), 1000ms);
}

TEST(SelectionCapture, TerminalsGetShiftAdded) {
  TestApp t;
  VirtualPace pace;
  FakeApplication terminal(t, pace, "ls -l");
  EXPECT_EQ(capture_selected_text(t.app, KeyTarget::Terminal, pace), "ls -l");
  EXPECT_THAT(t.keyboard.events, ElementsAre(fake::KeyEvent{Key::Control, KeyDirection::Press},
                                             fake::KeyEvent{Key::Shift, KeyDirection::Press},
                                             fake::KeyEvent{Key::C, KeyDirection::Click},
                                             fake::KeyEvent{Key::Shift, KeyDirection::Release},
                                             fake::KeyEvent{Key::Control, KeyDirection::Release}));
}

TEST(Sentinel, IsFreshEachTime) {
  const std::string a = make_sentinel();
  EXPECT_EQ(a.size(), 39u);
  EXPECT_NE(a, make_sentinel());
}

}  // namespace
}  // namespace wordloom
