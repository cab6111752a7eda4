// Selection capture, the hotkey flow and paste-back through the core with Windows' own input and
// clipboard, the fixture editor (a plain EDIT control) standing in for the user's application;
// and what the foreground window query reports about it.

#include <gmock/gmock.h>

#include <thread>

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

  // How many changes other programs have made to the clipboard, once the notices of those made so
  // far have been taken up (a read runs on the clipboard's thread after them).
  std::uint64_t clipboard_changes_elsewhere() {
    const EventCount* changes = d.clipboard->changes_elsewhere();
    if (!changes) return 0;
    d.clipboard->read_text();
    return changes->value();
  }

  // The log line of `do_paste` that tells how the wait for the focus ended.
  std::string focus_line() {
    for (const std::string& line : d.log_messages())
      if (line.rfind("paste_via_keystrokes: ", 0) == 0 && line.find(" after ") != std::string::npos &&
          line.find("keys still held") == std::string::npos)
        return line;
    return "";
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
    ASSERT_NE(d.clipboard->changes_elsewhere(), nullptr) << "the capture waits for the copy itself";
    const std::uint64_t changes_before = clipboard_changes_elsewhere();
    std::filesystem::remove(d.log_file());

    EXPECT_EQ(capture_selected_text(d.app, KeyTarget::Application), "hello");

    EXPECT_EQ(clipboard_changes_elsewhere(), changes_before + 1) << "the editor's copy, and only that";
    EXPECT_THAT(d.log_messages(),
                Contains(MatchesRegex(R"(capture_selected_text: clipboard changed after \d+ ms, len=5)")));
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
  EXPECT_THAT(d.log_messages(),
              Contains(MatchesRegex(R"(capture_selected_text: TIMEOUT after \d+ ms. Final='__wdlm_\w+')")));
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

// The paste waits for the focus to come back to the source window and types at once when it does;
// when the source was closed, nothing is typed into the window that has the focus instead, and the
// result stays on the clipboard.
TEST_F(Win32CapturePaste, PasteWaitsForTheSourceAndTypesIntoNoOtherWindow) {
  auto source = editor({"Paste source", "hello world", "6:11", ""});
  d.state.set_target_window(d.foreground->query().value_or(ForegroundInfo{}).window);
  ASSERT_NE(d.state.target_window().handle, 0u);
  auto other = editor({"Other window", "untouched", "", ""});  // in front, as the floating window would be
  ASSERT_TRUE(source->ready() && other->ready());
  ASSERT_TRUE(testing::eventually([&] { return d.foreground->focus_changes() != nullptr; }));

  // The focus comes back 100 ms after the floating window hides.
  std::thread focus_back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    source->bring_to_front();
  });
  EXPECT_EQ(d.table.run("paste_text", {{"text", "there"}}).value, json({{"success", true}}));
  focus_back.join();

  EXPECT_TRUE(testing::eventually([&] { return source->text() == "hello there"; })) << source->text();
  EXPECT_THAT(focus_line(),
              MatchesRegex(R"(paste_via_keystrokes: the source window has the focus after \d+ ms)"));
  EXPECT_EQ(other->keys(), "");

  // Now the source goes away before the next paste.
  ASSERT_TRUE(other->bring_to_front());
  source->close();
  std::filesystem::remove(d.log_file());
  EXPECT_EQ(d.table.run("paste_text", {{"text", "again"}}).value,
            json({{"success", true}, {"typed", false}}));

  EXPECT_THAT(focus_line(),
              MatchesRegex(R"(paste_via_keystrokes: the source window was closed after \d+ ms)"));
  EXPECT_THAT(d.log_messages(), Contains("do_paste: nothing typed, the result stays on the clipboard"));
  EXPECT_EQ(other->keys(), "") << "nothing typed into the window that has the focus";
  EXPECT_EQ(other->text(), "untouched");
  EXPECT_EQ(read_elsewhere(d.dir, "CF_UNICODETEXT"), "again");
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
    EXPECT_EQ(info->window.handle, reinterpret_cast<std::uintptr_t>(notes.window()));
    EXPECT_EQ(info->window.title, c.reported_title);
    EXPECT_EQ(info->window.pid, std::to_string(notes.pid()));
    EXPECT_TRUE(std::filesystem::equivalent(win32::to_wide(info->window.path), notes.program()))
        << info->window.path;
    EXPECT_EQ(info->window_class, c.class_name.empty() ? "WordloomFixtureEdit" : c.class_name);
    EXPECT_EQ(info->is_terminal, c.terminal);
  }
}

// The count the paste waits on: it stays off until the system has reported a foreground change,
// then moves with every one. (Windows reports each change; wine reports none, so under wine the
// fixtures report their own, as Windows would.)
TEST(Win32ForegroundWindow, CountsTheForegroundChangesTheSystemReports) {
  testing::TempDir dir;
  windows::Win32ForegroundWindow foreground;
  EXPECT_EQ(foreground.focus_changes(), nullptr) << "nothing reported yet";

  FixtureEdit first(dir, {"First", "x", "", ""});
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(testing::eventually([&] { return foreground.focus_changes() != nullptr; }));
  const EventCount& changes = *foreground.focus_changes();

  std::uint64_t before = changes.value();
  FixtureEdit second(dir, {"Second", "x", "", ""});
  ASSERT_TRUE(second.ready());
  EXPECT_TRUE(changes.wait_past(before, std::chrono::seconds(5))) << "a new window in front";

  before = changes.value();
  ASSERT_TRUE(first.bring_to_front());
  EXPECT_TRUE(changes.wait_past(before, std::chrono::seconds(5))) << "an older window brought back";
}

TEST(Win32ForegroundWindow, AWindowExistsUntilItIsClosed) {
  testing::TempDir dir;
  windows::Win32ForegroundWindow foreground;
  EXPECT_TRUE(foreground.window_exists(0)) << "an unknown window is taken to exist";

  HWND own =
      CreateWindowExW(0, L"STATIC", L"Own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  const auto own_handle = reinterpret_cast<std::uintptr_t>(own);
  EXPECT_TRUE(foreground.window_exists(own_handle));
  DestroyWindow(own);
  EXPECT_FALSE(foreground.window_exists(own_handle)) << "destroyed";

  FixtureEdit notes(dir, {"Closed later", "x", "", ""});
  ASSERT_TRUE(notes.ready());
  const auto handle = foreground.query().value_or(ForegroundInfo{}).window.handle;
  ASSERT_EQ(handle, reinterpret_cast<std::uintptr_t>(notes.window()));
  EXPECT_TRUE(foreground.window_exists(handle));
  notes.close();
  EXPECT_FALSE(foreground.window_exists(handle)) << "its program ended";
}

}  // namespace
}  // namespace wordloom
