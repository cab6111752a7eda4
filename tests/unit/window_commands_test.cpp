// The small window commands against the fake window shell.

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "flow_test_support.h"
#include "test_app.h"
#include "window_rules.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

std::vector<fake::EmittedEvent> emitted(TestApp& t) {
  std::lock_guard lock(t.windows.mutex);
  return t.windows.events;
}

// The tab request reaches a settings page whether it listens already or only starts to later, and
// exactly once.
TEST(OpenSettings, TabReachesAListeningPageAtOnce) {
  TestApp t;
  t.windows.listened_events = {"navigate-to-tab"};
  EXPECT_EQ(t.call("open_settings", {{"tab", "prompts"}}), nullptr);
  EXPECT_TRUE(t.windows.is_visible(kSettingsLabel));
  auto events = emitted(t);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "navigate-to-tab");
  EXPECT_EQ(events[0].payload, "prompts");
  deliver_pending_settings_tab(t.app);
  EXPECT_EQ(emitted(t).size(), 1u) << "a tab that reached its page is not sent again";
}

TEST(OpenSettings, TabWaitsForAPageThatIsNotListeningYet) {
  TestApp t;
  t.call("open_settings", {{"tab", "prompts"}});
  ASSERT_EQ(emitted(t).size(), 1u) << "sent for a page that may listen";
  deliver_pending_settings_tab(t.app);  // the new page starts listening, however late
  auto events = emitted(t);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload, "prompts");
  deliver_pending_settings_tab(t.app);
  EXPECT_EQ(emitted(t).size(), 2u) << "taken once";
}

TEST(OpenSettings, WithoutTabShowsTheWindowAndDropsAnOlderRequest) {
  for (const json& arguments : {json::object(), json{{"tab", nullptr}}}) {
    TestApp t;
    t.call("open_settings", {{"tab", "prompts"}});
    t.call("close_settings_window");  // closed before its page listened
    t.call("open_settings", arguments);
    EXPECT_TRUE(t.windows.is_visible(kSettingsLabel));
    deliver_pending_settings_tab(t.app);
    EXPECT_EQ(emitted(t).size(), 1u) << arguments;
  }
}

TEST(WindowCommands, AnswerNullAlsoWithoutTheirWindow) {
  TestApp t;
  EXPECT_EQ(t.call("hide_floating"), nullptr);
  EXPECT_EQ(t.call("close_settings_window"), nullptr);
  EXPECT_TRUE(t.windows.calls.empty()) << "nothing is asked of a window that does not exist";

  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  t.call("hide_floating");
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
  t.windows.show_settings_window();
  t.call("close_settings_window");
  EXPECT_FALSE(t.windows.exists(kSettingsLabel));
}

TEST(WindowCommands, FloatingRenderedIsCountedForTheWaitingShow) {
  TestApp t;
  const std::uint64_t before = t.state.floating_renders().value();
  EXPECT_EQ(t.call("floating_rendered"), nullptr);
  EXPECT_EQ(t.state.floating_renders().value(), before + 1);
}

// The switch reads the desktop's record each time and changes it at once; a record that cannot
// be changed is a refusal the window shows, and a system without one says so.
TEST(StartAtLogin, ReadsAndChangesTheDesktopsRecord) {
  TestApp t;
  EXPECT_EQ(t.call("get_start_at_login"), json({{"available", true}, {"enabled", false}}));
  EXPECT_EQ(t.call("set_start_at_login", {{"enabled", true}}),
            json({{"available", true}, {"enabled", true}}));
  t.platform.login.record = false;  // removed behind Wordloom's back (the desktop's own settings)
  EXPECT_EQ(t.call("get_start_at_login"), json({{"available", true}, {"enabled", false}}));

  t.platform.login.refuse_writes = true;
  EXPECT_EQ(t.call("set_start_at_login", {{"enabled", true}}),
            json({{"available", true},
                  {"enabled", false},
                  {"error", "Wordloom could not be set to start at login."}}));

  t.platform.login.record.reset();
  EXPECT_EQ(t.call("get_start_at_login"), json({{"available", false}, {"enabled", false}}));
  EXPECT_EQ(t.call("set_start_at_login", {{"enabled", true}}),
            json({{"available", false},
                  {"enabled", false},
                  {"error", "This system cannot start Wordloom at login."}}));
  EXPECT_FALSE(t.table.run("set_start_at_login", {{"enabled", "yes"}}).ok);
}

// The floating window offers to let the desktop paste where simulated keys do not reach.
TEST(RemotePaste, TellsWhatTheDesktopOffersAndAsksItOnce) {
  struct Case {
    const char* name;
    bool offered;
    bool refuse;
    bool remembers;
    json before;
    json after_allow;
    int asked;
    const char* logged;  // "" when nothing
  };
  const Case cases[] = {
      {"allowed",
       true,
       false,
       true,
       {{"available", true}, {"allowed", false}},
       {{"available", true}, {"allowed", true}, {"remembered", true}},
       1,
       "remote paste: allowed"},
      // The page says the desktop will ask again after a restart.
      {"allowed, the permission not kept",
       true,
       false,
       false,
       {{"available", true}, {"allowed", false}},
       {{"available", true}, {"allowed", true}, {"remembered", false}},
       1,
       "remote paste: allowed until Wordloom quits (the permission could not be kept)"},
      {"refused",
       true,
       true,
       true,
       {{"available", true}, {"allowed", false}},
       {{"available", true}, {"allowed", false}, {"error", "refused"}},
       1,
       "remote paste: not allowed (refused)"},
      // The desktop is not asked for what it does not offer.
      {"not offered",
       false,
       false,
       true,
       {{"available", false}, {"allowed", false}},
       {{"available", false}, {"allowed", false}, {"error", "This desktop cannot paste for Wordloom."}},
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    t.platform.remote.offered = c.offered;
    t.platform.remote.refuse = c.refuse;
    t.platform.remote.remembers = c.remembers;
    EXPECT_EQ(t.call("get_remote_paste"), c.before);
    EXPECT_EQ(t.call("allow_remote_paste"), c.after_allow);
    EXPECT_EQ(t.call("get_remote_paste"),
              json({{"available", c.offered}, {"allowed", c.after_allow["allowed"]}}));
    EXPECT_EQ(t.platform.remote.asked.load(), c.asked);
    const std::vector<std::string> log = testing::log_messages(t);
    if (*c.logged)
      EXPECT_THAT(log, ::testing::Contains(std::string(c.logged)));
    else
      EXPECT_TRUE(log.empty());
  }
}

TEST(Accessibility, AlwaysGrantedAndNothingToOpen) {
  TestApp t;
  EXPECT_EQ(t.call("check_accessibility_permission"), json({{"granted", true}}));
  EXPECT_EQ(t.call("open_accessibility_settings"), nullptr);
}

}  // namespace
}  // namespace wordloom
