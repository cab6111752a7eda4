// The command table: strict argument decoding with the exact rejection texts, unknown names,
// bodies that throw, and answers delivered as the bodies finish.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::TestApp;

// The arguments stay text until the case runs, and parsing fixes their JSON type: 5 becomes an
// integer and 1.5 a floating point number, which the messages tell apart.
struct RejectionCase {
  const char* command;
  const char* arguments;  // JSON text
  const char* expected;
};

// A message names the top-level argument even when the fault lies in one of its members: a missing
// actionLabel is reported under `item`. An array in place of the arguments object counts as
// holding no arguments, and command names must match in case.
TEST(CommandTable, RejectionTexts) {
  const std::vector<RejectionCase> cases = {
      {"toggle_favorite", R"({"id": 5})",
       "invalid args `id` for command `toggle_favorite`: invalid type: integer `5`, expected a string"},
      {"toggle_favorite", R"({"id": null})",
       "invalid args `id` for command `toggle_favorite`: invalid type: null, expected a string"},
      {"toggle_action_favorite", R"({"actionId": ["x"]})",
       "invalid args `actionId` for command `toggle_action_favorite`: invalid type: sequence, expected a "
       "string"},
      {"toggle_action_favorite", R"({"actionId": 1.5})",
       "invalid args `actionId` for command `toggle_action_favorite`: invalid type: floating point `1.5`, "
       "expected a "
       "string"},
      {"open_settings", R"({"tab": 3})",
       "invalid args `tab` for command `open_settings`: invalid type: integer `3`, expected a string or "
       "null"},
      {"save_settings", "{}",
       "invalid args `settings` for command `save_settings`: command save_settings missing required key "
       "settings"},
      {"add_history_item", R"({"item": {"inputText": "a", "outputText": "b"}})",
       "invalid args `item` for command `add_history_item`: missing field `actionLabel`"},
      {"add_history_item", R"({"item": {"inputText": "a", "outputText": "b", "actionLabel": true}})",
       "invalid args `item` for command `add_history_item`: invalid type: boolean `true`, expected a string"},
      {"add_history_item",
       R"({"item": {"inputText": "a", "outputText": "b", "actionLabel": "x", "isFavorite": "yes"}})",
       "invalid args `item` for command `add_history_item`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"add_history_item", R"({"item": "text"})",
       "invalid args `item` for command `add_history_item`: invalid type: string \"text\", expected a map"},
      {"toggle_favorite", "[]",
       "invalid args `id` for command `toggle_favorite`: command toggle_favorite missing "
       "required key id"},
      {"no_such_command", "{}", "command no_such_command not found"},
      {"Get_Settings", "{}", "command Get_Settings not found"},
  };
  for (const auto& c : cases) {
    TestApp t;
    EXPECT_EQ(t.reject(c.command, json::parse(c.arguments)), c.expected) << c.command << " " << c.arguments;
  }
}

// Arguments whose "extra" member holds `levels` arrays nested in each other, read from text: the
// reader does not recurse, and nothing here copies the value (a copy would).
json settings_with_depth(std::size_t levels) {
  return json::parse(R"({"settings": {"theme": "light", "extra": )" + std::string(levels, '[') +
                     std::string(levels, ']') + "}}");
}

TEST(CommandTable, OverDeepArgumentsAreRefusedBeforeTheStoreSeesThem) {
  TestApp t;
  t.call("save_settings", {{"settings", {{"theme", "dark"}}}});
  // 63 arrays and the settings object around them make the 64 levels that are allowed, and the
  // outer arguments object is not counted. The first refused depth below is 64 arrays, so 65
  // levels.
  EXPECT_EQ(t.call("save_settings", settings_with_depth(63))["success"], true) << "64 levels with the object";
  // The accepted call stored "light", which the refused calls carry too. Setting the theme back to
  // dark is what lets the last check notice a refused call that was stored all the same.
  t.call("save_settings", {{"settings", {{"theme", "dark"}}}});

  for (std::size_t levels : {std::size_t{64}, std::size_t{1000}, std::size_t{30000}}) {
    const json arguments = settings_with_depth(levels);
    EXPECT_EQ(t.reject("save_settings", arguments),
              "invalid args `settings` for command `save_settings`: nested deeper than 64 levels")
        << levels;
  }
  EXPECT_EQ(t.call("get_settings")["theme"], "dark") << "nothing of a refused call is stored";
}

TEST(CommandTable, RejectedCallRunsNoBody) {
  TestApp t;
  // The item lacks outputText and actionLabel, so decoding fails before the body can run. The
  // empty history and the absent settings file show that nothing was added or saved.
  t.reject("add_history_item", {{"item", {{"inputText", "a"}}}});
  EXPECT_EQ(t.call("get_history"), json::array());
  EXPECT_FALSE(std::filesystem::exists(t.settings_file()));
}

TEST(CommandTable, OptionalStringOrNullMayBeAbsent) {
  TestApp t;
  EXPECT_EQ(t.call("open_settings", json::object()), nullptr);
  EXPECT_EQ(t.call("open_settings", {{"tab", nullptr}}), nullptr);
}

TEST(CommandTable, ExtraArgumentsAreIgnored) {
  TestApp t;
  EXPECT_EQ(t.call("check_accessibility_permission", {{"unexpected", 1}}), json({{"granted", true}}));
}

TEST(CommandTable, ThrowingBodyBecomesARejection) {
  TaskRunner runner;
  CommandTable table(runner);
  // The command takes no parameters, so decoding has nothing to reject and the error can only come
  // from the body.
  table.add({"explode", {}, [](const CommandArgs&) -> json { throw std::runtime_error("disk on fire"); }});
  // The exception does not reach the caller: run() turns it into an outcome with ok false, and
  // puts the command's name before the text of what().
  CommandOutcome outcome = table.run("explode", json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "command explode failed: disk on fire");
}

TEST(CommandTable, InvokeRunsOffTheCallingThreadAndAnswersInFinishingOrder) {
  TaskRunner runner;
  CommandTable table(runner);
  std::mutex gate_mutex;
  std::condition_variable gate_cv;
  bool open_gate = false;
  // Holds its thread until the gate opens, which happens only after "fast" has answered. If invoke
  // ran bodies on the calling thread, or one at a time, this test would hang rather than fail.
  table.add({"slow", {}, [&](const CommandArgs&) -> json {
               std::unique_lock lock(gate_mutex);
               gate_cv.wait(lock, [&] { return open_gate; });
               return "slow";
             }});
  table.add({"fast", {}, [](const CommandArgs&) -> json { return "fast"; }});
  // The thread id is returned as text because an answer has to be JSON.
  table.add({"where", {}, [](const CommandArgs&) -> json {
               std::ostringstream id;
               id << std::this_thread::get_id();
               return id.str();
             }});

  std::mutex order_mutex;
  std::vector<std::string> order;
  std::promise<void> both;
  // Replies can come from different threads, so the count is atomic: exactly one of them sees 2
  // and sets the promise, which would throw if it were set twice.
  std::atomic<int> answered{0};
  auto record = [&](CommandOutcome outcome) {
    {
      // The name is stored before the count goes up, so once the promise is set the list is
      // complete and the test can read it without the lock.
      std::lock_guard lock(order_mutex);
      order.push_back(outcome.value.get<std::string>());
    }
    if (++answered == 2) both.set_value();
  };
  table.invoke("slow", json::object(), record);
  std::promise<void> fast_done;
  // The answer is recorded before fast_done is set, so "fast" is in the list by the time the gate
  // opens and the order does not depend on timing.
  table.invoke("fast", json::object(), [&](CommandOutcome outcome) {
    record(std::move(outcome));
    fast_done.set_value();
  });
  fast_done.get_future().wait();
  {
    // The flag has to change under the mutex. Otherwise it could change between the check in
    // "slow" and its going to sleep, and the notification would be lost.
    std::lock_guard lock(gate_mutex);
    open_gate = true;
  }
  gate_cv.notify_all();
  both.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));

  std::promise<std::string> where;
  // The reply refers to a promise on this stack, so the test must not return before the answer is
  // in; the get() below waits for it.
  table.invoke("where", json::object(),
               [&](CommandOutcome o) { where.set_value(o.value.get<std::string>()); });
  std::ostringstream here;
  here << std::this_thread::get_id();
  EXPECT_NE(where.get_future().get(), here.str());
}

TEST(CommandTable, InvokeRejectsUnknownNamesThroughTheReply) {
  TaskRunner runner;
  CommandTable table(runner);
  std::promise<CommandOutcome> answer;
  // An unknown name has no body to run, yet the reply must still be called, or get() would wait
  // forever.
  table.invoke("missing", json::object(), [&](CommandOutcome o) { answer.set_value(std::move(o)); });
  CommandOutcome outcome = answer.get_future().get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "command missing not found");
}

}  // namespace
}  // namespace wordloom
