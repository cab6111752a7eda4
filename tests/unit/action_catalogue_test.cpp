// The built-in actions as the core reads them from the table it shares with the page: every
// character of the embedded JSON must survive the build (escapes, emoji, the em dash).

#include <gtest/gtest.h>

#include "action_catalogue.h"

namespace wordloom {
namespace {

TEST(ActionCatalogue, HoldsThePagesActionsInOrder) {
  struct Expected {
    const char* id;
    const char* label;
    const char* icon;
    bool ai;
  };
  const Expected expected[] = {
      {"fix-grammar", "Fix Grammar", "\u2713", true},
      {"rewrite", "Rewrite", "\u270F\uFE0F", true},
      {"make-shorter", "Make Shorter", "\u2199\uFE0F", true},
      {"make-longer", "Make Longer", "\u2197\uFE0F", true},
      {"explain", "Explain", "\U0001F4A1", true},
      {"search", "Search", "\U0001F50D", false},
      {"extract-links", "Embed Links", "\U0001F517", false},
  };
  const std::vector<BuiltInAction>& actions = built_in_actions();
  ASSERT_EQ(actions.size(), std::size(expected));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(actions[i].id, expected[i].id);
    EXPECT_EQ(actions[i].label, expected[i].label);
    EXPECT_EQ(actions[i].icon, expected[i].icon);
    EXPECT_EQ(actions[i].is_ai(), expected[i].ai);
    if (expected[i].ai) {
      EXPECT_TRUE(actions[i].prompt.ends_with(":\n\n{{text}}")) << actions[i].prompt;
    }
  }
  EXPECT_EQ(actions[5].prompt, kSearchMarker);
  EXPECT_EQ(actions[6].prompt, kExtractLinksMarker);
  EXPECT_NE(actions[0].prompt.find("where needed \u2014 while"), std::string::npos);
}

TEST(ActionCatalogue, FindsActionsById) {
  EXPECT_EQ(find_built_in_action("rewrite"), &built_in_actions()[1]);
  EXPECT_EQ(find_built_in_action("Rewrite"), nullptr);
  EXPECT_EQ(find_built_in_action(""), nullptr);
}

}  // namespace
}  // namespace wordloom
