// The floating window's focus-loss rule against the fake window shell.

#include "window_rules.h"

#include <cctype>

#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

struct FocusLossCase {
  const char* name;
  std::optional<json> sticky;  // stored "stickyTooltip", nothing = absent
  bool capturing;
  bool hides;
};

class FloatingFocusLoss : public ::testing::TestWithParam<FocusLossCase> {};

TEST_P(FloatingFocusLoss, HidesUnlessPinnedOrCapturing) {
  const FocusLossCase& c = GetParam();
  TestApp t;
  if (c.sticky) testing::write_file(t.settings_file(), json{{"stickyTooltip", *c.sticky}}.dump());
  std::optional<CaptureClaim> capture;
  if (c.capturing) capture.emplace(t.state);
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);

  on_floating_focus_lost(t.app);
  EXPECT_EQ(!t.windows.is_visible(kFloatingLabel), c.hides) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FloatingFocusLoss,
    ::testing::Values(FocusLossCase{"nothing stored", std::nullopt, false, true},
                      FocusLossCase{"sticky false", json(false), false, true},
                      FocusLossCase{"sticky true", json(true), false, false},
                      FocusLossCase{"sticky as text is not true", json("true"), false, true},
                      FocusLossCase{"sticky as number is not true", json(1), false, true},
                      FocusLossCase{"capturing", json(false), true, false},
                      FocusLossCase{"capturing and sticky", json(true), true, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(FloatingFocusLossRule, UnreadableStoreStillHides) {
  TestApp t;
  t.paths.unresolvable = true;  // the store cannot be opened
  t.windows.create_floating_window();
  t.windows.show(kFloatingLabel);
  on_floating_focus_lost(t.app);
  EXPECT_FALSE(t.windows.is_visible(kFloatingLabel));
}

TEST(FloatingFocusLossRule, AsksNothingOfAMissingWindow) {
  TestApp t;
  on_floating_focus_lost(t.app);
  EXPECT_TRUE(t.windows.calls.empty());
}

}  // namespace
}  // namespace wordloom
