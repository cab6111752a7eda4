// The paste engine and the paste commands against the fake clipboard, keyboard and windows.

#include <gmock/gmock.h>

#include "flow_test_support.h"
#include "flows/paste_engine.h"

namespace wordloom {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::TestApp;
using testing::VirtualPace;

// Drives a paste from start to end on fakes: do_paste hides the floating window, waits for the
// source window to get the focus back, types Ctrl+V and may then put the earlier clipboard back.
// The first tests call do_paste directly, and the later ones go through the command table, whose
// paste commands write the clipboard first. Time is virtual, so a test reads the waits from
// VirtualPace. Hooks on the fakes act in the middle of a paste, and the log lines show which path
// was taken.
constexpr const char* kText = fake::Clipboard::kText;

// Tests compare this with the whole list of events, so an extra key, a missing release or another
// order fails them.
std::vector<fake::KeyEvent> paste_keys() {
  return {{Key::Control, KeyDirection::Press},
          {Key::V, KeyDirection::Click},
          {Key::Control, KeyDirection::Release}};
}

TEST(DoPaste, HidesWaitsAndTypesCtrlV) {
  TestApp t;
  VirtualPace pace;
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  t.state.set_target_window({"Notes - Editor", "4711", "/usr/bin/editor"});
  bool hidden_before_keys = false;
  // The hook overwrites the flag on each key event, so it ends up with the reading taken at the
  // last one.
  t.keyboard.on_send = [&](Key, KeyDirection) { hidden_before_keys = !t.windows.is_visible(kFloatingLabel); };

  do_paste(t.app, pace);

  EXPECT_TRUE(hidden_before_keys);
  EXPECT_EQ(t.keyboard.events, paste_keys());
  // A single sleep of the full limit is expected here. Without focus reports there is nothing to
  // poll for.
  EXPECT_THAT(pace.sleeps, ElementsAre(kFocusReturnLimit))
      << "the platform cannot tell when the focus is back";
  EXPECT_THAT(
      testing::log_messages(t),
      ElementsAre("do_paste: START", "do_paste: target='editor'",  // the program, never the title
                  "paste_via_keystrokes: waiting for focus transfer",
                  "paste_via_keystrokes: the focus cannot be watched after 300 ms", "do_paste: DONE"));
}

// Where the platform reports focus changes, Ctrl+V goes out the moment the source window has the
// focus again; a closed source gets nothing, and nothing is typed into the window that took over.
TEST(DoPaste, TypesWhenTheFocusIsBackAndNothingIntoAClosedSourcesSuccessor) {
  // The last number of each window is how the fake foreground knows it: closed.insert(7) and
  // close(7) below both mean the source window.
  const ForegroundInfo source{{"Notes", "7", "/usr/bin/notes", 7}, "notes", "Notes"};
  const ForegroundInfo floating{{"Wordloom", "8", "/usr/bin/wordloom", 8}, "wordloom", "Wordloom"};
  const ForegroundInfo other{{"Mail", "9", "/usr/bin/mail", 9}, "mail", "Mail"};
  enum class Then { nothing, focus_source, focus_other, close_source };
  struct Case {
    const char* name;
    bool changes_known;
    ForegroundInfo focused_at_start;
    bool closed_at_start;
    Then then;  // at 40 ms
    bool typed;
    std::chrono::milliseconds waited;
    const char* line;
  };
  // An open source that does not get the focus back within the limit does not stop the paste: the
  // keys go out after 300 ms. Only a closed source leaves the keyboard untouched, at once or at 40
  // ms where changes are reported, and after the full wait where they are not.
  const Case cases[] = {
      {"already back", true, source, false, Then::nothing, true, 0ms,
       "the source window has the focus after 0 ms"},
      {"back after 40 ms", true, floating, false, Then::focus_source, true, 40ms,
       "the source window has the focus after 40 ms"},
      {"another window keeps it", true, floating, false, Then::focus_other, true, kFocusReturnLimit,
       "another window has the focus after 300 ms"},
      {"closed before the paste", true, other, true, Then::nothing, false, 0ms,
       "the source window was closed after 0 ms"},
      {"closed while waiting", true, floating, false, Then::close_source, false, 40ms,
       "the source window was closed after 40 ms"},
      // Where focus changes are not reported, a closed source is still noticed after the fixed wait.
      {"unwatched, closed", false, other, true, Then::nothing, false, kFocusReturnLimit,
       "the source window was closed after 300 ms"},
      {"unwatched, open", false, floating, false, Then::nothing, true, kFocusReturnLimit,
       "the focus cannot be watched after 300 ms"},
  };
  for (const Case& c : cases) {
    TestApp t;
    VirtualPace pace;
    t.state.set_target_window(source.window);
    t.foreground.changes_known = c.changes_known;
    t.foreground.info = c.focused_at_start;
    if (c.closed_at_start) t.foreground.closed.insert(7);
    // The change happens only if the virtual clock stops at exactly 40 ms. A polling step that
    // jumps over 40 ms would leave the focus as it was, and the rows that expect a change at that
    // moment would fail.
    pace.on_sleep = [&] {
      if (pace.elapsed() != 40ms) return;
      if (c.then == Then::focus_source) t.foreground.move_focus(source);
      if (c.then == Then::focus_other) t.foreground.move_focus(other);
      if (c.then == Then::close_source) t.foreground.close(7);
    };
    t.clipboard.write_text("result");

    // The last argument carries the clipboard to put back, here "mine", and the text that the
    // paste itself placed there, here "result".
    do_paste(t.app, pace, ClipboardGiveBack{{{kText, "mine"}}, "result"});

    EXPECT_EQ(t.keyboard.events, c.typed ? paste_keys() : std::vector<fake::KeyEvent>{}) << c.name;
    EXPECT_EQ(pace.elapsed(), c.waited) << c.name;
    auto log = testing::log_messages(t);
    ASSERT_GE(log.size(), 4u) << c.name;
    // The first three lines are the start, the target and the beginning of the wait, so index 3 is
    // the line that tells how the wait ended.
    EXPECT_EQ(log[3], std::string("paste_via_keystrokes: ") + c.line) << c.name;
    if (!c.typed) {
      EXPECT_EQ(log[4], "do_paste: nothing typed, the result stays on the clipboard") << c.name;
      EXPECT_EQ(t.clipboard.read_text(), "result") << c.name << ": the user's clipboard is not put back";
    }
  }
}

// The floating window is up over a source window that simulated keys cannot reach (a Wayland
// window, say).
void show_floating_over_a_source_out_of_reach_of_keys(TestApp& t) {
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  TargetWindow source{"Notes", "7", "", 0};
  // This flag is what sends do_paste down the other path. The empty program path is why the log
  // shows target=''.
  source.keys_reach = false;
  t.state.set_target_window(source);
}

// A source window that simulated keys cannot reach gets no keys: the result stays on the clipboard,
// the user's clipboard is not put back over it, and the floating window stays to say so.
TEST(DoPaste, OutOfReachOfKeysLeavesTheResultOnTheClipboardAndTheWindowShown) {
  TestApp t;
  VirtualPace pace;
  show_floating_over_a_source_out_of_reach_of_keys(t);
  t.clipboard.write_text("result");

  // False means that nothing was typed, and the paste commands pass that on to the page.
  EXPECT_FALSE(do_paste(t.app, pace, ClipboardGiveBack{{{kText, "mine"}}, "result"}));

  EXPECT_TRUE(t.keyboard.events.empty());
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
  EXPECT_EQ(t.clipboard.read_text(), "result");
  // No time passes, because the source is judged before the window is hidden and before the wait
  // for the focus. That also explains why the window is still visible.
  EXPECT_EQ(pace.elapsed(), 0ms);
  EXPECT_THAT(
      testing::log_messages(t),
      ElementsAre("do_paste: START",
                  "do_paste: simulated keys cannot reach the source window; nothing typed, the result "
                  "stays on the clipboard",
                  "do_paste: DONE"));
}

// Out of reach of simulated keys, the desktop types Ctrl+V once the user has allowed it; when it
// does not, the result stays on the clipboard.
TEST(DoPaste, OutOfReachOfKeysTheDesktopTypesOnceAllowed) {
  struct Case {
    const char* name;
    bool allowed;
    bool typing_fails;
    bool result;
    bool floating_shown;
    const char* clipboard_after;
    std::vector<std::string> log;
  };
  // The second and third rows both keep the result on the clipboard but differ in the window. A
  // desktop that fails to type is asked after the window was hidden, so the window is gone.
  // Without permission the paste stops earlier and the window stays up.
  const Case cases[] = {
      {"allowed",
       true,
       false,
       true,
       false,
       "mine",
       {"do_paste: START", "do_paste: target=''",
        "do_paste: typing Ctrl+V through the desktop's RemoteDesktop portal",
        "do_paste: previous clipboard restored=true", "do_paste: DONE"}},
      {"allowed, the desktop does not type",
       true,
       true,
       false,
       false,
       "result",
       {"do_paste: START", "do_paste: target=''",
        "do_paste: typing Ctrl+V through the desktop's RemoteDesktop portal",
        "do_paste: the desktop did not type the paste; the result stays on the clipboard", "do_paste: DONE"}},
      {"not allowed",
       false,
       false,
       false,
       true,
       "result",
       {"do_paste: START",
        "do_paste: simulated keys cannot reach the source window; nothing typed, the result stays on the "
        "clipboard",
        "do_paste: DONE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    VirtualPace pace;
    show_floating_over_a_source_out_of_reach_of_keys(t);
    t.platform.remote.offered = true;
    t.platform.remote.granted = c.allowed;
    t.platform.remote.typing_fails = c.typing_fails;
    bool hidden_before_typing = false;
    std::chrono::milliseconds waited_before_typing{};
    // Records the state at the moment the desktop types. Counting a read makes the fake clipboard
    // report that the paste was taken, after which the previous contents can come back.
    t.platform.remote.on_paste = [&] {
      hidden_before_typing = !t.windows.is_visible(kFloatingLabel);
      waited_before_typing = pace.elapsed();
      ++t.clipboard.reads;  // the focused window reads the paste
    };
    t.clipboard.write_text("result");

    EXPECT_EQ(do_paste(t.app, pace, ClipboardGiveBack{{{kText, "mine"}}, "result"}), c.result);

    EXPECT_TRUE(t.keyboard.events.empty()) << "no simulated keys for a window they cannot reach";
    EXPECT_EQ(t.platform.remote.pastes.load(), c.result ? 1 : 0);
    // The recorded values are checked only for a paste that went through. In the other rows they
    // may still hold their initial values.
    if (c.result) {
      EXPECT_TRUE(hidden_before_typing);
      EXPECT_EQ(waited_before_typing, kFocusReturnLimit);
    }
    EXPECT_EQ(t.windows.is_visible(kFloatingLabel), c.floating_shown);
    EXPECT_EQ(t.clipboard.read_text(), c.clipboard_after);
    EXPECT_EQ(testing::log_messages(t), c.log);
  }
}

// No target window is set either, so the log names an empty target and the keys go to whatever has
// the focus.
TEST(DoPaste, WithoutAWindowStillWaitsAndPastes) {
  TestApp t;
  VirtualPace pace;
  do_paste(t.app, pace);
  EXPECT_TRUE(t.windows.calls.empty()) << "nothing is asked of a window that does not exist";
  EXPECT_EQ(pace.elapsed(), 300ms);
  EXPECT_EQ(t.keyboard.events, paste_keys());
  EXPECT_EQ(testing::log_messages(t)[1], "do_paste: target=''");
}

TEST(DoPaste, AFailedKeyEventStillReleasesControlAndLogsDone) {
  // A new app is built for each failing position, so the events and the log of one run do not leak
  // into the next. do_paste has to return normally in both runs, since an exception would end the
  // test.
  for (std::size_t failing : {std::size_t{1}, std::size_t{2}}) {
    TestApp t;
    VirtualPace pace;
    t.keyboard.fail_event = failing;
    do_paste(t.app, pace);
    // The failed event is followed by (another) Control release: Control is never left down.
    ASSERT_GE(t.keyboard.events.size(), 3u);
    EXPECT_EQ(t.keyboard.events.back(), (fake::KeyEvent{Key::Control, KeyDirection::Release})) << failing;
    EXPECT_EQ(testing::log_messages(t).back(), "do_paste: DONE");
  }
}

TEST(DoPaste, IntoATerminalAddsShift) {
  TestApp t;
  VirtualPace pace;
  t.foreground.info = ForegroundInfo{{"vim", "7", "/usr/bin/kitty"}, "kitty", "kitty", true};
  do_paste(t.app, pace);
  // The modifiers nest: Shift goes down after Control and comes up before it, so neither is left
  // down at the end.
  EXPECT_THAT(t.keyboard.events, ElementsAre(fake::KeyEvent{Key::Control, KeyDirection::Press},
                                             fake::KeyEvent{Key::Shift, KeyDirection::Press},
                                             fake::KeyEvent{Key::V, KeyDirection::Click},
                                             fake::KeyEvent{Key::Shift, KeyDirection::Release},
                                             fake::KeyEvent{Key::Control, KeyDirection::Release}));
}

TEST(DoPaste, WaitsForHeldKeysBeforeTyping) {
  TestApp t;
  VirtualPace pace;
  // The fake goes on reporting held keys for this many queries. The wait for them ends after 1000
  // ms, releases the modifiers once and comes on top of the 300 ms for the focus.
  t.keyboard.keys_down_for_queries = 1000;
  do_paste(t.app, pace);
  EXPECT_EQ(t.keyboard.modifier_releases, 1);
  EXPECT_EQ(pace.elapsed(), 300ms + 1000ms);
  EXPECT_THAT(testing::log_messages(t),
              ElementsAre("do_paste: START", "do_paste: target=''",
                          "paste_via_keystrokes: waiting for focus transfer",
                          "paste_via_keystrokes: the focus cannot be watched after 300 ms",
                          "paste_via_keystrokes: keys still held after 1000 ms, modifiers released",
                          "do_paste: DONE"));
}

// The command rows with a virtual clock, so no test waits for the real 300 ms.
struct PasteCommands : ::testing::Test {
  // The app and the clock are declared before the table, so they exist when the constructor
  // registers the commands and are destroyed after it.
  TestApp t;
  VirtualPace pace;
  CommandTable table{t.tasks};
  PasteCommands() {
    add_paste_commands(table, t.app, pace);
    add_capture_commands(table, t.app, pace);
  }
  // For calls that should succeed. A failed call is reported without stopping the test, so tests
  // that expect a rejection use table.run and look at the outcome themselves.
  json call(const std::string& name, const json& arguments = json::object()) {
    CommandOutcome outcome = table.run(name, arguments);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    return outcome.value;
  }
};

TEST_F(PasteCommands, PasteTextLeavesTheTextOnTheClipboard) {
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  EXPECT_EQ(call("paste_text", {{"text", "\u00e9"}}), json({{"success", true}}));
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "\u00e9"}}));
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
  EXPECT_EQ(t.keyboard.events, paste_keys());
  auto log = testing::log_messages(t);
  // The length is counted in bytes: the single character U+00E9 takes two in UTF-8.
  EXPECT_EQ(log.front(), "paste_text: text_len=2");
  EXPECT_EQ(log.back(), "paste_text: DONE");
  // The five lines of a plain do_paste run stand between the command's own first and last line,
  // which makes seven.
  EXPECT_EQ(log.size(), 7u);
}

// The page is told when the result waits on the clipboard instead of being typed.
TEST_F(PasteCommands, EveryPasteCommandSaysWhenNothingWasTyped) {
  // One unreachable target serves the three commands, since a paste does not clear it. Success
  // stays true because the clipboard did take the result, and "typed" appears in the answer only
  // when it is false.
  TargetWindow source;
  source.keys_reach = false;
  t.state.set_target_window(source);
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, json>>{
           {"paste_text", {{"text", "a"}}},
           {"paste_html", {{"html", "<b>a</b>"}, {"text", "a"}}},
           {"paste_formatted_text", {{"text", "a"}, {"formattingMode", "plain"}}}}) {
    EXPECT_EQ(call(name, arguments), json({{"success", true}, {"typed", false}})) << name;
    EXPECT_EQ(t.clipboard.read_text(), "a") << name;
  }
  EXPECT_TRUE(t.keyboard.events.empty());
}

TEST_F(PasteCommands, PasteHtmlOffersTheHtmlAndItsPlainText) {
  // An empty plain text is still written as its own format beside the HTML, not left out.
  for (const std::string text : {"Docs", ""}) {
    EXPECT_EQ(call("paste_html", {{"html", "<a href=\"x\">Docs</a>"}, {"text", text}}),
              json({{"success", true}}));
    EXPECT_EQ(t.clipboard.contents(),
              ClipboardSnapshot({{"text/html", "<a href=\"x\">Docs</a>"}, {kText, text}}));
  }
  auto log = testing::log_messages(t);
  EXPECT_EQ(log.front(), "paste_html: html_len=20 text_len=4");
  // Each run logs seven lines, so index 6 ends the first run and index 7 opens the second. The 20
  // bytes of HTML are 12 for the opening tag, 4 for Docs and 4 for the closing tag.
  EXPECT_EQ(log[6], "paste_html: DONE");
  EXPECT_EQ(log[7], "paste_html: html_len=20 text_len=0");
}

// "Restore my clipboard after pasting": the user's clipboard (every format) comes back once the
// target has read the paste, after the limit where nothing reads or the platform cannot tell,
// and not at all over a newer copy.
struct GiveBack {
  const char* name;
  bool reads_known;
  bool target_reads;
  bool copied_meanwhile;
  bool restored;
  // Virtual time expected beyond the 300 ms that the wait for the focus takes.
  std::chrono::milliseconds waited_after_keys;
};

class ClipboardGiveBackTest : public PasteCommands, public ::testing::WithParamInterface<GiveBack> {};

TEST_P(ClipboardGiveBackTest, PreviousClipboardComesBack) {
  const GiveBack& c = GetParam();
  // The length 5 is given because the data ends in a zero byte, which a plain C string would drop.
  // The comparison later shows that binary formats come back whole.
  const ClipboardSnapshot previous{{"image/png", std::string("\x89PNG\0", 5)}, {kText, "mine"}};
  // Has to come before the command, since the paste saves whatever the clipboard holds before
  // writing its own text.
  t.clipboard.put_from_elsewhere(previous);
  t.store()->set("restoreClipboardAfterPaste", true);
  t.clipboard.reads_known = c.reads_known;
  // Acts on the V event, the moment at which a real target would read. The result must still be on
  // the clipboard then. A newer copy is made after the read, so that row covers a change during
  // the grace period.
  t.keyboard.on_send = [&](Key key, KeyDirection) {
    if (key != Key::V) return;
    EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{kText, "result"}})) << "the paste reads the result";
    if (c.target_reads) ++t.clipboard.reads;
    if (c.copied_meanwhile) t.clipboard.put_from_elsewhere({{kText, "newer copy"}});
  };

  EXPECT_EQ(call("paste_text", {{"text", "result"}}), json({{"success", true}}));

  // Three endings are possible: the full earlier snapshot, the newer copy, or the result left in
  // place.
  const ClipboardSnapshot expected =
      c.restored ? previous : ClipboardSnapshot{{kText, c.copied_meanwhile ? "newer copy" : "result"}};
  EXPECT_EQ(t.clipboard.contents(), expected);
  EXPECT_EQ(pace.elapsed(), 300ms + c.waited_after_keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardGiveBackTest,
    ::testing::Values(GiveBack{"target_reads", true, true, false, true, kPasteReadGrace},
                      GiveBack{"nothing_reads", true, false, false, true, 0ms},
                      GiveBack{"platform_cannot_tell", false, false, false, true, kPasteReadLimit},
                      GiveBack{"newer_copy_is_kept", true, true, true, false, kPasteReadGrace}),
    [](const auto& info) { return std::string(info.param.name); });

// The setting is not stored at all in this test, so a missing value counts as off.
TEST_F(PasteCommands, ClipboardStaysWithTheResultWhenTheSwitchIsOff) {
  t.clipboard.put_from_elsewhere({{kText, "mine"}});
  call("paste_html", {{"html", "<b>r</b>"}, {"text", "r"}});
  EXPECT_EQ(t.clipboard.contents(), ClipboardSnapshot({{"text/html", "<b>r</b>"}, {kText, "r"}}));
  EXPECT_EQ(t.clipboard.restores, 0);
}

// Ctrl+V after a refused write would paste whatever the clipboard holds instead of the answer.
TEST_F(PasteCommands, RefusedClipboardTypesNothingAndSaysSo) {
  t.clipboard.put_from_elsewhere({{kText, "the user's own text"}});
  // Makes the commands fail at their first step. The three of them must give the same answer, and
  // the empty keyboard shows that do_paste did not go on to type.
  t.clipboard.writes_fail = true;
  const json refused = {{"success", false},
                        {"error", "The clipboard refused the answer, so nothing was pasted."}};
  EXPECT_EQ(call("paste_text", {{"text", "x"}}), refused);
  EXPECT_EQ(call("paste_html", {{"html", "x"}, {"text", "x"}}), refused);
  EXPECT_EQ(call("paste_formatted_text", {{"text", "x"}, {"formattingMode", "plain"}}), refused);
  EXPECT_TRUE(t.keyboard.events.empty());
  // The failure is the second line, directly after the one with the text length, with no do_paste
  // line in between.
  EXPECT_EQ(testing::log_messages(t)[1], "paste_text: clipboard write FAILED, nothing pasted");
}

struct Formatting {
  const char* name;
  std::string mode;
  std::string text;
  std::string pasted;
};

class FormattedPaste : public PasteCommands, public ::testing::WithParamInterface<Formatting> {};

TEST_P(FormattedPaste, RewritesMarkdownLinksOnlyInItsModes) {
  const Formatting& c = GetParam();
  EXPECT_EQ(call("paste_formatted_text", {{"text", c.text}, {"formattingMode", c.mode}}),
            json({{"success", true}}));
  EXPECT_EQ(t.clipboard.read_text(), c.pasted);
  auto log = testing::log_messages(t);
  // The logged length is that of the text as it came in, before links are rewritten, and the mode
  // is logged as given even when it is not a known one.
  EXPECT_EQ(log.front(),
            "paste_formatted_text: text_len=" + std::to_string(c.text.size()) + " mode=" + c.mode);
  EXPECT_EQ(log.back(), "paste_formatted_text: DONE");
  EXPECT_EQ(t.keyboard.events, paste_keys());
}

const std::string kLinks = "[Docs](page-a) and [Home](start)";

// Matching takes the leftmost opening bracket and the shortest link from there. In "[[a](b)]
// [c](d)(e)" the first label is "[a", which gives "[a: b", and the outer "]" stays. Then "[c](d)"
// becomes "c: d" and "(e)" is left alone. Label and address need at least one character each, and
// a line feed in either one prevents a match while a carriage return does not. Modes are compared
// by exact spelling, and an unknown mode pastes the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Modes, FormattedPaste,
    ::testing::Values(Formatting{"Auto", "auto", kLinks, "Docs: page-a and Home: start"},
                      Formatting{"Markdown", "markdown", kLinks, "Docs: page-a and Home: start"},
                      Formatting{"Plain", "plain", kLinks, kLinks},
                      Formatting{"CapitalisedModeIsNotAMode", "Markdown", kLinks, kLinks},
                      Formatting{"EmptyMode", "", kLinks, kLinks},
                      Formatting{"LinkSplitAcrossLines", "auto", "[Do\ncs](a) [x](b\nc)",
                                 "[Do\ncs](a) [x](b\nc)"},
                      Formatting{"CarriageReturnIsAnyCharacter", "auto", "[a\rb](c)", "a\rb: c"},
                      Formatting{"ShortestMatchFromTheLeft", "auto", "[[a](b)] [c](d)(e)", "[a: b] c: d(e)"},
                      Formatting{"EmptyPartsAreNoLink", "auto", "[](x) [y]()", "[](x) [y]()"},
                      Formatting{"NonAscii", "auto", "\u00e9 [\u00fcber](\u00df) \U0001F600",
                                 "\u00e9 \u00fcber: \u00df \U0001F600"},
                      Formatting{"LongText", "auto", std::string(100000, 'a') + "[x](y)",
                                 std::string(100000, 'a') + "x: y"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PasteCommands, CopyOnlyWritesTheClipboard) {
  t.windows.create_floating_window();
  // The window is shown first so that the check below can tell copying from pasting, which would
  // have hidden it.
  t.windows.show(kFloatingLabel);
  EXPECT_EQ(call("copy_to_clipboard", {{"text", "copied"}}), nullptr);
  EXPECT_EQ(t.clipboard.read_text(), "copied");
  EXPECT_TRUE(t.windows.is_visible(kFloatingLabel));
  EXPECT_TRUE(t.keyboard.events.empty());
  EXPECT_FALSE(std::filesystem::exists(t.log_file())) << "no log line";
}

TEST_F(PasteCommands, CheckPasteableIsAlwaysTrue) {
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("check_pasteable"), json({{"pasteable", true}, {"reason", "always"}}));
}

TEST_F(PasteCommands, MissingTextIsRejectedBeforeAnythingIsPasted) {
  // Uses table.run because call() would report the expected rejection as a failure.
  CommandOutcome outcome = table.run("paste_text", json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error,
            "invalid args `text` for command `paste_text`: command paste_text missing required key text");
  outcome = table.run("paste_formatted_text", {{"text", "x"}, {"formattingMode", 5}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(t.keyboard.events.empty());
  // An empty list of writes shows that the arguments are checked before the clipboard is touched,
  // so a rejected call cannot replace what the user had there.
  EXPECT_TRUE(t.clipboard.writes.empty());
}

TEST_F(PasteCommands, GetSelectedTextCapturesWithoutRecordingOrShowing) {
  // Puts a real window in front, so the empty target below means that it was not recorded and not
  // that there was none to record.
  t.foreground.info = ForegroundInfo{{"Notes", "1", "/bin/notes"}, "notes", "Notes"};
  // The selection has a space on both sides, and the command returns it trimmed: " hello " becomes
  // "hello".
  testing::FakeApplication editor(t, pace, " hello ");
  EXPECT_EQ(call("get_selected_text"), "hello");
  EXPECT_EQ(t.state.target_window(), TargetWindow{});
  EXPECT_TRUE(t.windows.calls.empty());
  EXPECT_TRUE(t.windows.events.empty());
}

}  // namespace
}  // namespace wordloom
