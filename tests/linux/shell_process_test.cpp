// The application as a desktop session sees it: start-up, single instance, the tray menu over
// D-Bus, the windows' properties, the global shortcut and the floating window's focus-loss rule.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop_harness.h"

namespace wordloom::desktop_test {
namespace {

using nlohmann::json;

constexpr const char* kFloatingTitle = "Wordloom";
constexpr const char* kSettingsTitle = "Wordloom Settings";
const std::vector<KeySym> kDefaultHotkey = {XK_Control_L, XK_Shift_L, XK_space};

// A running copy with its tray item registered (the end of start-up).
struct RunningApp {
  explicit RunningApp(const json& settings = nullptr, std::vector<std::string> arguments = {}) {
    if (!settings.is_null()) home.write_settings(settings);
    app = std::make_unique<AppProcess>(home, std::move(arguments));
    tray = host.wait_for_item(app->pid(), 20s);
    if (!tray) ADD_FAILURE() << "no tray item registered; output:\n" << app->output();
  }
  bool floating_shown() { return x.viewable(app->pid(), kFloatingTitle); }
  bool settings_shown() { return x.viewable(app->pid(), kSettingsTitle); }
  void click(const std::string& label) {
    auto id = host.entry_id(*tray, label);
    ASSERT_TRUE(id) << "no menu entry " << label;
    host.click(*tray, *id);
  }
  void press_hotkey(const std::vector<KeySym>& keys) {
    x.press_chord(keys);
    x.release_chord(keys);
  }
  // The application's debug log, for failure messages.
  std::string debug_log() const {
    std::ifstream in(home.root() / "state" / "app.wordloom.Wordloom" / "logs" / "wordloom.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TrayHost host;
  TestHome home;
  XSession x;
  std::unique_ptr<AppProcess> app;
  std::optional<TrayItem> tray;
};

// Another copy of the same build runs elsewhere on the machine (the user's own, say): only the
// copy this test started is counted.
TEST(StartUp, OnlyTheTrayShowsAndOneProcessRuns) {
  CopyElsewhere elsewhere;
  ASSERT_TRUE(elsewhere.running());
  RunningApp r;
  ASSERT_TRUE(r.tray);
  EXPECT_EQ(r.host.title(*r.tray), "Wordloom - AI Text Enhancement");

  struct Expected {
    const char* label;
    bool separator;
  };
  const Expected expected[] = {{"✨ Wordloom Selection", false}, {"", true}, {"Open Settings", false},
                               {"Check for Updates...", false}, {"", true}, {"Quit Wordloom", false}};
  auto menu = r.host.menu(*r.tray);
  ASSERT_EQ(menu.size(), std::size(expected));
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].separator, expected[i].separator) << i;
    if (!expected[i].separator) {
      EXPECT_EQ(menu[i].label, expected[i].label) << i;
    }
    EXPECT_TRUE(menu[i].visible && menu[i].enabled) << i;
  }

  // The floating window exists, hidden; nothing else.
  auto floating = r.x.window_of(r.app->pid(), kFloatingTitle);
  ASSERT_TRUE(floating) << "the floating window is built at start-up";
  EXPECT_FALSE(floating->viewable);
  EXPECT_TRUE(r.x.viewable_windows_of(r.app->pid()).empty());
  EXPECT_FALSE(r.x.window_of(r.app->pid(), kSettingsTitle)) << "the settings window is made on demand";
  EXPECT_EQ(processes_in_home(WORDLOOM_DESKTOP_BINARY, r.home).size(), 1u);
}

// In a Wayland session the grab sees keys only over X11 windows: the start says how to bind the
// trigger command instead, and the log names the session.
TEST(StartUp, AWaylandSessionIsToldHowToReachWordloomFromEveryApplication) {
  for (const char* session : {"wayland", "x11"}) {
    setenv("XDG_SESSION_TYPE", session, 1);
    RunningApp r;
    unsetenv("XDG_SESSION_TYPE");
    ASSERT_TRUE(r.tray);
    const bool told = r.app->output().find(
                          "bind a keyboard shortcut of your desktop to the command: "
                          "wordloom trigger") != std::string::npos;
    EXPECT_EQ(told, std::string(session) == "wayland") << r.app->output();
    EXPECT_NE(r.debug_log().find(std::string("session: ") + (told ? "Wayland (through XWayland)" : "X11")),
              std::string::npos)
        << r.debug_log();
  }
}

TEST(SingleInstance, SecondLaunchShowsTheSettingsWindowAndExits) {
  RunningApp r;
  ASSERT_TRUE(r.tray);
  for (int launch = 0; launch < 2; ++launch) {
    AppProcess second(r.home);
    EXPECT_EQ(second.wait_exit(10s), 0) << second.output();
    ASSERT_TRUE(wait_until([&] { return r.settings_shown(); }, 10s)) << "launch " << launch;
    auto settings = r.x.window_of(r.app->pid(), kSettingsTitle);
    EXPECT_EQ(settings->width, 700);
    EXPECT_EQ(settings->height, 620);
    EXPECT_EQ(settings->min_width, 500);
    EXPECT_EQ(settings->min_height, 450);
    EXPECT_EQ(settings->max_width, 0) << "no maximum size";
    EXPECT_NEAR(settings->x + settings->width / 2, r.x.screen_width() / 2, 40) << "centred";
    EXPECT_NEAR(settings->y + settings->height / 2, r.x.screen_height() / 2, 40) << "centred";
    EXPECT_FALSE(settings->has_state("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(processes_in_home(WORDLOOM_DESKTOP_BINARY, r.home).size(), 1u);

    // Closing it destroys it; Wordloom stays in the tray, and the next launch builds it anew.
    r.x.request_close(settings->id);
    EXPECT_TRUE(wait_until([&] { return !r.x.window_of(r.app->pid(), kSettingsTitle); }, 5s));
    EXPECT_TRUE(r.app->running());
  }
}

// The fixture editor titled `title` with "hello world" and "world" selected, once it is on screen;
// -1 when it did not start.
pid_t start_editor(const std::string& title, const std::filesystem::path& out) {
  std::vector<std::string> args{std::string(WORDLOOM_FIXTURES_DIR) + "/wordloom_fixture_editor",
                                "--title",
                                title,
                                "--text",
                                "hello world",
                                "--select",
                                "6:11",
                                "--out",
                                out.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t editor = -1;
  if (posix_spawn(&editor, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  if (!wait_until([&] { return std::filesystem::exists(out.string() + ".ready"); }, 10s)) {
    kill(editor, SIGTERM);
    waitpid(editor, nullptr, 0);
    return -1;
  }
  return editor;
}

// `wordloom trigger` does what the hotkey does in the running copy: the selection of the focused
// editor is captured and the floating window shows. Without a running copy it says so.
TEST(Trigger, AsksTheRunningCopyToCaptureAndShow) {
  TestHome lonely;
  AppProcess nobody(lonely, {"trigger"});
  EXPECT_EQ(nobody.wait_exit(10s), 1);
  EXPECT_NE(nobody.output().find("Wordloom is not running"), std::string::npos) << nobody.output();

  RunningApp r;
  ASSERT_TRUE(r.tray);
  const auto editor_out = r.home.root() / "editor.txt";
  const pid_t editor = start_editor("Trigger source", editor_out);
  ASSERT_GT(editor, 0);
  std::system(
      "timeout 5 xdotool search --sync --all --onlyvisible --name '^Trigger source$' windowactivate --sync");

  AppProcess trigger(r.home, {"trigger"});
  EXPECT_EQ(trigger.wait_exit(10s), 0) << trigger.output();
  EXPECT_TRUE(wait_until([&] { return r.floating_shown(); }, 10s)) << r.debug_log();
  EXPECT_NE(r.debug_log().find("trigger_process_selected_text: capture done, text_len=5"), std::string::npos)
      << r.debug_log();
  kill(editor, SIGTERM);
  waitpid(editor, nullptr, 0);
}

// In a Wayland session an application's own window is out of reach of simulated keys: when no X11
// window has the focus, the trigger reads the primary selection, sends no copy keys and leaves the
// clipboard alone. (Here the editor is an X11 window that gives the focus up.)
TEST(Trigger, InAWaylandSessionReadsThePrimarySelectionWhenNoX11WindowHasTheFocus) {
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  RunningApp r;
  unsetenv("XDG_SESSION_TYPE");
  ASSERT_TRUE(r.tray);
  const auto editor_out = r.home.root() / "editor.txt";
  const pid_t editor = start_editor("Primary source", editor_out);
  ASSERT_GT(editor, 0);
  // Minimised, the editor keeps its selection while no window has the focus.
  std::system(
      "timeout 5 xdotool search --sync --all --onlyvisible --name '^Primary source$' windowminimize --sync");
  // xdotool fails when _NET_ACTIVE_WINDOW names no window.
  ASSERT_TRUE(wait_until([] { return std::system("xdotool getactivewindow >/dev/null 2>&1") != 0; }, 5s));

  AppProcess trigger(r.home, {"trigger"});
  EXPECT_EQ(trigger.wait_exit(10s), 0) << trigger.output();
  EXPECT_TRUE(wait_until([&] { return r.floating_shown(); }, 10s)) << r.debug_log();
  const std::string log = r.debug_log();
  EXPECT_NE(log.find("simulated keys cannot reach the focused window: reading the primary selection"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("trigger_process_selected_text: capture done, text_len=5"), std::string::npos) << log;
  EXPECT_EQ(log.find("sentinel written"), std::string::npos) << "the clipboard is not touched";
  EXPECT_FALSE(std::filesystem::exists(editor_out.string() + ".keys")) << "no copy keys were sent";
  kill(editor, SIGTERM);
  waitpid(editor, nullptr, 0);
}

TEST(Tray, MenuItemsDoWhatTheySay) {
  setenv("WORDLOOM_UPDATE_URL", "http://127.0.0.1:9/wp-json/wordloom/v1/app-info",
         1);  // nobody listens there
  RunningApp r;
  unsetenv("WORDLOOM_UPDATE_URL");
  ASSERT_TRUE(r.tray);

  r.click("Open Settings");
  EXPECT_TRUE(wait_until([&] { return r.settings_shown(); }, 10s));

  r.click("✨ Wordloom Selection");
  ASSERT_TRUE(wait_until([&] { return r.floating_shown(); }, 10s)) << r.app->output();
  auto floating = r.x.window_of(r.app->pid(), kFloatingTitle);
  EXPECT_EQ(floating->motif_decorations, 0) << "no title bar, no border";
  EXPECT_TRUE(floating->has_state("_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(floating->has_state("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(floating->has_state("_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_EQ(floating->depth, 32) << "an alpha channel where a compositor runs";
  EXPECT_EQ(std::pair(floating->width, floating->height), std::pair(360, 420));
  EXPECT_EQ(std::pair(floating->min_width, floating->min_height), std::pair(300, 400));
  EXPECT_EQ(std::pair(floating->max_width, floating->max_height), std::pair(800, 1000));

  // The update check reports in a native dialog (here: the endpoint cannot be reached).
  r.click("Check for Updates...");
  EXPECT_TRUE(wait_until([&] { return r.x.viewable(r.app->pid(), "Update Check Failed"); }, 20s))
      << r.app->output();

  r.click("Quit Wordloom");
  EXPECT_EQ(r.app->wait_exit(5s), 0) << "Quit ends the process";
}

TEST(Hotkey, FiresOnPressOnlyAlsoWithNumLock) {
  for (bool num_lock : {false, true}) {
    SCOPED_TRACE(num_lock ? "NumLock on" : "NumLock off");
    RunningApp r;
    ASSERT_TRUE(r.tray);
    r.x.set_num_lock(num_lock);

    // Held for a while (auto-repeat), then released: one flow, the window stays up.
    r.x.press_chord(kDefaultHotkey);
    std::this_thread::sleep_for(1200ms);
    r.x.release_chord(kDefaultHotkey);
    EXPECT_TRUE(wait_until([&] { return r.floating_shown(); }, 10s)) << r.app->output();
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(r.floating_shown()) << "neither the release nor the repeats toggled it again";

    // The next press hides it.
    r.press_hotkey(kDefaultHotkey);
    EXPECT_TRUE(wait_until([&] { return !r.floating_shown(); }, 5s)) << r.debug_log();
    r.x.set_num_lock(false);
  }
}

TEST(Hotkey, WorksAgainWhenTheModifiersAreLetGoFirst) {
  RunningApp r;
  ASSERT_TRUE(r.tray);
  for (bool shown : {true, false, true}) {
    r.x.press_chord(kDefaultHotkey);
    r.x.key(XK_Control_L, false);  // Ctrl and Shift up before the space bar
    r.x.key(XK_Shift_L, false);
    r.x.key(XK_space, false);
    EXPECT_TRUE(wait_until([&] { return r.floating_shown() == shown; }, 10s)) << (shown ? "shown" : "hidden");
  }
}

TEST(Hotkey, ACombinationTakenByAnotherProgramLeavesTheAppRunningWithout) {
  XSession other;
  ASSERT_TRUE(other.grab_key(XK_k, ControlMask | Mod1Mask));
  RunningApp r(json{{"hotkey", "Ctrl+Alt+K"}});
  ASSERT_TRUE(r.tray);
  // The registration was tried and refused for this reason, not skipped or broken otherwise.
  EXPECT_NE(r.app->output().find(
                "Wordloom is running without a hotkey (Ctrl+Alt+K is already taken by another program)"),
            std::string::npos)
      << r.app->output();
  r.press_hotkey({XK_Control_L, XK_Alt_L, XK_k});
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(r.floating_shown());
  EXPECT_TRUE(r.app->running());
  other.ungrab_key(XK_k, ControlMask | Mod1Mask);
}

TEST(Hotkey, StoredEmptyTextMeansNoShortcut) {
  RunningApp r(json{{"hotkey", ""}});
  ASSERT_TRUE(r.tray);
  EXPECT_NE(r.app->output().find("Wordloom is running without a hotkey (empty hotkey)"), std::string::npos)
      << r.app->output();
  r.press_hotkey(kDefaultHotkey);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(r.floating_shown());
  // The default combination stays free for other programs.
  XSession other;
  EXPECT_TRUE(other.grab_key(XK_space, ControlMask | ShiftMask));
  other.ungrab_key(XK_space, ControlMask | ShiftMask);
}

TEST(FloatingWindow, HidesOnFocusLossUnlessPinned) {
  for (bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "stickyTooltip true" : "stickyTooltip false");
    RunningApp r(json{{"stickyTooltip", sticky}});
    ASSERT_TRUE(r.tray);
    r.click("✨ Wordloom Selection");
    ASSERT_TRUE(wait_until([&] { return r.floating_shown(); }, 10s));
    auto floating = r.x.window_of(r.app->pid(), kFloatingTitle);
    ASSERT_TRUE(wait_until([&] { return r.x.active_window() == floating->id; }, 5s))
        << "shown with the focus";

    Window thief = r.x.open_focus_thief();
    ASSERT_TRUE(wait_until([&] { return r.x.active_window() == thief; }, 5s));
    if (sticky) {
      std::this_thread::sleep_for(800ms);
      EXPECT_TRUE(r.floating_shown());
    } else {
      EXPECT_TRUE(wait_until([&] { return !r.floating_shown(); }, 5s));
    }
  }
}

}  // namespace
}  // namespace wordloom::desktop_test
