// Selection capture, the hotkey flow and paste-back on a real X session, with the fixture
// editor standing in for the user's application.

#include <gmock/gmock.h>

#include <regex>
#include <thread>

#include "flows/hotkey_flow.h"
#include "flows/selection_capture.h"
#include "x11_test_support.h"

namespace wordloom {
namespace {

using testing::DesktopApp;
using ::testing::ElementsAre;
using testing::FixtureEditor;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::shell;
using testing::xclip_get;

// The tests share one pattern: put known content on the clipboard, open an editor with a text and
// a selection, run a flow, then check the real clipboard, the keys the editor recorded and the
// log. The order counts, because the flows act on the window that has the focus, which is the
// editor opened last.
class X11Session : public ::testing::Test {
 protected:
  void SetUp() override { WORDLOOM_REQUIRE_DISPLAY(); }

  // "abc" (or other contents) put on the clipboard by another program.
  void clipboard_from_elsewhere(const std::string& content, const std::string& type = "UTF8_STRING") {
    // The content goes through a file, so binary data such as an image passes unchanged.
    auto file = d.dir.path() / "previous.bin";
    testing::write_file(file, content);
    testing::xclip_put(file, type);
    // Another process takes over the clipboard, so this waits until the content can be read back.
    // A failure here ends this helper only; the calling test goes on.
    ASSERT_TRUE(testing::eventually([&] { return xclip_get(type) == content; }));
  }

  // `select` is a start and an end offset, the end excluded: in "hello world", "0:5" is "hello"
  // and "6:11" is "world". An empty string selects nothing.
  std::unique_ptr<FixtureEditor> editor(std::string title, std::string text, std::string select,
                                        std::string window_class = "", bool terminal = false) {
    FixtureEditor::Options options;
    options.title = std::move(title);
    options.text = std::move(text);
    options.select = std::move(select);
    options.window_class = std::move(window_class);
    options.terminal = terminal;
    return editor(std::move(options));
  }
  std::unique_ptr<FixtureEditor> editor(FixtureEditor::Options options) {
    auto fixture = std::make_unique<FixtureEditor>(d.dir, std::move(options));
    // Non-fatal, so the caller gets the fixture even if it did not come up. The caller owns it,
    // which is why tests keep it in a variable even where they never read it.
    EXPECT_TRUE(fixture->ready()) << "the fixture editor did not come up";
    return fixture;
  }

  // The log line of `do_paste` that tells how the wait for the focus ended.
  std::string focus_line() {
    // The line about held keys also contains " after ", so it is skipped. The first match wins, so
    // a test that pastes twice must remove the log in between.
    for (const std::string& line : d.log_messages())
      if (line.rfind("paste_via_keystrokes: ", 0) == 0 && line.find(" after ") != std::string::npos &&
          line.find("keys still held") == std::string::npos)
        return line;
    return "";
  }

  DesktopApp d;
};

TEST_F(X11Session, CapturesTheSelectionAndPutsThePreviousClipboardBack) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture hello", "hello world", "0:5");

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

  EXPECT_EQ(xclip_get(), "abc");
  auto log = d.log_messages();
  // Fatal, because the lines are indexed below.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "capture_selected_text: START");
  EXPECT_EQ(log[1], "capture_selected_text: previous clipboard len=3");
  // The capture first replaces the clipboard with a marker of its own, so a copy shows as a change
  // even when the selected text equals what was there before. The lengths in the log are 3 for
  // "abc" and 5 for "hello".
  EXPECT_EQ(log[2], "capture_selected_text: sentinel written=true");
  EXPECT_THAT(log[3], MatchesRegex("capture_selected_text: clipboard changed after [0-9]+ ms, len=5"));
  EXPECT_EQ(log[4], "capture_selected_text: DONE result_len=5");
  EXPECT_FALSE(d.keyboard->any_key_down()) << "no key is left down";
}

TEST_F(X11Session, NothingSelectedGivesAnEmptyTextAfterThePollWindow) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture nothing", "hello world", "");

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "");
  // With nothing selected the editor copies nothing, the marker stays, and the capture can end
  // only when its window of 800 ms is over.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));

  EXPECT_EQ(xclip_get(), "abc");
  auto log = d.log_messages();
  ASSERT_EQ(log.size(), 5u);
  // Allows 800 to 899 ms. The final content is still the marker: `__wdlm_` and 32 hexadecimal
  // digits.
  EXPECT_THAT(
      log[3],
      MatchesRegex("capture_selected_text: TIMEOUT after 8[0-9][0-9] ms. Final='__wdlm_[0-9a-f]{32}'"));
}

// Programs that copy late or never: the capture waits for the copy up to its window, and the
// previous clipboard comes back either way.
TEST_F(X11Session, ASlowCopyIsCaughtAndNoCopyEndsWithTheWindow) {
  struct Case {
    const char* title;
    int copy_delay_ms;
    bool never_copy;
    std::string captured;
    std::string log_pattern;
  };
  // The slow copier answers after 300 ms, so the change must be seen between 300 and 799 ms,
  // inside the window. The other one never copies and has to run into the timeout.
  const Case cases[] = {
      {"Slow copier", 300, false, "hello",
       "capture_selected_text: clipboard changed after [3-7][0-9][0-9] ms, len=5"},
      {"Deaf copier", 0, true, "",
       "capture_selected_text: TIMEOUT after 8[0-9][0-9] ms. Final='__wdlm_[0-9a-f]{32}'"},
  };
  for (const Case& c : cases) {
    clipboard_from_elsewhere("abc");
    FixtureEditor::Options options{c.title, "hello world", "0:5"};
    options.copy_delay_ms = c.copy_delay_ms;
    options.never_copy = c.never_copy;
    auto notes = editor(options);
    // Both cases share one log, so it is removed to leave just the five lines of this capture.
    std::filesystem::remove(d.log_file());

    EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), c.captured) << c.title;

    // The shortcut arrived in both cases; what differs is how the program answered it.
    EXPECT_EQ(notes->keys(), "ctrl+c\n") << c.title;
    EXPECT_EQ(xclip_get(), "abc") << c.title;
    auto log = d.log_messages();
    ASSERT_EQ(log.size(), 5u) << c.title;
    EXPECT_THAT(log[3], MatchesRegex(c.log_pattern)) << c.title;
  }
}

// A clipboard manager that takes over every new clipboard content, the sentinel included: its
// change is not taken for the copy.
TEST_F(X11Session, AClipboardManagerTakingOverIsNotTakenForTheCopy) {
  // Started before the clipboard is filled, so it is already running for "abc" as well as for the
  // marker and the copy.
  testing::ClipboardPeer grabber(d.dir, "grabber");
  ASSERT_TRUE(grabber.ready());
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture beside a manager", "hello world", "0:5");
  std::filesystem::remove(d.log_file());

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

  // Polled, because the manager may still be taking over the restored text when the capture
  // returns.
  EXPECT_TRUE(testing::eventually([] { return xclip_get() == "abc"; })) << xclip_get();
  // The length shows which change ended the wait: 5 is "hello", whereas the marker would be 7 + 32
  // = 39.
  EXPECT_THAT(d.log_messages()[3],
              MatchesRegex("capture_selected_text: clipboard changed after [0-9]+ ms, len=5"));
}

TEST_F(X11Session, AnImageOnTheClipboardSurvivesACapture) {
  std::string image = "\x89PNG\r\n\x1a\n";
  // Appends 600 × 1024 = 614400 patterned bytes, so lost or shifted data would show. The product
  // exceeds 32 bits from i = 542363 on, which is well defined for unsigned numbers.
  for (unsigned i = 0; i < (600u << 10); ++i) image.push_back(static_cast<char>(i * 7919u % 251u));
  clipboard_from_elsewhere(image, "image/png");
  auto notes = editor("Capture over image", "hello world", "0:5");

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole image.
  EXPECT_TRUE(xclip_get("image/png") == image) << "the image came back byte for byte";
  // The logged length counts text, and an image offers none, so it is 0 although the image is kept
  // and restored.
  EXPECT_EQ(d.log_messages()[1], "capture_selected_text: previous clipboard len=0");
}

TEST_F(X11Session, AHeldShiftDoesNotTurnTheCopyIntoAnotherShortcut) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture with shift", "hello world", "0:5");
  // The key stays down until the matching `keyup`, as if the user were still holding the hotkey.
  shell("xdotool keydown shift");

  const std::string captured = capture_selected_text(d.app, KeyTarget::Application);
  // Let go before any check, so a failing one cannot leave Shift down in the session.
  shell("xdotool keyup shift");

  EXPECT_EQ(captured, "hello");
  // With Shift still counted, the editor would have recorded ctrl+shift+c.
  EXPECT_EQ(notes->keys(), "ctrl+c\n");
  EXPECT_THAT(d.log_messages(), ::testing::Contains("send_copy_keystrokes: keys still held after 1000 ms, "
                                                    "modifiers released"));
  EXPECT_EQ(xclip_get(), "abc");
}

TEST_F(X11Session, HotkeyFlowRecordsTheSourceWindowAndShowsTheText) {
  // The dash and the check mark lie outside Latin-1, so the title matches only if it is read as
  // Unicode.
  auto notes = editor("Notes \u2014 Fixture \u2713", "hello world", "6:11");

  trigger_process_selected_text(d.app);

  const TargetWindow source = d.state.target_window();
  EXPECT_EQ(source.title, "Notes \u2014 Fixture \u2713");
  EXPECT_EQ(source.pid, std::to_string(notes->pid()));
  // `canonical` resolves links, so the expected side is the real path of the running program.
  EXPECT_EQ(source.path, std::filesystem::canonical(notes->program()).string());
  ASSERT_EQ(d.windows.events.size(), 1u);
  EXPECT_EQ(d.windows.events[0].payload, "world");
  EXPECT_TRUE(d.windows.is_visible(kFloatingLabel));
}

TEST_F(X11Session, ForegroundQueryReadsTheClassHint) {
  // The class is given as instance and class joined by a colon, and the query must return them as
  // two separate fields.
  auto notes = editor("Class hint", "x", "", "fixture-notes:FixtureNotes");
  auto info = d.foreground->query();
  // Fatal, because the optional is dereferenced below.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->window.title, "Class hint");
  EXPECT_EQ(info->window_instance, "fixture-notes");
  EXPECT_EQ(info->window_class, "FixtureNotes");
}

TEST_F(X11Session, PasteReplacesTheSelection) {
  auto notes = editor("Paste target", "hello world", "6:11");

  EXPECT_EQ(d.table.run("paste_text", {{"text", "there"}}).value, json({{"success", true}}));

  // The editor handles the keystroke in its own process, possibly after the command has returned.
  EXPECT_TRUE(testing::eventually([&] { return notes->text() == "hello there"; })) << notes->text();
  EXPECT_EQ(notes->keys(), "ctrl+v\n");
  EXPECT_EQ(xclip_get(), "there") << "the pasted text stays on the clipboard";
}

// The paste waits for the focus to come back to the source window and types at once when it does,
// even into a program slow to take the focus in; when the source was closed, nothing is typed into
// the window that has the focus instead, and the result stays on the clipboard.
TEST_F(X11Session, PasteWaitsForTheSourceAndTypesIntoNoOtherWindow) {
  FixtureEditor::Options slow{"Slow to focus", "hello world", "6:11"};
  slow.slow_focus_in_ms = 300;
  auto source = editor(slow);
  // Recorded while the source still has the focus; opening the next editor takes it away. A failed
  // query falls back to an empty window with handle 0, which the next check catches.
  d.state.set_target_window(d.foreground->query().value_or(ForegroundInfo{}).window);
  ASSERT_NE(d.state.target_window().handle, 0u);
  auto other = editor("Other window", "untouched", "");  // has the focus, as the floating window would

  // The window manager gives the focus back 100 ms after the floating window hides.
  std::thread focus_back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    source->activate();
  });
  EXPECT_EQ(d.table.run("paste_text", {{"text", "there"}}).value, json({{"success", true}}));
  focus_back.join();

  EXPECT_TRUE(testing::eventually([&] { return source->text() == "hello there"; })) << source->text();
  EXPECT_THAT(focus_line(),
              MatchesRegex("paste_via_keystrokes: the source window has the focus after [0-9]+ ms"));
  EXPECT_EQ(other->keys(), "");

  // Now the source goes away before the next paste.
  other->activate();
  // The recorded target now names a window that no longer exists, while the other editor holds the
  // focus and would receive any stray keystroke.
  source->close();
  // `focus_line` returns the first match, which would otherwise be the line of the earlier paste.
  std::filesystem::remove(d.log_file());
  // Still a success, because the text reached the clipboard; `typed` set to false tells the caller
  // that the user has to paste it.
  EXPECT_EQ(d.table.run("paste_text", {{"text", "again"}}).value,
            json({{"success", true}, {"typed", false}}));

  EXPECT_THAT(focus_line(),
              MatchesRegex("paste_via_keystrokes: the source window was closed after [0-9]+ ms"));
  EXPECT_THAT(d.log_messages(),
              ::testing::Contains("do_paste: nothing typed, the result stays on the clipboard"));
  EXPECT_EQ(other->keys(), "") << "nothing typed into the window that has the focus";
  EXPECT_EQ(other->text(), "untouched");
  EXPECT_EQ(xclip_get(), "again");
}

TEST_F(X11Session, PasteHtmlOffersHtmlAndPlainTextToOtherPrograms) {
  auto notes = editor("Paste html", "hello world", "6:11");

  d.table.run("paste_html", {{"html", "<b>there</b>"}, {"text", "there"}});

  EXPECT_TRUE(testing::eventually([&] { return notes->text() == "hello there"; })) << notes->text();
  // TARGETS is the list of formats that the clipboard's owner offers to other programs.
  EXPECT_THAT(xclip_get("TARGETS"), HasSubstr("text/html"));
  EXPECT_EQ(xclip_get("text/html"), "<b>there</b>");
  EXPECT_EQ(xclip_get("UTF8_STRING"), "there");
}

TEST_F(X11Session, ATerminalGetsCtrlShiftCAndCtrlShiftV) {
  auto terminal = editor("Terminal", "ls -l /tmp", "0:5", "xterm:XTerm", /*terminal=*/true);

  trigger_process_selected_text(d.app);
  ASSERT_EQ(d.windows.events.size(), 1u);
  EXPECT_EQ(d.windows.events[0].payload, "ls -l");
  EXPECT_EQ(terminal->keys(), "ctrl+shift+c\n") << "no Ctrl+C that would interrupt the terminal's program";

  d.table.run("paste_text", {{"text", "echo hi"}});
  EXPECT_TRUE(testing::eventually([&] { return terminal->text().find("echo hi") != std::string::npos; }))
      << terminal->text();
  // The record keeps growing, so it holds the copy of the first flow followed by the paste.
  EXPECT_EQ(terminal->keys(), "ctrl+shift+c\nctrl+shift+v\n");
}

}  // namespace
}  // namespace wordloom
