// Selection capture, the hotkey flow and paste-back on a real X session, with the fixture
// editor standing in for the user's application.

#include <gmock/gmock.h>

#include <regex>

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

class X11Session : public ::testing::Test {
 protected:
  void SetUp() override { WORDLOOM_REQUIRE_DISPLAY(); }

  // "abc" (or other contents) put on the clipboard by another program.
  void clipboard_from_elsewhere(const std::string& content, const std::string& type = "UTF8_STRING") {
    auto file = d.dir.path() / "previous.bin";
    testing::write_file(file, content);
    testing::xclip_put(file, type);
    ASSERT_TRUE(testing::eventually([&] { return xclip_get(type) == content; }));
  }

  std::unique_ptr<FixtureEditor> editor(std::string title, std::string text, std::string select,
                                        std::string window_class = "", bool terminal = false) {
    FixtureEditor::Options options;
    options.title = std::move(title);
    options.text = std::move(text);
    options.select = std::move(select);
    options.window_class = std::move(window_class);
    options.terminal = terminal;
    auto fixture = std::make_unique<FixtureEditor>(d.dir, std::move(options));
    EXPECT_TRUE(fixture->ready()) << "the fixture editor did not come up";
    return fixture;
  }

  DesktopApp d;
};

TEST_F(X11Session, CapturesTheSelectionAndPutsThePreviousClipboardBack) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture hello", "hello world", "0:5");

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

  EXPECT_EQ(xclip_get(), "abc");
  auto log = d.log_messages();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "capture_selected_text: START");
  EXPECT_EQ(log[1], "capture_selected_text: previous clipboard len=3");
  EXPECT_EQ(log[2], "capture_selected_text: sentinel written=true");
  EXPECT_THAT(log[3], MatchesRegex("capture_selected_text: clipboard changed after [0-9]+ polls, len=5"));
  EXPECT_EQ(log[4], "capture_selected_text: DONE result_len=5");
  EXPECT_FALSE(d.keyboard->any_key_down()) << "no key is left down";
}

TEST_F(X11Session, NothingSelectedGivesAnEmptyTextAfterThePollWindow) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture nothing", "hello world", "");

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

  EXPECT_EQ(xclip_get(), "abc");
  auto log = d.log_messages();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_THAT(log[3],
              MatchesRegex("capture_selected_text: TIMEOUT after [0-9]+ polls. Final='__wdlm_[0-9a-f]{32}'"));
}

TEST_F(X11Session, AnImageOnTheClipboardSurvivesACapture) {
  std::string image = "\x89PNG\r\n\x1a\n";
  for (unsigned i = 0; i < (600u << 10); ++i) image.push_back(static_cast<char>(i * 7919u % 251u));
  clipboard_from_elsewhere(image, "image/png");
  auto notes = editor("Capture over image", "hello world", "0:5");

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

  EXPECT_TRUE(xclip_get("image/png") == image) << "the image came back byte for byte";
  EXPECT_EQ(d.log_messages()[1], "capture_selected_text: previous clipboard len=0");
}

TEST_F(X11Session, AHeldShiftDoesNotTurnTheCopyIntoAnotherShortcut) {
  clipboard_from_elsewhere("abc");
  auto notes = editor("Capture with shift", "hello world", "0:5");
  shell("xdotool keydown shift");

  const std::string captured = capture_selected_text(d.app, KeyTarget::Application);
  shell("xdotool keyup shift");

  EXPECT_EQ(captured, "hello");
  EXPECT_EQ(notes->keys(), "ctrl+c\n");
  EXPECT_THAT(d.log_messages(), ::testing::Contains("send_copy_keystrokes: keys still held after 1000 ms, "
                                                    "modifiers released"));
  EXPECT_EQ(xclip_get(), "abc");
}

TEST_F(X11Session, HotkeyFlowRecordsTheSourceWindowAndShowsTheText) {
  auto notes = editor("Notes \u2014 Fixture \u2713", "hello world", "6:11");

  trigger_process_selected_text(d.app);

  const TargetWindow source = d.state.target_window();
  EXPECT_EQ(source.title, "Notes \u2014 Fixture \u2713");
  EXPECT_EQ(source.pid, std::to_string(notes->pid()));
  EXPECT_EQ(source.path, std::filesystem::canonical(notes->program()).string());
  ASSERT_EQ(d.windows.events.size(), 1u);
  EXPECT_EQ(d.windows.events[0].payload, "world");
  EXPECT_TRUE(d.windows.is_visible(kFloatingLabel));
}

TEST_F(X11Session, ForegroundQueryReadsTheClassHint) {
  auto notes = editor("Class hint", "x", "", "fixture-notes:FixtureNotes");
  auto info = d.foreground->query();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->window.title, "Class hint");
  EXPECT_EQ(info->window_instance, "fixture-notes");
  EXPECT_EQ(info->window_class, "FixtureNotes");
}

TEST_F(X11Session, PasteReplacesTheSelection) {
  auto notes = editor("Paste target", "hello world", "6:11");

  EXPECT_EQ(d.table.run("paste_text", {{"text", "there"}}).value, json({{"success", true}}));

  EXPECT_TRUE(testing::eventually([&] { return notes->text() == "hello there"; })) << notes->text();
  EXPECT_EQ(notes->keys(), "ctrl+v\n");
  EXPECT_EQ(xclip_get(), "there") << "the pasted text stays on the clipboard";
}

TEST_F(X11Session, PasteHtmlOffersHtmlAndPlainTextToOtherPrograms) {
  auto notes = editor("Paste html", "hello world", "6:11");

  d.table.run("paste_html", {{"html", "<b>there</b>"}, {"text", "there"}});

  EXPECT_TRUE(testing::eventually([&] { return notes->text() == "hello there"; })) << notes->text();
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
  EXPECT_EQ(terminal->keys(), "ctrl+shift+c\nctrl+shift+v\n");
}

}  // namespace
}  // namespace wordloom
