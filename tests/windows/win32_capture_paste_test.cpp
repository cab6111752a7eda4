// Selection capture, the hotkey flow and paste-back through the core with Windows' own input and
// clipboard, the fixture editor (a plain EDIT control) standing in for the user's application;
// and what the foreground window query reports about it.

#include <gmock/gmock.h>

#include "flows/hotkey_flow.h"
#include "flows/selection_capture.h"
#include "win32_test_support.h"

namespace wordloom {
namespace {

using ::testing::Contains;
using testing::DesktopApp;
using testing::FixtureEdit;
using ::testing::HasSubstr;
using testing::kBinaryData;
using testing::kBinaryFormat;
using testing::kBinaryFormatName;
using ::testing::MatchesRegex;
using testing::put_on_clipboard;
using testing::read_elsewhere;
using testing::unicode_text_bytes;

// Presses Shift as a user holding it down would, and waits until it stays down. Under wine a
// window that gains the X input focus takes over the X server's key state, which lets go of
// keys sent just before; Shift is pressed again until it outlasts that.
bool hold_shift(Keyboard& user) {
  int polls_down = 0;
  return testing::eventually([&] {
    if (GetAsyncKeyState(VK_SHIFT) < 0) return ++polls_down >= 10;
    polls_down = 0;
    user.send(Key::Shift, KeyDirection::Press);
    return false;
  });
}

class Win32CapturePaste : public ::testing::Test {
 protected:
  std::unique_ptr<FixtureEdit> editor(const FixtureEdit::Options& options) {
    auto fixture = std::make_unique<FixtureEdit>(d.dir, options);
    EXPECT_TRUE(fixture->ready()) << "the fixture editor did not come up";
    return fixture;
  }

  DesktopApp d;
};

TEST_F(Win32CapturePaste, CapturesTheSelectionAndPutsThePreviousClipboardBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, std::string>> previous;
    std::map<std::string, std::string> read_back;  // by format, as another program reads it
  };
  const Case cases[] = {
      {"text", {{CF_UNICODETEXT, unicode_text_bytes("abc \u00e9")}}, {{"CF_UNICODETEXT", "abc \u00e9"}}},
      {"binary data of a registered format",
       {{kBinaryFormat, kBinaryData}},
       {{kBinaryFormatName, kBinaryData}}},
      {"an empty clipboard", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(put_on_clipboard(c.previous));
    auto notes = editor({"Capture", "hello world", "0:5", ""});
    ASSERT_TRUE(notes->ready());

    EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

    EXPECT_EQ(notes->keys(), "ctrl+c\n");
    EXPECT_FALSE(d.keyboard->any_key_down()) << "no key is left down";
    for (const auto& [format, data] : c.read_back) EXPECT_EQ(read_elsewhere(d.dir, format), data) << format;
    if (c.read_back.empty()) {
      EXPECT_EQ(CountClipboardFormats(), 0);
    }
  }
}

TEST_F(Win32CapturePaste, NothingSelectedGivesAnEmptyTextAndThePreviousClipboardBack) {
  ASSERT_TRUE(put_on_clipboard({{CF_UNICODETEXT, unicode_text_bytes("abc")}}));
  auto notes = editor({"Capture nothing", "hello world", "none", ""});
  ASSERT_TRUE(notes->ready());

  EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "");

  EXPECT_EQ(notes->keys(), "ctrl+c\n");
  EXPECT_EQ(read_elsewhere(d.dir, "CF_UNICODETEXT"), "abc");
  EXPECT_THAT(
      d.log_messages(),
      Contains(MatchesRegex(R"(capture_selected_text: TIMEOUT after \d+ polls. Final='__wdlm_\w+')")));
}

TEST_F(Win32CapturePaste, AHeldShiftIsLetGoSoTheCopyStaysCtrlC) {
  ASSERT_TRUE(put_on_clipboard({{CF_UNICODETEXT, unicode_text_bytes("abc")}}));
  auto notes = editor({"Capture with shift", "hello world", "0:5", ""});
  ASSERT_TRUE(notes->ready());
  windows::SendInputKeyboard user;
  ASSERT_TRUE(hold_shift(user));

  const std::string captured = capture_selected_text(d.app, KeyTarget::Application);
  user.send(Key::Shift, KeyDirection::Release);

  EXPECT_EQ(captured, "hello");
  EXPECT_EQ(notes->keys(), "ctrl+c\n");
  EXPECT_THAT(d.log_messages(), Contains("send_copy_keystrokes: keys still held after 1000 ms, "
                                         "modifiers released"));
  EXPECT_EQ(read_elsewhere(d.dir, "CF_UNICODETEXT"), "abc");
}

TEST_F(Win32CapturePaste, HotkeyFlowRecordsTheSourceWindowAndShowsTheText) {
  auto notes = editor({"Notes \u2014 Fixture \u2713", "hello world", "6:11", ""});
  ASSERT_TRUE(notes->ready());

  trigger_process_selected_text(d.app);

  const TargetWindow source = d.state.target_window();
  EXPECT_EQ(source.title, "Notes \u2014 Fixture \u2713");
  EXPECT_EQ(source.pid, std::to_string(notes->pid()));
  EXPECT_TRUE(std::filesystem::equivalent(win32::to_wide(source.path), notes->program())) << source.path;
  ASSERT_EQ(d.windows.events.size(), 1u);
  EXPECT_EQ(d.windows.events[0].payload, "world");
  EXPECT_TRUE(d.windows.is_visible(kFloatingLabel));
}

TEST_F(Win32CapturePaste, PasteReplacesTheSelectionAndTheResultStaysOnTheClipboard) {
  struct Case {
    const char* command;
    json arguments;
    std::string html_fragment;  // "" when no HTML is offered
  };
  const Case cases[] = {
      {"paste_text", {{"text", "th\u00e9re"}}, ""},
      {"paste_formatted_text", {{"text", "th\u00e9re"}, {"formattingMode", "plain"}}, ""},
      {"paste_html", {{"html", "<b>th\u00e9re</b>"}, {"text", "th\u00e9re"}}, "<b>th\u00e9re</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto notes = editor({"Paste target", "hello world", "6:11", ""});
    ASSERT_TRUE(notes->ready());

    EXPECT_EQ(d.table.run(c.command, c.arguments).value, json({{"success", true}}));

    EXPECT_TRUE(testing::eventually([&] { return notes->text() == "hello th\u00e9re"; })) << notes->text();
    EXPECT_EQ(notes->keys(), "ctrl+v\n");
    EXPECT_EQ(read_elsewhere(d.dir, "CF_UNICODETEXT"), "th\u00e9re");
    const auto html = read_elsewhere(d.dir, "HTML Format");
    if (c.html_fragment.empty()) {
      EXPECT_EQ(html, std::nullopt);
    } else {
      EXPECT_THAT(html.value_or(""),
                  HasSubstr("<!--StartFragment-->" + c.html_fragment + "<!--EndFragment-->"));
    }
  }
}

TEST_F(Win32CapturePaste, AConsoleWindowGetsCtrlShiftCAndCtrlShiftV) {
  auto console = editor({"Console", "dir /w", "0:3", "ConsoleWindowClass"});
  ASSERT_TRUE(console->ready());

  trigger_process_selected_text(d.app);
  ASSERT_EQ(d.windows.events.size(), 1u);
  EXPECT_EQ(d.windows.events[0].payload, "dir");
  EXPECT_EQ(console->keys(), "ctrl+shift+c\n") << "no Ctrl+C that would interrupt the console's program";

  d.table.run("paste_text", {{"text", "echo hi"}});
  EXPECT_TRUE(testing::eventually([&] { return console->text().find("echo hi") != std::string::npos; }))
      << console->text();
  EXPECT_EQ(console->keys(), "ctrl+shift+c\nctrl+shift+v\n");
}

TEST(Win32ForegroundWindow, ReportsTheTitleProcessAndClassOfTheFixture) {
  // A character outside the Basic Multilingual Plane: two UTF-16 units, four UTF-8 bytes.
  const auto clefs = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\U0001D11E";
    return text;
  };
  struct Case {
    const char* what;
    std::string title;
    std::string class_name;  // "" for the fixture's own
    std::string reported_title;
    bool terminal;
  };
  const Case cases[] = {
      {"an application", "Notes \u2014 Fixture \u2713", "", "Notes \u2014 Fixture \u2713", false},
      {"a long title, cut at 255 characters", clefs(300), "", clefs(255), false},
      {"a console window", "Console", "ConsoleWindowClass", "Console", true},
      {"a mintty window", "mintty", "mintty", "mintty", true},
  };
  testing::TempDir dir;
  windows::Win32ForegroundWindow foreground;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureEdit notes(dir, {c.title, "x", "", c.class_name});
    ASSERT_TRUE(notes.ready());

    const auto info = foreground.query();

    ASSERT_TRUE(info);
    EXPECT_EQ(info->window.title, c.reported_title);
    EXPECT_EQ(info->window.pid, std::to_string(notes.pid()));
    EXPECT_TRUE(std::filesystem::equivalent(win32::to_wide(info->window.path), notes.program()))
        << info->window.path;
    EXPECT_EQ(info->window_class, c.class_name.empty() ? "WordloomFixtureEdit" : c.class_name);
    EXPECT_EQ(info->is_terminal, c.terminal);
  }
}

}  // namespace
}  // namespace wordloom
