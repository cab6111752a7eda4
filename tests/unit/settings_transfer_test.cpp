// export_settings and import_settings: the exact file, the dialogs, the cancel and failure
// shapes, what an import copies, and files that must change nothing.

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_size_limit.h"
#include "service_app.h"
#include "settings_transfer.h"
#include "system_texts.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::missing_file_text;
using testing::missing_folder_text;
using testing::ServiceApp;

// Compared as text on export, so it fixes the sorted members, the two-space indent, `[]` for empty
// arrays and the absence of a final newline. The same text is then fed to an import, which ties
// both directions to one format: a change to the exported members has to hold for reading as well.
constexpr const char* kFreshExport = R"({
  "customPrompts": [],
  "customSearchEngines": [],
  "defaultProvider": "openai",
  "disabledBuiltIns": [],
  "formattingMode": "auto",
  "hotkey": "CmdOrCtrl+Shift+Space",
  "outputMode": "clipboard",
  "theme": "light"
})";

class Transfer : public ::testing::Test {
 protected:
  // Must stay above `file`, whose initializer uses its folder; members are initialized in the
  // order they are declared.
  ServiceApp t;
  std::filesystem::path file = t.base.dir.path() / "exchange" / "wordloom-settings.json";

  // The "exchange" folder has to exist beforehand, because an export does not create missing
  // folders.
  void SetUp() override { std::filesystem::create_directories(file.parent_path()); }

  // Runs a whole import of the given text: writes it to `file`, lets the fake dialog choose that
  // file, then calls the command. The choice stays set for later calls.
  json import_text(const std::string& text) {
    testing::write_file(file, text);
    t.dialogs.chosen_path = file;
    return t.call("import_settings");
  }
  json stored_file() {
    auto text = testing::read_file(t.base.settings_file());
    // Empty text stands for "nothing stored", since json::parse would throw on it.
    return text.empty() ? json::object() : json::parse(text);
  }
};

TEST_F(Transfer, ExportOfAFreshInstallationWritesTheEightDefaults) {
  t.dialogs.chosen_path = file;
  EXPECT_EQ(t.call("export_settings"), json({{"success", true}, {"path", file.string()}}));
  EXPECT_EQ(testing::read_file(file), kFreshExport);

  auto calls = t.dialogs.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "save_file");
  EXPECT_EQ(calls[0].title, "Export Wordloom Settings");
  EXPECT_EQ(calls[0].text, "wordloom-settings.json");
  EXPECT_EQ(calls[0].filter.name, "JSON Files");
  EXPECT_EQ(calls[0].filter.extension, "json");
}

TEST_F(Transfer, ExportCopiesStoredValuesWhateverTheirTypeAndNothingSecret) {
  auto store = t.store();
  // Exported as 5, although get_settings would answer "light": the export reads the stored values
  // without the type rule.
  store->set("theme", 5);
  store->set("customPrompts", json::parse(R"([{"id":"prompt-1","label":"Ünïcode ✨","z":1,"a":2}])"));
  store->set("openaiKey", "sk-secret");
  store->set("history", json::array({1}));
  store->set("favoriteActions", json::array({"rewrite"}));
  t.dialogs.chosen_path = file;
  testing::write_file(file, "an older, much longer export that must be replaced entirely");
  t.call("export_settings");

  const std::string text = testing::read_file(file);
  json written = json::parse(text);
  // Still eight members with three unlisted ones in the store, so the key, the history and the
  // favorites were all left out.
  EXPECT_EQ(written.size(), 8u);
  EXPECT_EQ(written["theme"], 5);
  EXPECT_EQ(written["customPrompts"][0]["label"], "Ünïcode ✨");
  EXPECT_EQ(text.find("sk-secret"), std::string::npos);
  // The prompt was given as id, label, z, a; sorted, "a" comes first and "id" next. It sits three
  // levels deep (record, array, prompt), hence six spaces.
  EXPECT_NE(text.find("\"a\": 2,\n      \"id\""), std::string::npos) << "nested members sorted, two spaces:\n"
                                                                     << text;
  EXPECT_FALSE(text.ends_with("\n"));
}

TEST_F(Transfer, ExportFailuresAndCancel) {
  t.dialogs.chosen_path = std::nullopt;
  // A cancel carries "canceled" and no "error", which is how a caller tells it from a failure.
  EXPECT_EQ(t.call("export_settings"), json({{"success", false}, {"canceled", true}}));

#ifndef _WIN32
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod(file.parent_path().c_str(), 0500);
    // Mode 0500 leaves the folder readable but not writable, so `file`, which does not exist yet,
    // cannot be created. The check is an EXPECT, so the test goes on to restore 0700 even when it
    // fails.
    t.dialogs.chosen_path = file;
    EXPECT_EQ(t.call("export_settings"), json({{"success", false}, {"error", "Permission denied"}}));
    ::chmod(file.parent_path().c_str(), 0700);
  }
#endif
  t.dialogs.chosen_path = t.base.dir.path() / "missing-folder" / "x.json";
  EXPECT_EQ(t.call("export_settings"), json({{"success", false}, {"error", missing_folder_text()}}));

  // A writable choice again, so the failure below can come only from the store.
  t.dialogs.chosen_path = file;
  t.base.paths.unresolvable = true;
  json unresolvable = t.call("export_settings");
  EXPECT_EQ(unresolvable["success"], false);
  EXPECT_FALSE(unresolvable["error"].get<std::string>().empty());
}

TEST_F(Transfer, ImportOfAFreshExportStoresEverythingAndReRegistersTheHotkey) {
  EXPECT_EQ(import_text(kFreshExport), json({{"success", true}, {"path", file.string()}}));
  json stored = stored_file();
  // Equality of the whole file also shows that the import adds nothing beyond the eight members.
  EXPECT_EQ(stored, json::parse(kFreshExport)) << "every exported member is read back";
  EXPECT_EQ(t.base.shortcut.registered, std::vector<std::string>{"CmdOrCtrl+Shift+Space"})
      << "registered again even though it did not change";

  auto calls = t.dialogs.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "open_file");
  EXPECT_EQ(calls[0].title, "Import Wordloom Settings");
  EXPECT_EQ(calls[0].filter.name, "JSON Files");
  EXPECT_EQ(calls[0].filter.extension, "json");
}

TEST_F(Transfer, ImportCopiesOnlyTheListedMembersExactly) {
  auto store = t.store();
  // Values already in place show both outcomes: the key and the hotkey must survive the import,
  // the theme must be replaced.
  store->set("openaiKey", "sk-mine");
  store->set("hotkey", "Alt+Space");
  store->set("theme", "dark");
  json answer = import_text(R"({
    "theme": 5, "customPrompts": {"not": "an array"}, "outputMode": null,
    "openaiKey": "sk-imported", "anthropicKey": "a", "history": [1], "favoriteActions": ["x"], "stickyTooltip": true,
    "hotkey": 42
  })");
  EXPECT_EQ(answer["success"], true);
  json stored = stored_file();
  EXPECT_EQ(stored["theme"], 5) << "wrong types are stored unchanged";
  EXPECT_EQ(stored["customPrompts"], json({{"not", "an array"}}));
  EXPECT_TRUE(stored["outputMode"].is_null());
  EXPECT_EQ(stored["openaiKey"], "sk-mine");
  EXPECT_FALSE(stored.contains("anthropicKey"));
  EXPECT_FALSE(stored.contains("history"));
  EXPECT_FALSE(stored.contains("favoriteActions"));
  EXPECT_FALSE(stored.contains("stickyTooltip"));
  // The hotkey is the exception to storing wrong types unchanged: 42 is neither stored nor
  // registered.
  EXPECT_EQ(stored["hotkey"], "Alt+Space") << "a hotkey that is not a string is ignored";
  EXPECT_TRUE(t.base.shortcut.registered.empty());
  // The imported 5 is in the store, but reading falls back to the default.
  EXPECT_EQ(t.call("get_settings")["theme"], "light");
}

TEST_F(Transfer, ImportOfOtherJsonValuesChangesNothing) {
  for (const char* text : {"[1, 2]", "42", "{}", "\"text\"", "null"}) {
    // Set anew for each text, because all rows share one store and a row that changed it would
    // otherwise spoil the next.
    t.store()->set("theme", "dark");
    EXPECT_EQ(import_text(text)["success"], true) << text;
    EXPECT_EQ(t.store()->get("theme"), json("dark")) << text;
  }
  EXPECT_TRUE(t.base.shortcut.registered.empty());
}

// Files that cannot be imported: the failure shape, and the store left as it was.
// The content is built by the test that needs it: some files are tens of megabytes, and a table
// built at start-up would cost every test process that time and memory.
struct BadFile {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer: the lambdas in the table convert to it only as long as they capture
  // nothing.
  std::string (*content)();
  // Only the start is compared, so the parser's own wording after the position may vary.
  std::string error_start;
};

// Transfer already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ImportFailure : public Transfer, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ImportFailure, ChangesNothing) {
  const BadFile& c = GetParam();
  t.store()->set("theme", "dark");
  // Written to disk so that `before` holds real content and any rewrite by the failed import shows
  // up.
  t.store()->save();
  const std::string before = testing::read_file(t.base.settings_file());

  json answer = import_text(c.content());
  EXPECT_EQ(answer["success"], false);
  ASSERT_TRUE(answer["error"].is_string()) << answer;
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with(c.error_start)) << answer["error"];
  // The message must stay short however large the input is; one that quoted a 20 MB file would
  // fail here.
  EXPECT_LT(answer["error"].get<std::string>().size(), 400u);
  EXPECT_EQ(testing::read_file(t.base.settings_file()), before);
  EXPECT_EQ(t.store()->get("theme"), json("dark"));
  EXPECT_TRUE(t.base.shortcut.registered.empty());
}

// Repeatable noise: the start value is fixed and unsigned arithmetic wraps, so each run gets the
// same text. The characters run from 32 (space) to 121 ('y'), plain ASCII, so the UTF-8 check
// cannot be what refuses it.
std::string garbage(std::size_t size) {
  std::string text;
  unsigned state = 12345;
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    text += static_cast<char>(' ' + (state >> 16) % 90);
  }
  return text;
}

// In "theme = dark" the `t` could begin `true`, so the parser stops at the `h`, column 2. The
// oversized file is a single byte over the limit and all blanks, which would be a parse error if
// its size were not checked first. The last row is valid JSON with a new theme, so it proves that
// a refused hotkey holds back the other members too.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportFailure,
    ::testing::Values(
        BadFile{"not_json", [] { return std::string("theme = dark"); }, "parse error at line 1, column 2: "},
        BadFile{"line_and_column", [] { return std::string("{\n  \"theme\": \"dark\",\n  oops\n}"); },
                "parse error at line 3, column 3: "},
        BadFile{"truncated", [] { return std::string(R"({"theme": "dark", "customPrompts": [)"); },
                "parse error at line 1, column "},
        BadFile{"empty", [] { return std::string(); }, "parse error at line 1, column 1: "},
        BadFile{"invalid_utf8", [] { return std::string("{\"theme\": \"d\xff\"}"); },
                "stream did not contain valid UTF-8"},
        BadFile{"deeply_nested", [] { return std::string(100000, '[') + std::string(100000, ']'); },
                "the file nests values"},
        BadFile{"millions_of_empty_arrays",
                [] {
                  // With the closing `[]` this is well-formed JSON of about 12 MB, so neither
                  // syntax nor depth can refuse it, only the number of values.
                  std::string many = "{\"customPrompts\": [";
                  for (int i = 0; i < 4'000'000; ++i) many += "[],";
                  return many + "[]]}";
                },
                "the file holds more than 100000 values"},
        BadFile{"twenty_megabytes_of_garbage",
                // Measured before it is parsed: its many would-be values are refused first.
                [] { return "{\"theme\": \"x\", " + garbage(20 * 1024 * 1024); },
                "the file holds more than 100000 values"},
        BadFile{"larger_than_any_settings_file", [] { return std::string(kMaxImportBytes + 1, ' '); },
                "the file is larger than"},
        BadFile{"an_editing_key_as_hotkey",
                [] { return std::string(R"({"theme": "light", "hotkey": "CommandOrControl+C"})"); },
                "The file's hotkey: Ctrl+C is an editing key"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transfer, ImportCancelAndMissingFile) {
  t.dialogs.chosen_path = std::nullopt;
  EXPECT_EQ(t.call("import_settings"), json({{"success", false}, {"canceled", true}}));
  t.dialogs.chosen_path = t.base.dir.path() / "nowhere.json";
  EXPECT_EQ(t.call("import_settings"), json({{"success", false}, {"error", missing_file_text()}}));
  // Neither a cancel nor a missing file may create the settings file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(t.base.settings_file()));
}

TEST_F(Transfer, LargeValidImportIsStored) {
  json prompts = json::array();
  // Large in bytes but not in values: 20480 prompts of one object and two strings each make 61440
  // values, below the 100000 that an import accepts.
  for (int i = 0; i < 20 * 1024; ++i) {  // about 20 MB
    prompts.push_back({{"id", "prompt-" + std::to_string(i)}, {"label", std::string(1000, 'p')}});
  }
  EXPECT_EQ(import_text(json({{"customPrompts", prompts}}).dump())["success"], true);
  EXPECT_EQ(t.store()->get("customPrompts")->size(), prompts.size());
}

TEST(ShowWarning, ShowsAWarningBoxAndAnswersAfterIt) {
  ServiceApp t;
  EXPECT_EQ(t.call("show_warning", {{"message", ""}}), json({{"success", true}}));
  EXPECT_EQ(t.call("show_warning", {{"message", "Disk full\nTry again"}}), json({{"success", true}}));
  auto calls = t.dialogs.calls();
  // Two boxes for two calls, so an empty message is shown as well and not skipped.
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.what, "message");
    EXPECT_EQ(call.kind, MessageKind::Warning);
    EXPECT_EQ(call.title, "Wordloom");
  }
  EXPECT_EQ(calls[0].text, "");
  EXPECT_EQ(calls[1].text, "Disk full\nTry again");
  // Run through the table directly to get the outcome with its error text, since this call is
  // meant to fail.
  CommandOutcome missing = t.table.run("show_warning", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(
      missing.error,
      "invalid args `message` for command `show_warning`: command show_warning missing required key message");
}

TEST_F(Transfer, ImportThatCannotBeWrittenIsReported) {
  WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  // Written before the limit is in force, which is why import_text is not used: its own write
  // would fall under the limit too.
  testing::write_file(file, R"({"theme": "dark", "outputMode": "paste"})");
  t.dialogs.chosen_path = file;
  json answer;
  {
    testing::FileSizeLimit disk_full(16);
    answer = t.call("import_settings");
  }
  EXPECT_EQ(answer["success"], false);
  ASSERT_TRUE(answer["error"].is_string()) << answer;
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("The imported settings could not be written: "))
      << answer;
}

}  // namespace
}  // namespace wordloom
