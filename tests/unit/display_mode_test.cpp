// The display mode reaching the toolkit's own parts (dialogs, file choosers, select lists): at
// start, on a save, an import and a save by another process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/app_shell.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

std::vector<ColorScheme> schemes(TestApp& t) {
  std::lock_guard lock(t.windows.mutex);
  return t.windows.color_schemes;
}

TEST(DisplayMode, ASavedModeReachesTheToolkit) {
  struct Case {
    json theme;
    ColorScheme expected;
  };
  const Case cases[] = {
      {"dark", ColorScheme::Dark},
      {"light", ColorScheme::Light},
      {"auto", ColorScheme::System},
      {"purple", ColorScheme::Light},  // the page draws an unknown mode light
      {42, ColorScheme::Light},
  };
  for (const Case& c : cases) {
    TestApp t;
    ASSERT_EQ(t.call("save_settings", {{"settings", {{"theme", c.theme}}}})["success"], true);
    EXPECT_THAT(schemes(t), ElementsAre(c.expected)) << c.theme;
  }
}

TEST(DisplayMode, ASaveWithoutTheModeLeavesTheToolkitAlone) {
  TestApp t;
  t.call("save_settings", {{"settings", {{"stickyTooltip", true}}}});
  EXPECT_THAT(schemes(t), IsEmpty());
}

TEST(DisplayMode, StartAppliesTheStoredMode) {
  TestApp t;
  t.store()->set("theme", "dark");
  shell::AppShell shell{t.core, [] {}};
  ASSERT_TRUE(shell.start(nullptr));
  EXPECT_THAT(schemes(t), ElementsAre(ColorScheme::Dark));
}

TEST(DisplayMode, AnImportedModeReachesTheToolkit) {
  TestApp t;
  const auto file = t.dir.path() / "exchange.json";
  testing::write_file(file, R"({"theme": "dark"})");
  t.dialogs.chosen_path = file;
  ASSERT_EQ(t.call("import_settings")["success"], true);
  EXPECT_THAT(schemes(t), ElementsAre(ColorScheme::Dark));
}

TEST(DisplayMode, AModeSavedByAnotherProcessReachesTheToolkit) {
  TestApp t;
  shell::AppShell shell{t.core, [] {}};
  ASSERT_TRUE(shell.start(nullptr));
  {
    JsonStore other(t.files, t.settings_file(), std::chrono::hours(1));
    other.set("theme", "auto");
    ASSERT_TRUE(other.save().ok);
  }
  // The running application looks at the file once a second.
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       schemes(t).size() < 2 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(10ms);
  EXPECT_THAT(schemes(t), ElementsAre(ColorScheme::Light, ColorScheme::System));
}

}  // namespace
}  // namespace wordloom
