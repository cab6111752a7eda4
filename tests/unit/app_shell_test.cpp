// The application shell's decisions on the fake platform: start-up, tray items, hotkey presses,
// a second launch, and when the application is ready.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "flow_test_support.h"
#include "service_app.h"
#include "shell/app_shell.h"
#include "test_app.h"

namespace wordloom::shell {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Drives an AppShell built on a TestApp's core and checks what it leaves in the fakes: window
// calls and events, registered shortcuts, dialogs and the debug log. Each test gets its own
// instance, so settings, listeners and fake results must be put in place before the shell call
// that reads them. Work the shell finishes later is awaited by polling with a time limit; the
// other effects are checked straight after the call.
struct ShellTest : ::testing::Test {
  testing::TestApp t;
  int quits = 0;
  // Declared last because it is built from t.core and its quit callback writes to quits; members
  // are destroyed in reverse order, so the shell goes before both.
  AppShell shell{t.core, [this] { ++quits; }};

  // Waits (bounded) until the debug log holds `line`.
  bool logged(const std::string& line) {
    // Polls every 5 ms for at most 5 s and matches substrings anywhere in the log, so a line
    // logged before the call counts too. A missing line costs the full wait before the test fails.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& message : testing::log_messages(t))
        if (message.find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

TEST_F(ShellTest, StartBuildsTheFloatingWindowAndRegistersTheStoredHotkey) {
  t.store()->set("hotkey", "Ctrl+Alt+K");
  std::string error;
  ASSERT_TRUE(shell.start(&error)) << error;
  // ElementsAre wants exactly this one call, so a start that also opened the settings window would
  // fail here.
  EXPECT_THAT(t.windows.calls, ElementsAre("create_floating_window"));
  EXPECT_THAT(t.shortcut.registered, ElementsAre("Ctrl+Alt+K"));
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel)) << "hidden until a capture";
}

TEST_F(ShellTest, StartSaysHowToUseWordloomOrWhyThereIsNoHotkey) {
  // The stored spelling differs from the one shown to the user: CommandOrControl+Shift+Space
  // appears as Ctrl+Shift+Space in the texts below.
  t.store()->set("hotkey", "CommandOrControl+Shift+Space");
  // A key makes the default provider usable, which keeps the advice to connect one out of these
  // messages.
  t.store()->set("openaiKey", "sk-usable");
  ASSERT_TRUE(shell.start(nullptr));
  EXPECT_EQ(shell.start_message(),
            "Wordloom is running; press Ctrl+Shift+Space with text selected in any application. Launch "
            "Wordloom again for its settings.");
  EXPECT_EQ(shell.start_notice(/*tray_shown=*/true), std::nullopt) << "nothing to say";
  const auto no_tray = shell.start_notice(false);
  ASSERT_TRUE(no_tray);
  EXPECT_EQ(no_tray->title, "Wordloom is running");
  EXPECT_EQ(no_tray->body,
            "Select text and press Ctrl+Shift+Space. This desktop shows no tray icon: launch Wordloom "
            "again to open its settings.");

  // A refused shortcut does not make start fail; the reason goes into the message instead. The
  // second shell shares the core, and so the stored hotkey and key, with the first.
  t.shortcut.result = {false, "Ctrl+Shift+Space is already taken by another program"};
  AppShell refused{t.core, [] {}};
  ASSERT_TRUE(refused.start(nullptr));
  EXPECT_EQ(refused.start_message(),
            "Wordloom is running without a hotkey (Ctrl+Shift+Space is already taken by another program); "
            "launch Wordloom again for its settings to choose one.");
  EXPECT_EQ(refused.start_notice(false)->body,
            "This desktop shows no tray icon: launch Wordloom again to open its settings.");
}

// A first start: no key and no local endpoint for the default provider.
TEST_F(ShellTest, StartWithoutAUsableProviderSaysToConnectOne) {
  // Either variable set on the machine running the tests could make the provider usable and change
  // the texts, so both are unset for this test.
  testing::ScopedEnv no_fallback_key{"OPENAI_API_KEY", std::nullopt};
  testing::ScopedEnv own_host{"OPENAI_BASE_URL", std::nullopt};
  t.store()->set("hotkey", "CommandOrControl+Shift+Space");
  ASSERT_TRUE(shell.start(nullptr));
  EXPECT_EQ(shell.start_message(),
            "Wordloom is running; press Ctrl+Shift+Space with text selected in any application. No AI "
            "provider is usable yet: launch Wordloom again for its settings and connect one under "
            "Providers.");
  struct Case {
    bool tray_shown;
    const char* body;
  };
  // A missing provider gives a notice in both cases, whereas with a usable one a visible tray
  // means no notice. Only the way to reach the settings differs: the tray menu, or a second
  // launch.
  for (const Case& c : {
           Case{true,
                "Wordloom is running, but no AI provider is usable yet. Choose Open Settings in its tray menu "
                "and connect one under Providers."},
           Case{false,
                "Wordloom is running, but no AI provider is usable yet. Launch Wordloom again for its "
                "settings and connect one under Providers (this desktop shows no tray icon)."},
       }) {
    const auto notice = shell.start_notice(c.tray_shown);
    ASSERT_TRUE(notice) << "shown with a tray too";
    EXPECT_EQ(notice->title, "Connect an AI provider");
    EXPECT_EQ(notice->body, c.body);
  }

  // With both problems at once, one message reports the refused hotkey first and then the
  // provider, and mentions the launch for settings only once.
  t.shortcut.result = {false, "Ctrl+Shift+Space is already taken by another program"};
  AppShell refused{t.core, [] {}};
  ASSERT_TRUE(refused.start(nullptr));
  EXPECT_EQ(refused.start_message(),
            "Wordloom is running without a hotkey (Ctrl+Shift+Space is already taken by another program); "
            "launch Wordloom again for its settings to choose one. No AI provider is usable yet: connect "
            "one there under Providers.");
}

TEST_F(ShellTest, StartFailsClearlyWithoutAFloatingWindow) {
  t.windows.fail_floating_creation = true;
  std::string error;
  EXPECT_FALSE(shell.start(&error));
  EXPECT_EQ(error, "the floating window cannot be created");
}

TEST_F(ShellTest, AHotkeyPressRunsTheMainRoadAndTheNextHidesTheWindow) {
  ASSERT_TRUE(shell.start(nullptr));
  t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, "before"}});
  t.shortcut.press();
  // The flow is followed through the log. The second press must wait for the shown window, because
  // it is meant to hide that window and not to meet a capture still under way.
  ASSERT_TRUE(logged("HOTKEY FIRED"));
  ASSERT_TRUE(logged("floating window shown"));
  t.shortcut.press();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The loop ends on hiding or on the deadline; the check after it tells the two apart.
  while (t.windows.is_visible(kFloatingLabel) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
}

TEST_F(ShellTest, TrayItemsAndASecondLaunch) {
  // Opening the settings and quitting are tried before start, so neither may depend on it.
  shell.on_tray_action(TrayAction::OpenSettings);
  EXPECT_TRUE(t.windows.is_visible(kSettingsLabel));
  // Closed so that the next visibility check can pass only if the second launch opens the window
  // itself.
  t.windows.close(kSettingsLabel);
  shell.on_second_launch();
  EXPECT_TRUE(t.windows.is_visible(kSettingsLabel)) << "a second launch opens the settings window";

  shell.on_tray_action(TrayAction::Quit);
  EXPECT_EQ(quits, 1);

  ASSERT_TRUE(shell.start(nullptr));
  shell.on_tray_action(TrayAction::ProcessSelection);
  EXPECT_TRUE(logged("HOTKEY FIRED")) << "the tray item runs the same flow as the hotkey";
}

TEST_F(ShellTest, TheTrayShowsAnUpdateCheckWhileItRunsAndRunsOneAtATime) {
  std::mutex mutex;
  std::vector<bool> shown;
  // The mutex is held only for the push. The nested tray action could call this callback again on
  // the same thread, and std::mutex must not be locked twice by one thread. If the nested choice
  // did start a second check, the list would hold more than one true.
  shell.set_update_check_shown([&](bool checking) {
    {
      std::lock_guard lock(mutex);
      shown.push_back(checking);
    }
    if (checking) shell.on_tray_action(TrayAction::CheckForUpdates);  // chosen again meanwhile
  });
  shell.on_tray_action(TrayAction::CheckForUpdates);
  // Returns a copy made under the lock, so callers can inspect it while the check may still be
  // adding a dialog.
  const auto messages = [this] {
    std::lock_guard lock(t.dialogs.mutex);
    return t.dialogs.messages;
  };
  // 500 rounds of 10 ms give the check up to 5 s.
  for (int i = 0; i < 500 && messages().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(messages().size(), 1u) << "one check, one dialog";
  EXPECT_EQ(messages()[0].title, "Update Check Failed");
  // No further wait is needed: the indicator is cleared before the dialog appears, so once the
  // dialog is seen both values are in the list.
  std::lock_guard lock(mutex);
  EXPECT_THAT(shown, ElementsAre(true, false)) << "shown while it runs, cleared before its dialog";
}

TEST_F(ShellTest, SettingsPageThatStartsListeningGetsTheTabAskedFor) {
  // Trace: this request sends search-engines at once, the plain open then forgets it, and the
  // page's first listening sends nothing. The prompts request sends at once and stays pending
  // until the settings page listens, which sends it again: three events in all.
  t.call("open_settings", {{"tab", "search-engines"}});
  shell.on_tray_action(TrayAction::OpenSettings);  // a later plain open drops the request
  shell.on_page_listening(kSettingsLabel, "navigate-to-tab");
  t.call("open_settings", {{"tab", "prompts"}});
  // The floating page listening for the same event must neither receive nor use up the request
  // kept for the settings page.
  shell.on_page_listening(kFloatingLabel, "navigate-to-tab");
  shell.on_page_listening(kSettingsLabel, "navigate-to-tab");
  std::lock_guard lock(t.windows.mutex);
  std::vector<std::string> tabs;
  for (const auto& e : t.windows.events)
    if (e.event == "navigate-to-tab") tabs.push_back(e.payload.get<std::string>());
  EXPECT_EQ(tabs, (std::vector<std::string>{"search-engines", "prompts", "prompts"}))
      << "each request is sent at once, and again to the settings page once it listens";
}

// The settings page reads the hotkey's status with get_hotkey_status and hears each change; the
// debug log keeps each change too.
TEST_F(ShellTest, HotkeyStatusIsAnsweredLoggedAndSentToThePages) {
  t.platform.trigger = "/opt/wordloom/bin/wordloom trigger";
  t.platform.wayland = true;
  // Compares the whole object, so an added, missing or renamed field fails. Before start and
  // before any report, mechanism and state are "none", while the Wayland flag and trigger command
  // already come from the platform.
  EXPECT_EQ(t.call("get_hotkey_status"), json({{"mechanism", "none"},
                                               {"state", "none"},
                                               {"trigger", ""},
                                               {"message", ""},
                                               {"waylandSession", true},
                                               {"triggerCommand", "/opt/wordloom/bin/wordloom trigger"}}));
  ASSERT_TRUE(shell.start(nullptr));

  struct Case {
    ShortcutStatus status;
    const char* mechanism;
    const char* state;
  };
  // Neighbouring entries must differ, since a repeated status is not reported as a change. The
  // last entry is reported again after the loop for that reason.
  const Case cases[] = {
      {{ShortcutMechanism::Portal, ShortcutState::Waiting, "", "asked the portal"}, "portal", "waiting"},
      {{ShortcutMechanism::Portal, ShortcutState::Bound, "Ctrl+Shift+Space", "bound, the desktop reports it"},
       "portal",
       "bound"},
      {{ShortcutMechanism::Portal, ShortcutState::Refused, "", "refused (cancelled by the user)"},
       "portal",
       "refused"},
      {{ShortcutMechanism::X11Grab, ShortcutState::Failed, "", "X11 key grab failed: taken"},
       "x11-grab",
       "failed"},
      {{ShortcutMechanism::System, ShortcutState::Bound, "Ctrl+K", "registered"}, "system", "bound"},
  };
  for (const Case& c : cases) {
    t.shortcut.report(c.status);
    const json answer = t.call("get_hotkey_status");
    EXPECT_EQ(answer["mechanism"], c.mechanism) << c.status.message;
    EXPECT_EQ(answer["state"], c.state) << c.status.message;
    EXPECT_EQ(answer["trigger"], c.status.trigger) << c.status.message;
    EXPECT_EQ(answer["message"], c.status.message);
    EXPECT_TRUE(logged("hotkey: " + c.status.message));
    // Held only to the end of this round, so it is free again when the next report adds its event.
    std::lock_guard lock(t.windows.mutex);
    ASSERT_FALSE(t.windows.events.empty());
    EXPECT_EQ(t.windows.events.back().event, "hotkey-status-changed");
    // The event carries the same object as the command's answer, so a page can treat both alike.
    EXPECT_EQ(t.windows.events.back().payload, answer);
  }

  // The same status again is no change: nobody hears of it.
  const auto events_before = [&] {
    std::lock_guard lock(t.windows.mutex);
    return t.windows.events.size();
  }();
  t.shortcut.report(cases[std::size(cases) - 1].status);
  std::lock_guard lock(t.windows.mutex);
  EXPECT_EQ(t.windows.events.size(), events_before);
}

TEST_F(ShellTest, ClosingTheSettingsWindowAsksItsPageOnlyWithUnsavedChanges) {
  struct Case {
    const char* name;
    bool unsaved;
    bool page_listens;
    bool asks;  // the page hears "settings-close-requested" and the window stays
  };
  // In the third case the event is sent but nobody listens, so the window closes although there
  // are unsaved changes; otherwise a page that is gone could keep it open for good.
  const Case cases[] = {
      {"nothing unsaved", false, true, false},
      {"unsaved changes", true, true, true},
      {"unsaved, but no page to ask (still loading, or gone)", true, false, false},
  };
  for (const Case& c : cases) {
    // A new app and shell for each case, hiding the fixture's own, keep the unsaved flag,
    // listeners and events of one case out of the next.
    testing::TestApp t;
    AppShell shell{t.core, [] {}};
    if (c.page_listens) t.windows.listened_events.insert(std::string(kSettingsCloseRequestedEvent));
    t.call("open_settings", {{"tab", nullptr}});
    t.call("set_settings_unsaved", {{"unsaved", c.unsaved}});
    shell.on_settings_close_requested();
    EXPECT_EQ(t.windows.exists(kSettingsLabel), c.asks) << c.name;
    std::lock_guard lock(t.windows.mutex);
    const bool asked = std::any_of(t.windows.events.begin(), t.windows.events.end(),
                                   [](const auto& e) { return e.event == kSettingsCloseRequestedEvent; });
    // Compared with unsaved and not with asks: sending the request depends on the flag alone,
    // while keeping the window also needs a listener.
    EXPECT_EQ(asked, c.unsaved) << c.name << ": asked whenever something is unsaved";
  }
}

TEST_F(ShellTest, TheSettingsPageAnswersAnAskedCloseAndANewWindowStartsSaved) {
  t.windows.listened_events.insert(std::string(kSettingsCloseRequestedEvent));
  t.call("open_settings", {{"tab", nullptr}});
  t.call("set_settings_unsaved", {{"unsaved", true}});
  shell.on_settings_close_requested();
  ASSERT_TRUE(t.windows.exists(kSettingsLabel)) << "Cancel: the page keeps the window";

  t.call("close_settings_window");  // Save or Discard: the page closes it
  EXPECT_FALSE(t.windows.exists(kSettingsLabel));
  // Closing the window clears the flag; left set, it would make the next settings window ask about
  // changes its page never made.
  EXPECT_FALSE(t.state.settings_unsaved());

  t.call("open_settings", {{"tab", nullptr}});
  // The close event still counts as listened to here, so only the cleared flag lets the window
  // close without asking.
  shell.on_settings_close_requested();
  EXPECT_FALSE(t.windows.exists(kSettingsLabel)) << "the new page has said nothing yet";

  EXPECT_THAT(t.reject("set_settings_unsaved", {{"unsaved", "yes"}}),
              ::testing::HasSubstr("expected a boolean"));
}

TEST_F(ShellTest, ReadyOnceWhenTheFloatingPageListensForCaptures) {
  // Readiness needs both the floating page and the show-floating event; these two calls each have
  // only one of them right, and must not use up the single true answer.
  EXPECT_FALSE(shell.on_page_listening(kSettingsLabel, "show-floating"));
  EXPECT_FALSE(shell.on_page_listening(kFloatingLabel, "navigate-to-tab"));
  EXPECT_TRUE(shell.on_page_listening(kFloatingLabel, "show-floating"));
  EXPECT_FALSE(shell.on_page_listening(kFloatingLabel, "show-floating")) << "only the first time";
}

}  // namespace
}  // namespace wordloom::shell
