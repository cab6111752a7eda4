// The small window commands against the fake window shell.

#include <chrono>
#include <thread>

#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

std::vector<fake::EmittedEvent> events_after(TestApp& t, std::chrono::milliseconds wait) {
  std::this_thread::sleep_for(wait);
  std::lock_guard lock(t.windows.mutex);
  return t.windows.events;
}

TEST(OpenSettings, WithTabAnswersAtOnceAndNavigatesAbout300msLater) {
  TestApp t;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(t.call("open_settings", {{"tab", "prompts"}}), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200))
      << "answers before the delay";
  EXPECT_TRUE(t.windows.is_visible(kSettingsLabel));
  EXPECT_TRUE(events_after(t, std::chrono::milliseconds(100)).empty()) << "not before the delay";
  auto events = events_after(t, std::chrono::milliseconds(400));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "navigate-to-tab");
  EXPECT_EQ(events[0].payload, "prompts");
}

TEST(OpenSettings, WithoutTabOnlyShowsTheWindow) {
  for (const json& arguments : {json::object(), json{{"tab", nullptr}}}) {
    TestApp t;
    t.call("open_settings", arguments);
    EXPECT_TRUE(t.windows.is_visible(kSettingsLabel));
    EXPECT_TRUE(events_after(t, std::chrono::milliseconds(450)).empty()) << arguments;
  }
}

TEST(OpenSettings, NoEventWhenTheWindowWasClosedMeanwhile) {
  TestApp t;
  t.call("open_settings", {{"tab", "general"}});
  t.call("close_settings_window");
  EXPECT_TRUE(events_after(t, std::chrono::milliseconds(450)).empty());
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

TEST(Accessibility, AlwaysGrantedAndNothingToOpen) {
  TestApp t;
  EXPECT_EQ(t.call("check_accessibility_permission"), json({{"granted", true}}));
  EXPECT_EQ(t.call("open_accessibility_settings"), nullptr);
}

}  // namespace
}  // namespace wordloom
