// The Win32 shell services under wine on the private X session: the UI thread's work queue, the
// global hotkey (typed on the X display with xdotool), the tray icon and its menu, a second
// launch of the program, native dialogs answered from the keyboard, and the opener's check.

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hotkey.h"
#include "shell/tray_menu.h"
#include "win32/wide_text.h"
#include "windows/run_key_login_start.h"
#include "windows/shell_opener.h"
#include "windows/single_instance.h"
#include "windows/ui_thread.h"
#include "windows/win32_dialogs.h"
#include "windows/win32_shortcut.h"
#include "windows/win32_tray.h"

namespace wordloom::windows {
namespace {

using namespace std::chrono_literals;

// ---- a second copy of this program ----

// Started with this option and an app id, the test program acts as a later launch of an
// application with that id before any test runs, and exits with one of these codes.
constexpr std::wstring_view kSecondLaunchOption = L"--wordloom-second-launch=";
enum SecondLaunchExit : DWORD { kSignalled = 0, kFoundNoRunningCopy = 2, kNotAnswered = 3 };
// How long that copy looks for the running one: ample, since a test waits only as long as needed.
constexpr auto kSecondLaunchLimit = 10s;

// The value of `option` on this program's command line, or nothing.
std::optional<std::wstring> command_line_value(std::wstring_view option) {
  const std::wstring_view line = GetCommandLineW();
  const std::size_t at = line.find(option);
  if (at == std::wstring_view::npos) return std::nullopt;
  const std::wstring_view rest = line.substr(at + option.size());
  return std::wstring(rest.substr(0, rest.find(L' ')));
}

const bool kActsAsSecondLaunch = [] {
  const auto app_id = command_line_value(kSecondLaunchOption);
  if (!app_id) return false;
  SingleInstance instance(win32::to_utf8(*app_id));
  if (instance.is_primary()) ExitProcess(kFoundNoRunningCopy);
  ExitProcess(instance.signal_running_copy(kSecondLaunchLimit) ? kSignalled : kNotAnswered);
}();

// Runs this program as a later launch for `app_id` and returns its exit code (nothing when it
// did not end in time).
std::optional<DWORD> launch_again(const std::string& app_id) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(program) + L"\" " + std::wstring(kSecondLaunchOption) + win32::to_wide(app_id);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return std::nullopt;
  CloseHandle(process.hThread);
  std::optional<DWORD> code;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kSecondLaunchLimit + 20s);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    code = exit_code;
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return code;
}

// An app id no other test or run shares.
std::string unique_app_id(std::string_view test) {
  static std::atomic<int> serial{0};
  return "wordloom.test." + std::string(test) + "." + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(serial++);
}

// ---- waiting and the X display ----

// Checks `condition` until it holds or `limit` has passed: true once it holds.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Wine starts a Unix program without Windows handles for it, and what it hands back in their
// place is not always zero: once it was 0x65, which names this process's handle 0x64, a thread
// that was then joined. Only handles that are the process and thread just started are closed.
void close_handles_of_started(const PROCESS_INFORMATION& process) {
  if (process.dwThreadId != 0 && GetThreadId(process.hThread) == process.dwThreadId)
    CloseHandle(process.hThread);
  if (process.dwProcessId != 0 && GetProcessId(process.hProcess) == process.dwProcessId)
    CloseHandle(process.hProcess);
}

// Types on the X display as a user would (xdotool through XTest), one xdotool command after the
// other: wine turns the keys into input for the wine window that has the X focus. Wine cannot
// wait for a Unix program, so callers wait for what the keys cause instead.
void type_on_x_display(const std::vector<std::string>& xdotool_commands) {
  std::string script;
  for (const std::string& command : xdotool_commands)
    script += (script.empty() ? "xdotool " : " && xdotool ") + command;
  std::wstring command = L"Z:\\bin\\sh -c \"" + win32::to_wide(script) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << "cannot start xdotool through /bin/sh: " << win32::windows_error_text(GetLastError());
  close_handles_of_started(process);
}

// The xdotool command that waits until the X window titled `title` is the active one. Wine may
// take a window for the foreground a little before the window manager gives it the X focus, and
// keys typed in between would go elsewhere.
std::string until_active(const std::wstring& title) {
  return "search --sync --onlyvisible --name '^" + win32::to_utf8(title) + "$' windowactivate --sync";
}

// The visible top-level window of this process titled `title`, or nothing.
HWND window_titled(const std::wstring& title) {
  struct Search {
    const std::wstring* title;
    HWND found = nullptr;
  } search{&title};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (process != GetCurrentProcessId() || !IsWindowVisible(window) || *s->title != text) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// ---- a UI thread for one test ----

// A thread that runs a UiThread's loop for as long as the object lives. Windows made on it
// through invoke() must be gone before it ends.
class RunningUiThread {
 public:
  RunningUiThread() {
    thread_ = std::thread([this] {
      UiThread ui;
      started_.set_value(&ui);
      ui.run();
    });
    ui_ = started_.get_future().get();
  }
  ~RunningUiThread() {
    ui_->quit();
    thread_.join();
  }
  UiThread& operator*() { return *ui_; }
  UiThread* operator->() { return ui_; }

 private:
  std::promise<UiThread*> started_;  // a member: the thread may still be inside set_value()
  std::thread thread_;
  UiThread* ui_ = nullptr;
};

// Makes an object on the UI thread, and destroys it there.
template <class T>
class OnUiThread {
 public:
  template <class Make>
  OnUiThread(UiThread& ui, Make make) : ui_(ui) {
    ui_.invoke([&] { object_ = make(); }, kUiAnswerLimit);
  }
  ~OnUiThread() {
    ui_.invoke([&] { object_.reset(); }, kUiAnswerLimit);
  }
  // The object, or nothing when it could not be made.
  T* get() { return object_.get(); }

 private:
  UiThread& ui_;
  std::unique_ptr<T> object_;
};

// A plain visible window on the UI thread: the X focus must be on a wine window for wine to see
// the keys typed on the X display (its UI thread handles the X events).
class FocusWindow {
 public:
  static constexpr const wchar_t* kTitle = L"Wordloom focus";

  explicit FocusWindow(UiThread& ui) : ui_(ui) {
    ui_.invoke(
        [this] {
          window_ = CreateWindowExW(0, L"STATIC", kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320,
                                    200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
          SetForegroundWindow(window_);
        },
        kUiAnswerLimit);
  }
  ~FocusWindow() {
    ui_.invoke([this] { DestroyWindow(window_); }, kUiAnswerLimit);
  }
  // Types `xdotool_commands` once the window has the focus. False when it never got it.
  bool type(std::vector<std::string> xdotool_commands) {
    if (!eventually([&] { return window_ && GetForegroundWindow() == window_; })) return false;
    xdotool_commands.insert(xdotool_commands.begin(), until_active(kTitle));
    type_on_x_display(xdotool_commands);
    return true;
  }

 private:
  UiThread& ui_;
  HWND window_ = nullptr;
};

// Counts calls made on any thread.
class Counter {
 public:
  void add() { ++count_; }
  int count() const { return count_; }
  bool reaches(int n) {
    return eventually([&] { return count_ >= n; });
  }

 private:
  std::atomic<int> count_{0};
};

// ---- the UI thread ----

// The per-user Run key behind "Start at login", under a value name of the test's own.
TEST(RunKeyLoginStart, WritesReadsAndRemovesTheValue) {
  RunKeyLoginStart login_start(L"Wordloom test entry", L"C:\\Program Files\\Wordloom\\wordloom.exe");
  ASSERT_TRUE(login_start.set_enabled(false));
  EXPECT_EQ(login_start.enabled(), false);

  ASSERT_TRUE(login_start.set_enabled(true));
  EXPECT_EQ(login_start.enabled(), true);
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         L"Wordloom test entry", RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), L"\"C:\\Program Files\\Wordloom\\wordloom.exe\"")
      << "quoted: the path has spaces";

  ASSERT_TRUE(login_start.set_enabled(false));
  EXPECT_EQ(login_start.enabled(), false);
  EXPECT_TRUE(login_start.set_enabled(false)) << "removing a value that is not there is no failure";
}

TEST(UiThread, PostedWorkRunsOnTheUiThreadInOrder) {
  RunningUiThread ui;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> all_on_ui{true};
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(ui->post([&, i] {
      all_on_ui = all_on_ui && ui->is_current();
      std::lock_guard lock(mutex);
      order.push_back(i);
    }));
  // invoke() queues behind the posts: when it answers, they have run.
  ASSERT_TRUE(ui->invoke([] {}, kUiAnswerLimit));
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(all_on_ui);
}

TEST(UiThread, InvokeAnswersAndRunsDirectlyOnTheUiThread) {
  RunningUiThread ui;
  EXPECT_EQ(ui->invoke([] { return 42; }, kUiAnswerLimit), 42);
  // From work already on the UI thread, invoke() must not wait for itself.
  const auto nested =
      ui->invoke([&] { return ui->invoke([&] { return ui->is_current(); }, 1ms); }, kUiAnswerLimit);
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested, std::optional<bool>(true));
}

TEST(UiThread, InvokeGivesUpOnABusyUiThreadAndDropsItsWork) {
  RunningUiThread ui;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ui->post([released] { released.wait(); });  // the UI thread hangs until released

  bool ran = false;
  EXPECT_FALSE(ui->invoke([&] { ran = true; }, 50ms));
  release.set_value();
  ASSERT_TRUE(ui->invoke([] {}, kUiAnswerLimit));
  EXPECT_FALSE(ran) << "work given up on ran later, with the caller's variables gone";
}

TEST(UiThread, WorkAfterTheLoopEndedIsRefused) {
  UiThread* ended = nullptr;
  std::promise<void> stop;
  std::promise<void> loop_ended;
  std::thread thread([&] {
    UiThread ui;
    ended = &ui;
    ui.quit();
    ui.run();
    loop_ended.set_value();
    stop.get_future().wait();
  });
  loop_ended.get_future().wait();
  EXPECT_FALSE(ended->post([] {}));
  EXPECT_FALSE(ended->invoke([] { return 1; }, kUiAnswerLimit));
  stop.set_value();
  thread.join();
}

// ---- the global hotkey ----

// Whether no one holds the hotkey: another registration of it succeeds (and is undone).
bool hotkey_is_free(UINT modifiers, UINT virtual_key) {
  constexpr int kProbeId = 0x5EED;
  if (!RegisterHotKey(nullptr, kProbeId, modifiers, virtual_key)) return false;
  UnregisterHotKey(nullptr, kProbeId);
  return true;
}

TEST(Win32Shortcut, TheGrammarMapsToWindowsKeys) {
  struct Case {
    const char* text;
    Win32Hotkey expected;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space", {MOD_CONTROL | MOD_SHIFT, VK_SPACE}},
      {"Control+Alt+Delete", {MOD_CONTROL | MOD_ALT, VK_DELETE}},
      {"Option+Enter", {MOD_ALT, VK_RETURN}},
      {"Super+A", {MOD_WIN, 'A'}},
      {"Cmd+z", {MOD_WIN, 'Z'}},
      {"Meta+Shift+Tab", {MOD_WIN | MOD_SHIFT, VK_TAB}},
      {"Ctrl+7", {MOD_CONTROL, '7'}},
      {"Ctrl+F1", {MOD_CONTROL, VK_F1}},
      {"Alt+F24", {MOD_ALT, VK_F24}},
      {"Ctrl+Esc", {MOD_CONTROL, VK_ESCAPE}},
      {"Ctrl+Backspace", {MOD_CONTROL, VK_BACK}},
      {"Ctrl+ArrowUp", {MOD_CONTROL, VK_UP}},
      {"Ctrl+Down", {MOD_CONTROL, VK_DOWN}},
      {"Ctrl+Left", {MOD_CONTROL, VK_LEFT}},
      {"Ctrl+Right", {MOD_CONTROL, VK_RIGHT}},
      {"Ctrl+PageUp", {MOD_CONTROL, VK_PRIOR}},
      {"Ctrl+PageDown", {MOD_CONTROL, VK_NEXT}},
      {"Ctrl+Home", {MOD_CONTROL, VK_HOME}},
      {"Ctrl+End", {MOD_CONTROL, VK_END}},
      {"Alt+Insert", {MOD_ALT, VK_INSERT}},  // Ctrl+Insert copies: an editing key
      {"PrintScreen", {0, VK_SNAPSHOT}},
      {"Ctrl+Pause", {MOD_CONTROL, VK_PAUSE}},
      {"Ctrl+ContextMenu", {MOD_CONTROL, VK_APPS}},
      {"Ctrl+Num0", {MOD_CONTROL, VK_NUMPAD0}},
      {"Ctrl+Numpad9", {MOD_CONTROL, VK_NUMPAD9}},
      {"Ctrl+NumAdd", {MOD_CONTROL, VK_ADD}},
      {"Ctrl+NumSub", {MOD_CONTROL, VK_SUBTRACT}},
      {"Ctrl+NumMult", {MOD_CONTROL, VK_MULTIPLY}},
      {"Ctrl+NumDiv", {MOD_CONTROL, VK_DIVIDE}},
      {"Ctrl+NumDec", {MOD_CONTROL, VK_DECIMAL}},
      {"AudioVolumeUp", {0, VK_VOLUME_UP}},
      {"VolumeDown", {0, VK_VOLUME_DOWN}},
      {"VolumeMute", {0, VK_VOLUME_MUTE}},
      {"MediaTrackNext", {0, VK_MEDIA_NEXT_TRACK}},
      {"MediaPreviousTrack", {0, VK_MEDIA_PREV_TRACK}},
      {"MediaStop", {0, VK_MEDIA_STOP}},
      {"MediaPlayPause", {0, VK_MEDIA_PLAY_PAUSE}},
      // Punctuation: the key that types it. These four have virtual keys of their own on every
      // layout; the shift a character may need is the hotkey's own business, as on X11.
      {"Ctrl+Plus", {MOD_CONTROL, VK_OEM_PLUS}},
      {"Ctrl++", {MOD_CONTROL, VK_OEM_PLUS}},
      {"Ctrl+,", {MOD_CONTROL, VK_OEM_COMMA}},
      {"Ctrl+-", {MOD_CONTROL, VK_OEM_MINUS}},
      {"Ctrl+.", {MOD_CONTROL, VK_OEM_PERIOD}},
  };
  for (const Case& c : cases) {
    const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(c.text));
    ASSERT_TRUE(parsed.hotkey) << c.text << ": " << parsed.error;
    const auto keys = win32_hotkey(*parsed.hotkey);
    ASSERT_TRUE(keys) << c.text;
    EXPECT_EQ(keys->modifiers, c.expected.modifiers) << c.text;
    EXPECT_EQ(keys->virtual_key, c.expected.virtual_key) << c.text;
  }
}

TEST(Win32Shortcut, UnusableTextsAreReportedAndLeaveNoHotkey) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Ctrl+Shift+Nope", "unknown key \"Nope\""},
      {"Ctrl+Shift", "only modifiers"},
      {"Ctrl+\xF0\x9F\x98\x80", "the keyboard has no key"},  // an emoji: no key types it
  };
  RunningUiThread ui;
  Win32Shortcut shortcut(*ui);
  for (const Case& c : cases) {
    ASSERT_TRUE(shortcut.replace("Ctrl+Alt+F9").ok);
    const ShortcutResult result = shortcut.replace(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << ": " << result.error;
    EXPECT_TRUE(hotkey_is_free(MOD_CONTROL | MOD_ALT, VK_F9)) << c.text << " kept the hotkey before it";
  }
}

TEST(Win32Shortcut, EachReplaceReleasesTheHotkeyBeforeIt) {
  RunningUiThread ui;
  Win32Shortcut shortcut(*ui);

  ASSERT_TRUE(shortcut.replace("Ctrl+Alt+F9").ok);
  EXPECT_FALSE(hotkey_is_free(MOD_CONTROL | MOD_ALT, VK_F9));

  ASSERT_TRUE(shortcut.replace("Ctrl+Alt+F10").ok);
  EXPECT_TRUE(hotkey_is_free(MOD_CONTROL | MOD_ALT, VK_F9));
  EXPECT_FALSE(hotkey_is_free(MOD_CONTROL | MOD_ALT, VK_F10));

  // The same hotkey again: released and taken anew, not refused as taken by itself.
  EXPECT_TRUE(shortcut.replace("Ctrl+Alt+F10").ok);

  // No hotkey wanted: nothing registered, and no error.
  const ShortcutResult none = shortcut.replace("  ");
  EXPECT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(hotkey_is_free(MOD_CONTROL | MOD_ALT, VK_F10));
}

TEST(Win32Shortcut, AHotkeyTakenByAnotherProgramIsReported) {
  constexpr int kOtherId = 0x0BEE;
  ASSERT_TRUE(RegisterHotKey(nullptr, kOtherId, MOD_CONTROL | MOD_ALT, VK_F11));
  RunningUiThread ui;
  Win32Shortcut shortcut(*ui);

  const ShortcutResult taken = shortcut.replace("CmdOrCtrl+Alt+F11");
  UnregisterHotKey(nullptr, kOtherId);

  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.error, "Ctrl+Alt+F11 is taken by another program");
  EXPECT_TRUE(shortcut.replace("CmdOrCtrl+Alt+F11").ok) << "free again once the other program let go";
}

TEST(Win32Shortcut, KeysTypedOnTheXDisplayReachThePressHandler) {
  struct Case {
    const char* hotkey;
    const char* typed;  // xdotool's spelling
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space", "ctrl+shift+space"},
      {"Alt+F7", "alt+F7"},
      {"Ctrl+Alt+K", "ctrl+alt+k"},
      {"Super+Shift+L", "super+shift+l"},
  };
  RunningUiThread ui;
  Win32Shortcut shortcut(*ui);
  Counter presses;
  std::atomic<bool> on_ui_thread{true};
  shortcut.set_press_handler([&] {
    on_ui_thread = on_ui_thread && ui->is_current();
    presses.add();
  });
  FocusWindow focus(*ui);

  for (const Case& c : cases) {
    ASSERT_TRUE(shortcut.replace(c.hotkey).ok) << c.hotkey;
    // Twice: each press counts, not only the first after a registration.
    for (int press = 0; press < 2; ++press) {
      const int before = presses.count();
      ASSERT_TRUE(focus.type({std::string("key ") + c.typed})) << "the focus never reached a wine window";
      EXPECT_TRUE(presses.reaches(before + 1)) << c.hotkey << " typed as " << c.typed << " never arrived";
    }
  }
  EXPECT_TRUE(on_ui_thread);
}

// ---- the tray ----

TEST(Win32Tray, TheMenuFollowsTheModel) {
  HMENU menu = build_tray_menu();
  ASSERT_NE(menu, nullptr);
  const auto items = shell::tray_menu();
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    wchar_t caption[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = caption;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, items[i].is_separator()) << "item " << i;
    if (items[i].is_separator()) continue;
    EXPECT_EQ(std::wstring(caption), win32::to_wide(items[i].caption)) << "item " << i;
    EXPECT_EQ(tray_menu_action(info.wID), items[i].action) << "item " << i;
  }
  // The left click's item is the default (bold) one.
  const UINT default_command = GetMenuDefaultItem(menu, FALSE, 0);
  EXPECT_EQ(tray_menu_action(default_command), shell::kTraySecondaryAction);
  DestroyMenu(menu);

  EXPECT_EQ(tray_menu_action(0), std::nullopt) << "a menu closed without a choice";
  EXPECT_EQ(tray_menu_action(static_cast<UINT>(items.size() + 1)), std::nullopt);
}

// The tray on a UI thread of its own, recording the actions its handler gets.
class TrayOnUiThread {
 public:
  TrayOnUiThread()
      : tray_(*ui_, [this] {
          return std::make_unique<Win32Tray>(LoadIconW(nullptr, IDI_APPLICATION),
                                             [this](shell::TrayAction action) {
                                               std::lock_guard lock(mutex_);
                                               actions_.push_back(action);
                                             });
        }) {}

  // The tray, or nothing when it could not be made.
  Win32Tray* tray() { return tray_.get(); }
  std::vector<shell::TrayAction> actions() {
    std::lock_guard lock(mutex_);
    return actions_;
  }
  bool received(shell::TrayAction action) {
    return eventually([&] {
      const auto got = actions();
      return std::find(got.begin(), got.end(), action) != got.end();
    });
  }

 private:
  std::mutex mutex_;
  std::vector<shell::TrayAction> actions_;
  RunningUiThread ui_;
  OnUiThread<Win32Tray> tray_;
};

// What the notification area sends for an event on the icon (NOTIFYICON_VERSION_4).
LRESULT send_icon_event(Win32Tray& tray, UINT event, UINT icon_id = Win32Tray::kIconId) {
  return SendMessageW(tray.window(), Win32Tray::kIconMessage, MAKEWPARAM(200, 300),
                      MAKELPARAM(event, icon_id));
}

// Whether the notification area knows the tray's icon: only a known icon can be changed.
bool icon_known(Win32Tray& tray) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray.window();
  data.uID = Win32Tray::kIconId;
  data.uFlags = NIF_TIP;
  win32::to_wide(shell::kTrayTooltip).copy(data.szTip, std::size(data.szTip) - 1);
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

TEST(Win32Tray, TheIconIsShownAndAClickOpensTheSettings) {
  TrayOnUiThread fixture;
  Win32Tray* tray = fixture.tray();
  ASSERT_TRUE(tray);
  EXPECT_TRUE(tray->icon_shown());
  EXPECT_TRUE(icon_known(*tray));

  struct Case {
    UINT event;
    UINT icon_id;
    std::vector<shell::TrayAction> expected;
  };
  const Case cases[] = {
      {NIN_SELECT, Win32Tray::kIconId, {shell::TrayAction::OpenSettings}},
      {NIN_KEYSELECT, Win32Tray::kIconId, {shell::TrayAction::OpenSettings}},
      {WM_MOUSEMOVE, Win32Tray::kIconId, {}},
      {NIN_SELECT, Win32Tray::kIconId + 1, {}},  // not our icon
  };
  for (const Case& c : cases) {
    const std::size_t before = fixture.actions().size();
    send_icon_event(*tray, c.event, c.icon_id);  // returns once the tray has handled it
    const auto actions = fixture.actions();
    EXPECT_EQ(
        std::vector<shell::TrayAction>(actions.begin() + static_cast<std::ptrdiff_t>(before), actions.end()),
        c.expected)
        << "event " << c.event << " for icon " << c.icon_id;
  }
}

TEST(Win32Tray, TheMenuOpensOnARightClickAndRunsTheChosenItem) {
  TrayOnUiThread fixture;
  Win32Tray* tray = fixture.tray();
  ASSERT_TRUE(tray);
  // Posted: the menu runs its own loop on the UI thread until an item is chosen.
  PostMessageW(tray->window(), Win32Tray::kIconMessage, MAKEWPARAM(200, 300),
               MAKELPARAM(WM_CONTEXTMENU, Win32Tray::kIconId));
  HWND popup = nullptr;
  ASSERT_TRUE(eventually([&] {
    popup = FindWindowW(L"#32768", nullptr);
    return popup && IsWindowVisible(popup);
  })) << "no popup menu appeared";
  // Up from no selection wraps to the last item: Quit.
  PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(fixture.received(shell::TrayAction::Quit));
  EXPECT_EQ(fixture.actions(), std::vector<shell::TrayAction>{shell::TrayAction::Quit});
}

TEST(Win32Tray, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
  TrayOnUiThread fixture;
  Win32Tray* tray = fixture.tray();
  ASSERT_TRUE(tray);
  ASSERT_TRUE(tray->icon_shown());
  // Explorer restarting loses every icon: here the icon is removed behind the tray's back.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray->window();
  data.uID = Win32Tray::kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(icon_known(*tray));

  SendMessageW(tray->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(tray->icon_shown());
  EXPECT_TRUE(icon_known(*tray)) << "the icon did not come back";
}

// ---- one running copy ----

TEST(SingleInstance, ASecondLaunchMakesTheRunningCopyShowItselfAndEnds) {
  const std::string app_id = unique_app_id("second-launch");
  RunningUiThread ui;
  Counter launches;
  OnUiThread<SingleInstance> running(*ui, [&] {
    auto instance = std::make_unique<SingleInstance>(app_id);
    instance->listen([&] {
      if (ui->is_current()) launches.add();
    });
    return instance;
  });
  ASSERT_TRUE(running.get());
  ASSERT_TRUE(running.get()->is_primary());

  EXPECT_EQ(launch_again(app_id), std::optional<DWORD>(kSignalled));
  EXPECT_TRUE(launches.reaches(1));
  EXPECT_EQ(launch_again(app_id), std::optional<DWORD>(kSignalled));
  EXPECT_TRUE(launches.reaches(2));
}

TEST(SingleInstance, ALaunchWhileNoCopyRunsIsTheRunningCopy) {
  const std::string app_id = unique_app_id("first-launch");
  {
    SingleInstance first(app_id);
    EXPECT_TRUE(first.is_primary());
    SingleInstance second(app_id);
    EXPECT_FALSE(second.is_primary());
    EXPECT_TRUE(SingleInstance(unique_app_id("other-app")).is_primary()) << "another app id is another app";
  }
  EXPECT_TRUE(SingleInstance(app_id).is_primary()) << "the place was not given up with the running copy";
  // Another program sees the same: with no copy running, it is the running copy itself.
  EXPECT_EQ(launch_again(app_id), std::optional<DWORD>(kFoundNoRunningCopy));
}

TEST(SingleInstance, ASecondLaunchGivesUpWhenTheRunningCopyNeverListens) {
  const std::string app_id = unique_app_id("deaf");
  SingleInstance starting(app_id);  // holds the place but never listens
  ASSERT_TRUE(starting.is_primary());
  SingleInstance later(app_id);
  ASSERT_FALSE(later.is_primary());
  EXPECT_FALSE(later.signal_running_copy(200ms));
}

// ---- dialogs ----

// A dialog call on a worker thread of its own, as the core makes it. Ends the dialog when the
// test could not, so that a failing test does not hang.
template <class Result>
class DialogCall {
 public:
  DialogCall(std::wstring title, std::function<Result()> call) : title_(std::move(title)) {
    std::packaged_task<Result()> task(std::move(call));
    result_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  ~DialogCall() {
    if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) {
      if (HWND dialog = window_titled(title_)) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(dialog, WM_COMMAND, IDNO, 0);
      }
    }
    thread_.join();
  }

  // Types `xdotool_commands` into the dialog once it is ready for keys: shown with one of its
  // controls (of `control_class`, when given) holding the keyboard focus, and the active window
  // of the X display too. Keys typed earlier would be lost. False when it never got ready.
  bool type(std::vector<std::string> xdotool_commands, const wchar_t* control_class = nullptr) {
    const bool ready = eventually([&] {
      HWND dialog = window_titled(title_);
      if (!dialog || GetForegroundWindow() != dialog) return false;
      GUITHREADINFO thread{};
      thread.cbSize = sizeof thread;
      if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) ||
          !IsChild(dialog, thread.hwndFocus))
        return false;
      wchar_t name[64] = {};
      GetClassNameW(thread.hwndFocus, name, 64);
      return !control_class || _wcsicmp(name, control_class) == 0;
    });
    if (!ready) return false;
    xdotool_commands.insert(xdotool_commands.begin(), until_active(title_));
    type_on_x_display(xdotool_commands);
    return true;
  }
  // Whether the text of the dialog's focused control comes to be one of `texts` within `limit`. A
  // file dialog fills its name field in while it settles, and keys typed before then are lost or
  // overwritten.
  bool focused_text_becomes(const std::vector<std::wstring>& texts, std::chrono::milliseconds limit = 10s) {
    return eventually([&] { return std::ranges::find(texts, focused_text()) != texts.end(); }, limit);
  }
  // The answer, once the dialog has closed.
  std::optional<Result> answer() {
    if (result_.wait_for(15s) != std::future_status::ready) return std::nullopt;
    return result_.get();
  }

 private:
  std::wstring focused_text() {
    HWND dialog = window_titled(title_);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!dialog || !GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) ||
        !IsChild(dialog, thread.hwndFocus))
      return {};
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(thread.hwndFocus, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 1000, &copied))
      return {};
    return text;
  }

  std::wstring title_;
  std::future<Result> result_;
  std::thread thread_;
};

TEST(Win32Dialogs, AMessageIsClosedWithEnter) {
  Win32Dialogs dialogs;
  DialogCall<bool> call(L"Wordloom message", [&] {
    dialogs.message(MessageKind::Warning, "Wordloom message", "The settings could not be written.");
    return true;
  });
  ASSERT_TRUE(call.type({"key Return"})) << "the message box never had the focus";
  EXPECT_EQ(call.answer(), std::optional<bool>(true));
}

TEST(Win32Dialogs, AQuestionIsAnsweredYesOrNo) {
  struct Case {
    const char* typed;
    bool yes;
  };
  const Case cases[] = {{"Return", true}, {"n", false}};  // Yes is the default button; N is No's key
  Win32Dialogs dialogs;
  for (const Case& c : cases) {
    DialogCall<bool> call(L"Wordloom question", [&] {
      return dialogs.ask(MessageKind::Info, "Wordloom question", "Replace the settings?");
    });
    ASSERT_TRUE(call.type({std::string("key ") + c.typed})) << "the question never had the focus";
    EXPECT_EQ(call.answer(), std::optional<bool>(c.yes)) << c.typed;
  }
}

// Each key goes in once the dialog shows that it took the ones before: the offered name in the
// name field before anything is typed, the typed name before Enter.
TEST(Win32Dialogs, SavingOffersTheDefaultNameAndAddsTheExtension) {
  const std::string name = "wordloom-export-" + std::to_string(GetCurrentProcessId());
  struct Case {
    std::string typed_name;  // typed over the offered one; empty: the offered name is kept
    std::string expected_name;
  };
  const Case cases[] = {
      {"", name + ".json"},
      // A name without extension. (Wine's dialog adds the filter's extension even without a
      // default one; Windows needs the default extension set.)
      {"notes", "notes.json"},
  };
  Win32Dialogs dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_name);
    using Chosen = std::optional<std::filesystem::path>;
    DialogCall<Chosen> call(L"Export Wordloom settings", [&] {
      return dialogs.save_file("Export Wordloom settings", name + ".json", {"JSON", "json"});
    });
    // The offered name, shown with its extension or (as a system may hide it) without.
    ASSERT_TRUE(call.focused_text_becomes({win32::to_wide(name + ".json"), win32::to_wide(name)}))
        << "the save dialog's focused name field never offered the default name";
    if (!c.typed_name.empty()) {
      // Typed again (replacing the field's text) when the display lost keys on the way.
      bool shown = false;
      for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(call.type({"key End shift+Home", "type " + c.typed_name}, L"Edit"));
        shown = call.focused_text_becomes({win32::to_wide(c.typed_name)}, 5s);
      }
      ASSERT_TRUE(shown) << "the typed name never reached the name field";
    }
    ASSERT_TRUE(call.type({"key Return"}, L"Edit")) << "the save dialog's name field lost the focus";
    const auto answer = call.answer();
    ASSERT_TRUE(answer) << "the dialog did not close";
    ASSERT_TRUE(*answer) << "cancelled";
    EXPECT_EQ((*answer)->filename().string(), c.expected_name);
    EXPECT_TRUE((*answer)->is_absolute()) << (*answer)->string();
  }
}

TEST(Win32Dialogs, CancellingAnOpenDialogChoosesNothing) {
  Win32Dialogs dialogs;
  using Chosen = std::optional<std::filesystem::path>;
  DialogCall<Chosen> call(L"Import Wordloom settings", [&] {
    return dialogs.open_file("Import Wordloom settings", {"JSON", "json"});
  });
  ASSERT_TRUE(call.type({"key Escape"})) << "the open dialog never had the focus";
  EXPECT_EQ(call.answer(), std::optional<Chosen>(Chosen{}));
}

// ---- the opener ----

TEST(ShellOpener, OnlyWebAndMailAddressesReachTheShell) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://wordloom.example/help", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://WORDLOOM.EXAMPLE/", true},
      {"mailto:help@wordloom.example", true},
      // The shell would start these programs or open these files.
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"\\\\server\\share\\tool.exe", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"javascript:alert(1)", false},
      {"ms-settings:privacy", false},
      {"shell:startup", false},
      {"https://wordloom.example/\r\nevil", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_open_url(c.url), c.allowed) << c.url;
}

TEST(ShellOpener, AFileThatCannotBeOpenedIsReportedWithoutADialog) {
  ShellOpener opener;
  const auto missing = std::filesystem::temp_directory_path() / L"wordloom-missing-7f3a" / L"nothing.json";
  EXPECT_FALSE(opener.open_path(missing));
  EXPECT_FALSE(opener.open_path({}));
}

}  // namespace
}  // namespace wordloom::windows
