// History and action favourites: records, limits, toggles, and no record lost under concurrency.

#include <regex>
#include <set>
#include <thread>

#include "file_size_limit.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

// Runs the history and action favourite commands against a TestApp and compares their answers with
// what the settings file holds. A test starts from an empty store or seeds a raw value through the
// store, then issues commands with t.call, which hands back the result, or t.reject, which hands
// back the error text. The concurrent tests use table.run from several threads, on one core or on
// several cores that share a folder, and look for missing records afterwards. The helper here
// builds the arguments of one addition and derives the output text from the input.
json item(const std::string& input, const std::string& label = "Rewrite") {
  return {{"item", {{"inputText", input}, {"outputText", "out:" + input}, {"actionLabel", label}}}};
}

TEST(History, AddBuildsARecordNewestFirst) {
  TestApp t;
  t.call("add_history_item", item("first"));
  // One record passes isFavorite and the other leaves it out, so the pair covers both the given
  // value and the default.
  t.call("add_history_item",
         {{"item",
           {{"inputText", "a"}, {"outputText", "b"}, {"actionLabel", "Fix Grammar"}, {"isFavorite", true}}}});
  json list = t.call("get_history");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["inputText"], "a");
  EXPECT_EQ(list[0]["isFavorite"], true);
  EXPECT_EQ(list[1]["inputText"], "first");
  EXPECT_EQ(list[1]["isFavorite"], false) << "absent isFavorite means false";
  const json& record = list[1];
  // The exact count catches a stray field, such as a stopped flag on a record that was added
  // without one.
  EXPECT_EQ(record.size(), 6u);
  const std::string id = record["id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{13}-[0-9a-f]{9}"))) << id;
  // The digits before the dash must equal the record's own timestamp, so both have to come from
  // one clock reading; two readings could fall on either side of a millisecond.
  EXPECT_EQ(id.substr(0, id.find('-')), std::to_string(record["timestamp"].get<long long>()));
  EXPECT_EQ(t.file_json()["history"], list) << "saved right away";
}

TEST(History, AStoppedAnswerIsMarkedAndOlderRecordsStayAsTheyWere) {
  TestApp t;
  const json older = {{"id", "1-old"},       {"timestamp", 1},           {"inputText", "i"},
                      {"outputText", "o"},   {"actionLabel", "Rewrite"}, {"isFavorite", false}};
  // Seeded directly in the store, so the add command has no chance to normalise the old record.
  t.store()->set("history", json::array({older}));
  // The flag is taken as json rather than bool so that the same helper can also send the string
  // "yes", which must be refused.
  auto with_stop = [](const char* input, json stopped) {
    return json{{"item",
                 {{"inputText", input}, {"outputText", "part"}, {"actionLabel", "x"}, {"stopped", stopped}}}};
  };
  t.call("add_history_item", with_stop("cut short", true));
  t.call("add_history_item", with_stop("whole", false));
  const json list = t.call("get_history");
  // Newest first gives "whole" at 0, "cut short" at 1 and the seeded record at 2.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0].contains("stopped")) << "a whole answer carries no flag";
  EXPECT_EQ(list[1]["stopped"], true);
  EXPECT_EQ(list[2], older) << "a record written before the flag existed reads as it was";
  EXPECT_NE(t.reject("add_history_item", with_stop("x", "yes")).find("expected a boolean"), std::string::npos);
}

TEST(History, KeepsTheHundredNewestFavouritesIncluded) {
  TestApp t;
  // This favourite and the 100 additions below make 101 records, one over the limit, so exactly
  // the oldest has to go. Being a favourite does not protect it.
  t.call("add_history_item",
         {{"item", {{"inputText", "0"}, {"outputText", ""}, {"actionLabel", "x"}, {"isFavorite", true}}}});
  for (int i = 1; i <= 100; ++i) t.call("add_history_item", item(std::to_string(i)));
  json list = t.call("get_history");
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front()["inputText"], "100");
  EXPECT_EQ(list.back()["inputText"], "1") << "the oldest, a favourite, was dropped";
}

TEST(History, IdsDifferWithinOneMillisecond) {
  TestApp t;
  for (int i = 0; i < 20; ++i) t.call("add_history_item", item("x"));
  // A set drops duplicates, so 20 entries mean 20 different ids. Additions made this quickly can
  // share a timestamp, which leaves the part after the dash to tell them apart.
  std::set<std::string> ids;
  for (const json& r : t.call("get_history")) ids.insert(r["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 20u);
}

TEST(History, ConcurrentAdditionsLoseNothing) {
  TestApp t;
  // 8 x 10 = 80 records stay below the limit of 100, so a smaller list can only mean a lost update
  // and not trimming.
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n)
    threads.emplace_back([&t, n] {
      for (int i = 0; i < kEach; ++i)
        t.table.run("add_history_item", item(std::to_string(n) + "-" + std::to_string(i)));
    });
  for (auto& th : threads) th.join();
  json list = t.call("get_history");
  EXPECT_EQ(list.size(), static_cast<size_t>(kThreads * kEach));
  // Each thread's own records appear newest first.
  for (int n = 0; n < kThreads; ++n) {
    // Starts one above the highest index, 9, so the first record found passes and each later one
    // must have a lower index.
    int last_seen = kEach;
    for (const json& r : list) {
      const std::string input = r["inputText"];
      // Searching backwards from position 0 tests the prefix alone: "3-" matches "3-7" and nothing
      // further inside the text.
      if (input.rfind(std::to_string(n) + "-", 0) != 0) continue;
      int i = std::stoi(input.substr(input.find('-') + 1));
      EXPECT_LT(i, last_seen);
      last_seen = i;
    }
  }

  // The thread objects are reused, which is allowed because they were joined above; assigning to a
  // thread that is still joinable ends the program. 4 x 40 more additions bring the total to 240,
  // well over the limit.
  for (int n = 0; n < 4; ++n)
    threads[n] = std::thread([&t] {
      for (int i = 0; i < 40; ++i) t.table.run("add_history_item", item("more"));
    });
  for (int n = 0; n < 4; ++n) threads[n].join();
  EXPECT_EQ(t.call("get_history").size(), 100u) << "at most 100 kept";
}

TEST(History, AdditionsFromSeveralProcessesLoseNothing) {
  // Each "process" is a core of its own (its own copy of the settings file) on one folder, as the
  // running application and `wordloom invoke` calls are.
  struct Case {
    int processes, each;
    // The smaller of processes x each and 100: 6 x 10 keeps all 60, while 8 x 25 = 200 is cut to
    // 100.
    std::size_t kept;
  };
  for (const Case c : {Case{6, 10, 60}, Case{8, 25, 100}}) {
    SCOPED_TRACE(std::to_string(c.processes * c.each) + " additions");
    TestApp t;
    // Declared before the cores so that it is destroyed after them, since each core is built on
    // one of these platforms. Holding them by pointer keeps their addresses fixed while the vector
    // grows.
    std::vector<std::unique_ptr<fake::Platform>> platforms;
    std::vector<std::unique_ptr<AppCore>> cores;
    for (int p = 0; p < c.processes; ++p) {
      platforms.push_back(std::make_unique<fake::Platform>(t.parts()));
      cores.push_back(std::make_unique<AppCore>(*platforms.back()));
    }
    std::vector<std::thread> threads;
    for (int p = 0; p < c.processes; ++p)
      threads.emplace_back([&cores, p, each = c.each] {
        for (int i = 0; i < each; ++i)
          cores[p]->table.run("add_history_item", item(std::to_string(p) + "-" + std::to_string(i)));
      });
    for (auto& th : threads) th.join();

    const json list = t.call("get_history");
    ASSERT_EQ(list.size(), c.kept);
    // Newest first, and what was dropped is each process's oldest.
    std::vector<int> next_expected(c.processes, c.each - 1);
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Equal timestamps are accepted, as two additions may fall in the same millisecond.
      if (i > 0) EXPECT_LE(list[i]["timestamp"], list[i - 1]["timestamp"]);
      const std::string input = list[i]["inputText"];
      const int p = std::stoi(input.substr(0, input.find('-')));
      // Each process's records must count down without a gap from its last one. With 25 each, 24,
      // 23, 22 and then nothing passes as trimming, but 24 followed by 22 fails because 23 was
      // lost.
      EXPECT_EQ(std::stoi(input.substr(input.find('-') + 1)), next_expected[p]--) << input;
    }
  }
}

TEST(History, StoredNonArrayReadsAsEmptyAndIsReplaced) {
  TestApp t;
  t.store()->set("history", "garbage");
  EXPECT_EQ(t.call("get_history"), json::array());
  t.call("add_history_item", item("x"));
  EXPECT_EQ(t.call("get_history").size(), 1u);
}

TEST(History, ToggleFavorite) {
  TestApp t;
  t.store()->set("history", json::parse(R"([
    {"id": "a", "isFavorite": false}, {"id": "b"}, {"id": "a", "isFavorite": "yes"}, 7, {"noId": true}
  ])"));
  // Matches the elements at index 0 and 2; the second of them holds the string "yes", which counts
  // as not being a favourite.
  t.call("toggle_favorite", {{"id", "a"}});
  EXPECT_EQ(t.call("get_history"), json::parse(R"([
    {"id": "a", "isFavorite": true}, {"id": "b"}, {"id": "a", "isFavorite": true}, 7, {"noId": true}
  ])"))
      << "every match toggles; a non-boolean flag becomes true; foreign elements stay";
  // A missing flag counts as false, so the first toggle stores true and the second stores an
  // explicit false instead of removing the field.
  t.call("toggle_favorite", {{"id", "b"}});
  t.call("toggle_favorite", {{"id", "b"}});
  EXPECT_EQ(t.call("get_history")[1], json::parse(R"({"id": "b", "isFavorite": false})"));
}

TEST(History, ToggleWithoutAListStoresAnEmptyOne) {
  TestApp t;
  // An id that matches nothing is no error, and the list is still written.
  t.call("toggle_favorite", {{"id", "nothing"}});
  EXPECT_EQ(t.file_json()["history"], json::array());
}

TEST(History, ClearRemovesFavouritesToo) {
  TestApp t;
  t.call("add_history_item",
         {{"item", {{"inputText", "a"}, {"outputText", "b"}, {"actionLabel", "x"}, {"isFavorite", true}}}});
  t.call("clear_history");
  EXPECT_EQ(t.call("get_history"), json::array());
  EXPECT_EQ(t.file_json()["history"], json::array());
}

TEST(History, UnresolvableStoreReadsEmptyAndRefusesChanges) {
  TestApp t;
  // Without a settings location, reading falls back to an empty list while changes are rejected.
  // The messages are compared by their beginning because the reason follows the colon.
  t.paths.unresolvable = true;
  EXPECT_EQ(t.call("get_history"), json::array());
  EXPECT_TRUE(t.reject("add_history_item", item("x"))
                  .starts_with("command add_history_item failed: The history could not be stored: "));
  EXPECT_TRUE(t.reject("clear_history", json::object())
                  .starts_with("command clear_history failed: The history could not be stored: "));
  EXPECT_TRUE(t.reject("toggle_action_favorite", {{"actionId", "rewrite"}})
                  .starts_with("command toggle_action_favorite failed: The favourite could not be stored: "));
}

// A change that reaches memory but not the disk is refused, not answered as done.
TEST(History, ChangesThatCannotBeWrittenAreRefused) {
  WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  struct Case {
    const char* command;
    json arguments;
    const char* rejection;
  };
  TestApp t;
  t.call("add_history_item", item("kept"));
  // Fetched before the disk is full, so that toggle_favorite finds a real record and has a change
  // to write.
  const std::string id = t.call("get_history")[0]["id"];
  for (const Case& c : {
           Case{"add_history_item", item("lost"), "The history could not be written: "},
           Case{"toggle_favorite", {{"id", id}}, "The history could not be written: "},
           Case{"clear_history", json::object(), "The history could not be written: "},
           Case{"toggle_action_favorite", {{"actionId", "rewrite"}}, "The favourite could not be written: "},
       }) {
    const json on_disk = t.file_json();
    // 16 bytes are fewer than the settings file with its one record needs, so the save fails. The
    // limit is lifted at the end of each round; reading the file below is not affected by it.
    testing::FileSizeLimit disk_full(16);
    const std::string rejection = t.reject(c.command, c.arguments);
    EXPECT_TRUE(rejection.starts_with(std::string("command ") + c.command + " failed: " + c.rejection))
        << rejection;
    EXPECT_EQ(t.file_json(), on_disk) << c.command << ": the file on disk is left as it was";
  }
}

struct FavoriteCase {
  const char* stored;  // JSON text, or nullptr for absent
  const char* toggled;
  const char* expected;
};

TEST(ActionFavorites, ToggleTable) {
  // An absent id is appended, and a present one is removed wherever it occurs, with case
  // respected. A list holding a foreign element reads as empty as a whole: ["rewrite", 5] becomes
  // [], and the toggle then adds "rewrite". Dropping just the 5 would have given [] as the result.
  const std::vector<FavoriteCase> cases = {
      {nullptr, "rewrite", R"(["rewrite"])"},
      {R"(["rewrite"])", "rewrite", "[]"},
      {R"(["rewrite", "fix-grammar"])", "explain", R"(["rewrite", "fix-grammar", "explain"])"},
      {R"(["rewrite", "explain", "rewrite"])", "rewrite", R"(["explain", "rewrite"])"},
      {R"(["rewrite", 5])", "rewrite", R"(["rewrite"])"},
      {R"("rewrite")", "explain", R"(["explain"])"},
      {R"(["Rewrite"])", "rewrite", R"(["Rewrite", "rewrite"])"},
  };
  for (const auto& c : cases) {
    TestApp t;
    // A null pointer leaves the key out of the store, which is a different case from storing an
    // empty list.
    if (c.stored) t.store()->set("favoriteActions", json::parse(c.stored));
    EXPECT_EQ(t.call("toggle_action_favorite", {{"actionId", c.toggled}}), nullptr);
    EXPECT_EQ(t.file_json()["favoriteActions"], json::parse(c.expected))
        << (c.stored ? c.stored : "absent") << " toggle " << c.toggled;
  }
}

TEST(ActionFavorites, ConcurrentTogglesOfDifferentIdsAllLand) {
  TestApp t;
  std::vector<std::thread> threads;
  for (int n = 0; n < 16; ++n)
    threads.emplace_back([&t, n] {
      // Every thread has its own id, because two toggles of one id would cancel out. If two
      // threads read the same old list, one id would be missing from the 16.
      t.table.run("toggle_action_favorite", {{"actionId", "a" + std::to_string(n)}});
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(t.call("get_settings")["favoriteActions"].size(), 16u);
}

}  // namespace
}  // namespace wordloom
