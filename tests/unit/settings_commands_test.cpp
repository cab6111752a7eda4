// get_settings / save_settings: the record's types and defaults, what a save copies, the hotkey rule.

#include "file_size_limit.h"
#include "settings_model.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

// Everything get_settings answers for an empty store, compared as one value: a member added,
// dropped or given another default in the command fails the first test until this table follows.
// The round-trip test also sends it as a complete save. The outer braces make a JSON object
// because each element is a pair that starts with a string.
const json kDefaults = {
    {"openaiKey", ""},
    {"anthropicKey", ""},
    {"defaultProvider", "openai"},
    {"openaiModel", "gpt-4o"},  // the model the engine sends, so a first save changes nothing
    {"anthropicModel", "claude-3-5-sonnet-20241022"},
    {"openaiBaseUrl", ""},
    {"anthropicBaseUrl", ""},
    {"hotkey", "CmdOrCtrl+Shift+Space"},
    {"customPrompts", json::array()},
    {"outputMode", "clipboard"},
    {"formattingMode", "auto"},
    {"disabledBuiltIns", json::array()},
    {"customSearchEngines", json::array()},
    {"theme", "light"},
    {"history", json::array()},
    {"favoriteActions", json::array()},
    {"autoEmbedLinks", true},
    {"customThemeColor", ""},
    {"customHeaderColor", ""},
    {"stickyTooltip", false},
    {"restoreClipboardAfterPaste", false},
    {"tooltipWidth", 400},
    {"tooltipHeight", 600},
};

TEST(GetSettings, EmptyStoreGivesAllDefaults) {
  TestApp t;
  json record = t.call("get_settings");
  EXPECT_EQ(record, kDefaults);
  EXPECT_FALSE(std::filesystem::exists(t.settings_file())) << "defaults are never written back";
}

// One stored value per row: what get_settings answers for it.
struct TypeCase {
  const char* key;
  // Text rather than a value, so the parser picks the number type: `512` becomes an integer, but
  // `5e2` becomes a floating-point number although it equals 500.
  const char* stored;  // JSON text
  const char* expected;
};

class SettingTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SettingTypes, StoredValueOrDefault) {
  const TypeCase& c = GetParam();
  TestApp t;
  // Set straight in the store, so nothing save_settings checks or skips can get in the way; the
  // type rule under test belongs to reading.
  t.store()->set(c.key, json::parse(c.stored));
  EXPECT_EQ(t.call("get_settings")[c.key], json::parse(c.expected)) << c.key << " stored as " << c.stored;
}

// Wrong types are replaced, never converted: the text "false" gives autoEmbedLinks its default
// true, and 1 gives stickyTooltip its default false. Widths and heights take non-negative integers
// only, so 512.5, -3 and 5e2 fall back to 400, while 0 is kept and 18446744073709551615, the
// largest unsigned 64-bit value, comes back undamaged. Empty strings are valid text and stay.
// Arrays are checked on the outside only, so `[1, "x"]` passes as it is.
INSTANTIATE_TEST_SUITE_P(
    Rules, SettingTypes,
    ::testing::Values(
        TypeCase{"theme", "5", "\"light\""}, TypeCase{"theme", "\"dark\"", "\"dark\""},
        TypeCase{"theme", "null", "\"light\""}, TypeCase{"openaiKey", "\"\"", "\"\""},
        TypeCase{"hotkey", "\"\"", "\"\""}, TypeCase{"hotkey", "[\"Ctrl\"]", "\"CmdOrCtrl+Shift+Space\""},
        TypeCase{"tooltipWidth", "512", "512"}, TypeCase{"tooltipWidth", "512.5", "400"},
        TypeCase{"tooltipWidth", "-3", "400"}, TypeCase{"tooltipWidth", "5e2", "400"},
        TypeCase{"tooltipWidth", "0", "0"},
        TypeCase{"tooltipHeight", "18446744073709551615", "18446744073709551615"},
        TypeCase{"tooltipHeight", "\"600\"", "600"}, TypeCase{"autoEmbedLinks", "\"false\"", "true"},
        TypeCase{"autoEmbedLinks", "false", "false"}, TypeCase{"stickyTooltip", "1", "false"},
        TypeCase{"customPrompts", "{}", "[]"}, TypeCase{"customPrompts", "[1, \"x\"]", "[1, \"x\"]"},
        TypeCase{"history", "\"old\"", "[]"}, TypeCase{"favoriteActions", "[\"rewrite\"]", "[\"rewrite\"]"}));

TEST(GetSettings, WrongTypeStaysInTheFile) {
  TestApp t;
  // The save takes the 5 without checking its type; the default appears only in the answer, so the
  // stored value is not repaired by being read.
  t.call("save_settings", {{"settings", {{"theme", 5}}}});
  EXPECT_EQ(t.call("get_settings")["theme"], "light");
  EXPECT_EQ(t.file_json()["theme"], 5);
}

TEST(GetSettings, UnresolvableStoreAnswersEmptyObject) {
  TestApp t;
  t.paths.unresolvable = true;
  // An empty object and not the defaults: a caller cannot count on any member being present here,
  // unlike with a store that is merely empty.
  EXPECT_EQ(t.call("get_settings"), json::object());
  json answer = t.call("save_settings", {{"settings", {{"theme", "dark"}}}});
  EXPECT_EQ(answer["success"], false);
  EXPECT_FALSE(answer["error"].get<std::string>().empty());
}

TEST(SaveSettings, CopiesListedMembersExactlyAndIgnoresTheRest) {
  TestApp t;
  // Puts one entry in the stored history, so that the empty history sent below would visibly wipe
  // it if it were copied.
  t.call("add_history_item",
         {{"item", {{"inputText", "a"}, {"outputText", "b"}, {"actionLabel", "Rewrite"}}}});
  json answer = t.call("save_settings", {{"settings",
                                          {{"themePreset", "ocean"},
                                           {"customThemeColor", "#0ea5e9"},
                                           {"openaiModel", nullptr},
                                           {"customPrompts", {{{"id", "p"}, {"weird", 1}}}},
                                           {"history", json::array()},
                                           {"somethingElse", 1}}}});
  EXPECT_EQ(answer, json({{"success", true}}));
  json file = t.file_json();
  EXPECT_FALSE(file.contains("themePreset"));
  EXPECT_FALSE(file.contains("somethingElse"));
  EXPECT_EQ(file["customThemeColor"], "#0ea5e9");
  EXPECT_TRUE(file["openaiModel"].is_null()) << "null is copied as is";
  // Only the top-level names are filtered. What lies inside a listed member is not examined, so
  // the unknown "weird" survives.
  EXPECT_EQ(file["customPrompts"], json::parse(R"([{"id":"p","weird":1}])"));
  EXPECT_EQ(file["history"].size(), 1u) << "a page's stale history never overwrites the stored one";
}

TEST(SaveSettings, NonObjectArgumentsCopyNothingAndSucceed) {
  // The empty object stands beside the non-objects because it must end the same way: success, with
  // nothing copied.
  for (const json& settings : {json::array({1}), json("text"), json::object(), json(nullptr)}) {
    TestApp t;
    EXPECT_EQ(t.call("save_settings", {{"settings", settings}}), json({{"success", true}})) << settings;
    EXPECT_EQ(t.file_json(), json::object()) << settings;
  }
}

TEST(SaveSettings, SavesAWholeRecordRoundTrip) {
  TestApp t;
  json record = kDefaults;
  record["theme"] = "dark";
  record["tooltipWidth"] = 512;
  // An absent hotkey counts as empty when saving, so the default hotkey in this record is a change
  // and is registered too; only the two altered members are compared below.
  t.call("save_settings", {{"settings", record}});
  json back = t.call("get_settings");
  EXPECT_EQ(back["theme"], "dark");
  EXPECT_EQ(back["tooltipWidth"], 512);
}

struct HotkeyCase {
  const char* name;
  // Without a value, the store is left untouched, which is not the same as storing a JSON null.
  std::optional<json> stored;
  json sent;
  std::vector<std::string> expected_registrations;
  // Without a value, the stored hotkey is not checked at all; it does not mean that none may be
  // stored.
  std::optional<std::string> expected_stored;
};

// The sent text is compared with the stored text, and anything stored that is not text counts as
// "". So the default hotkey sent to an empty store is registered, although it is already the one
// in effect, while "" sent over a stored 5 equals "" and registers nothing.
TEST(SaveSettings, HotkeyIsStoredAndReRegisteredOnlyWhenItChanges) {
  const std::vector<HotkeyCase> cases = {
      {"same as stored", json("Ctrl+Alt+K"), json("Ctrl+Alt+K"), {}, "Ctrl+Alt+K"},
      {"changed", json("Ctrl+Alt+K"), json("Alt+Space"), {"Alt+Space"}, "Alt+Space"},
      {"nothing stored counts as empty",
       std::nullopt,
       json("CmdOrCtrl+Shift+Space"),
       {"CmdOrCtrl+Shift+Space"},
       "CmdOrCtrl+Shift+Space"},
      {"stored non-text counts as empty", json(5), json(""), {}, std::nullopt},
      {"not a string is ignored", json("Ctrl+Alt+K"), json(7), {}, "Ctrl+Alt+K"},
  };
  for (const auto& c : cases) {
    TestApp t;
    if (c.stored) t.store()->set("hotkey", *c.stored);
    t.call("save_settings", {{"settings", {{"hotkey", c.sent}}}});
    EXPECT_EQ(t.shortcut.registered, c.expected_registrations) << c.name;
    auto stored = t.store()->get("hotkey");
    if (c.expected_stored) {
      EXPECT_EQ(stored, json(*c.expected_stored)) << c.name;
    }
  }
}

// An editing key as the hotkey would stop copying everywhere: the whole save is refused, saying why.
TEST(SaveSettings, EditingKeysAreRefusedAsTheHotkeyAndNothingIsSaved) {
  // The refusal must not hang on one spelling: the rows vary the modifier's name, add Shift and
  // use lower case.
  for (const char* hotkey : {"CommandOrControl+C", "Ctrl+Shift+V", "shift+insert"}) {
    TestApp t;
    t.store()->set("hotkey", "Ctrl+Alt+K");
    // The harmless theme travels along to show that the hotkey is judged before anything is
    // copied.
    const json answer = t.call("save_settings", {{"settings", {{"theme", "dark"}, {"hotkey", hotkey}}}});
    EXPECT_EQ(answer["success"], false) << hotkey;
    EXPECT_NE(answer["error"].get<std::string>().find(
                  "is an editing key (copy, cut, paste, select all, undo, redo) that every application needs, "
                  "so it cannot be the hotkey."),
              std::string::npos)
        << answer;
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with("Hotkey: ")) << answer;
    EXPECT_TRUE(t.shortcut.registered.empty()) << hotkey;
    EXPECT_EQ(t.store()->get("hotkey"), json("Ctrl+Alt+K")) << hotkey;
    EXPECT_EQ(t.store()->get("theme"), std::nullopt) << hotkey;
  }
}

TEST(SaveSettings, HotkeyThatCannotBeRegisteredIsStillStored) {
  TestApp t;
  t.shortcut.result = {false, "taken by another program"};
  // A failed registration does not fail the save, in contrast to an editing key, which is refused
  // before registration is tried.
  EXPECT_EQ(t.call("save_settings", {{"settings", {{"hotkey", "Ctrl+Q"}}}})["success"], true);
  EXPECT_EQ(t.file_json()["hotkey"], "Ctrl+Q");
}

TEST(SaveSettings, AFileThatCannotBeWrittenIsReportedAndTheValuesWait) {
  WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  TestApp t;
  // Gives the file a known content first, so the failed save has something it could damage.
  ASSERT_EQ(t.call("save_settings", {{"settings", {{"theme", "dark"}}}})["success"], true);
  json answer;
  {
    // The block bounds the limit's lifetime: the save further down must succeed, so disk_full has
    // to be gone by then.
    testing::FileSizeLimit disk_full(16);
    answer = t.call("save_settings", {{"settings", {{"theme", "light"}, {"stickyTooltip", true}}}});
  }
  EXPECT_EQ(answer["success"], false);
  ASSERT_TRUE(answer["error"].is_string());
  EXPECT_EQ(answer["error"].get<std::string>().rfind("The settings could not be written: ", 0), 0u) << answer;
  EXPECT_EQ(t.file_json()["theme"], "dark") << "the file on disk is left as it was";
  EXPECT_EQ(t.call("get_settings")["stickyTooltip"], true) << "the values stay for this run";
  // Nothing is sent here, yet the file is written: the values kept from the failed save go out
  // with it.
  EXPECT_EQ(t.call("save_settings", {{"settings", json::object()}}), json({{"success", true}}))
      << "the next save writes them";
  EXPECT_EQ(t.file_json()["theme"], "light");
}

// A null store, a missing value and a non-text value all give the default. This differs from the
// comparison in save_settings, where a missing hotkey counts as empty.
TEST(StartupHotkey, StoredTextElseDefault) {
  TestApp t;
  EXPECT_EQ(startup_hotkey(nullptr), "CmdOrCtrl+Shift+Space");
  EXPECT_EQ(startup_hotkey(t.store().get()), "CmdOrCtrl+Shift+Space");
  t.store()->set("hotkey", 5);
  EXPECT_EQ(startup_hotkey(t.store().get()), "CmdOrCtrl+Shift+Space");
  t.store()->set("hotkey", "");
  EXPECT_EQ(startup_hotkey(t.store().get()), "") << "an empty stored hotkey means no shortcut";
}

}  // namespace
}  // namespace wordloom
