// The page protocol: answers to the page that asked, subscriptions, events to every open page,
// and progress and cancellation for calls that carry a request id.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "command_table.h"
#include "shell/page_protocol.h"

namespace wordloom::shell {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Everything the protocol sent, in order: scripts run in pages and answers, as one log.
class RecordingHost final : public PageHost {
 public:
  void run_script(PageId page, const std::string& script) override {
    record("page " + std::to_string(page) + ": " + script);
  }
  // The callback keeps a pointer to this host and its own copy of the page number, so the host
  // must outlive every call that may still answer.
  PageReply reply_to(PageId page) {
    return [this, page](bool ok, std::string text) {
      record("page " + std::to_string(page) + (ok ? " answer: " : " error: ") + text);
    };
  }
  // Calls may answer from a task thread while the test reads the log, hence the mutex. It is
  // released before the notification, so a woken waiter does not at once block on it.
  void record(std::string line) {
    {
      std::lock_guard lock(mutex_);
      log_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  // Waits (up to a few seconds) until some line contains `text`.
  bool wait_for(const std::string& text) {
    // The predicate looks at the whole log before it first sleeps, so a line recorded before this
    // call counts too. The result is false when five seconds pass without a match.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] {
      for (const auto& line : log_)
        if (line.find(text) != std::string::npos) return true;
      return false;
    });
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
};

struct ProtocolTest : ::testing::Test {
  ProtocolTest() {
    table.add({"echo", {args::any("value")}, [](const CommandArgs& a) -> json { return a.value("value"); }});
    // Sends three pieces of progress, then answers.
    table.add({"count", {}, [](const CommandArgs& a) -> json {
                 // The numbers 1, 2 and 3 are sent from inside the call, before its return value
                 // becomes the answer.
                 for (int i = 1; i <= 3; ++i) a.call().progress(i);
                 return "counted";
               }});
    // Runs until its caller cancels or goes away (bounded), then says how it ended.
    table.add({"wait_for_cancel", {}, [this](const CommandArgs& a) -> json {
                 // Tells the test that the call is running. A promise can be set just once, so a
                 // second wait_for_cancel in the same test would throw here.
                 started.set_value();
                 // The bound is longer than the five seconds of wait_for, so a cancel that does
                 // not arrive shows up as a failed wait, and the call still ends by itself.
                 const auto deadline = std::chrono::steady_clock::now() + 10s;
                 while (!a.call().cancelled() && std::chrono::steady_clock::now() < deadline)
                   std::this_thread::sleep_for(1ms);
                 // Sent on purpose after the loop: the cancel tests check that this progress does
                 // not reach the page.
                 a.call().progress("after the end");
                 return a.call().cancelled() ? "stopped" : "ran out";
               }});
    protocol.page_opened(1);
    protocol.page_opened(2);
  }
  // Members are destroyed in reverse order, which would take the protocol and the host before the
  // runner. Resetting the runner first avoids that.
  ~ProtocolTest() override { tasks.reset(); }  // every call finished before the protocol goes

  void send(PageId page, const json& message) { protocol.on_message(page, message, host.reply_to(page)); }

  // The order of declaration matters: the table is built on the runner, and the protocol on the
  // table and the host.
  std::unique_ptr<TaskRunner> tasks = std::make_unique<TaskRunner>();
  CommandTable table{*tasks};
  RecordingHost host;
  PageProtocol protocol{table, host};
  std::promise<void> started;
};

TEST_F(ProtocolTest, EachMessageGetsItsAnswer) {
  struct Case {
    json message;
    std::string expected;
  };
  // Null arguments count as no arguments, so echo reports its missing key. Cancelling a request id
  // that is not in use is no error and answers null.
  const Case cases[] = {
      {{{"type", "invoke"}, {"command", "echo"}, {"args", {{"value", {1, "two"}}}}}, "answer: [1,\"two\"]"},
      {{{"type", "invoke"}, {"command", "echo"}, {"args", nullptr}},
       "error: invalid args `value` for command `echo`: command echo missing required key value"},
      {{{"type", "invoke"}, {"command", "nothing"}}, "error: command nothing not found"},
      {{{"type", "invoke"}, {"command", 5}}, "error: invoke without a command name"},
      {{{"type", "teleport"}}, "error: unknown bridge message \"teleport\""},
      {json::array({"invoke"}), "error: malformed bridge message"},
      {{{"type", "cancel"}, {"id", 99}}, "answer: null"},
  };
  for (const Case& c : cases) {
    send(1, c.message);
    // The log grows over the cases, so the expected texts must stay distinct. Otherwise an earlier
    // line could satisfy a later case.
    EXPECT_TRUE(host.wait_for(c.expected)) << c.message;
  }
  for (const auto& line : host.log()) EXPECT_TRUE(line.starts_with("page 1 ")) << line;
}

// A message as deep as a page could send: refused before the call copies its arguments (a copy
// recurses, and 30 000 levels would end the process on a thread's stack).
TEST_F(ProtocolTest, OverDeepArgumentsAreRefusedBeforeTheyAreCopied) {
  const json message = json::parse(R"({"type": "invoke", "command": "echo", "args": {"value": )" +
                                   std::string(30000, '[') + std::string(30000, ']') + "}}");
  // The message is handed on by const reference, so the test does not make the deep copy itself.
  send(1, message);
  EXPECT_TRUE(host.wait_for("error: invalid args for command `echo`: nested deeper than 64 levels"));
}

TEST_F(ProtocolTest, ListenersArePerPageAndCounted) {
  std::vector<std::pair<PageId, std::string>> observed;
  protocol.set_listen_observer(
      [&](PageId page, std::string_view event) { observed.emplace_back(page, event); });
  send(1, {{"type", "listen"}, {"event", "show-floating"}});
  send(2, {{"type", "listen"}, {"event", "show-floating"}});
  send(2, {{"type", "listen"}, {"event", "navigate-to-tab"}});
  // Listener ids come from one counter shared by pages and events, here 1, 2 and 3. The log is
  // read without waiting, so a listen must be answered before send returns.
  EXPECT_THAT(host.log(), ElementsAre("page 1 answer: 1", "page 2 answer: 2", "page 2 answer: 3"));
  EXPECT_EQ(protocol.listener_count("show-floating"), 2u);
  EXPECT_THAT(observed, ElementsAre(std::pair<PageId, std::string>{1, "show-floating"},
                                    std::pair<PageId, std::string>{2, "show-floating"},
                                    std::pair<PageId, std::string>{2, "navigate-to-tab"}));

  // The count goes from 2 to 1 here. The same id sent by page 1 changes nothing, and closing page
  // 1 then drops the last listener.
  send(2, {{"type", "unlisten"}, {"event", "show-floating"}, {"id", 2}});
  send(1, {{"type", "unlisten"}, {"event", "show-floating"}, {"id", 2}});  // not page 1's listener
  EXPECT_EQ(protocol.listener_count("show-floating"), 1u);
  protocol.page_closed(1);
  EXPECT_EQ(protocol.listener_count("show-floating"), 0u);
  send(1, {{"type", "listen"}, {"event", "show-floating"}});
  EXPECT_TRUE(host.wait_for("page 1 error: unknown bridge message \"listen\"")) << "a closed page";
}

TEST_F(ProtocolTest, EventsReachEveryOpenPage) {
  protocol.page_closed(2);
  protocol.page_opened(3);
  // The two results are separate: the script runs in the open pages 1 and 3 whether or not they
  // listen, while the return value tells whether some page listens for the event.
  EXPECT_FALSE(protocol.emit("navigate-to-tab", "prompts")) << "no page listens for it yet";
  EXPECT_THAT(
      host.log(),
      ElementsAre(
          "page 1: window.__wordloomEvent && window.__wordloomEvent(\"navigate-to-tab\", \"prompts\");",
          "page 3: window.__wordloomEvent && window.__wordloomEvent(\"navigate-to-tab\", \"prompts\");"));
  send(3, {{"type", "listen"}, {"event", "navigate-to-tab"}});
  EXPECT_TRUE(protocol.emit("navigate-to-tab", "general"));
  protocol.page_closed(3);
  EXPECT_FALSE(protocol.emit("navigate-to-tab", "general")) << "its listener went with the page";
}

TEST_F(ProtocolTest, ProgressReachesTheCallerBeforeTheAnswer) {
  send(2, {{"type", "invoke"}, {"command", "count"}, {"id", 7}});
  // The answer is the last thing the call sends, so once it is logged the log is complete.
  // ElementsAre then checks the order as well as the content.
  ASSERT_TRUE(host.wait_for("answer"));
  EXPECT_THAT(host.log(), ElementsAre("page 2: window.__wordloomProgress && window.__wordloomProgress(7, 1);",
                                      "page 2: window.__wordloomProgress && window.__wordloomProgress(7, 2);",
                                      "page 2: window.__wordloomProgress && window.__wordloomProgress(7, 3);",
                                      "page 2 answer: \"counted\""));
}

// Progress scripts name the request by its id, as in the 7 of the test above. The same command
// sent without an id leaves just its answer in the log.
TEST_F(ProtocolTest, ACallWithoutAnIdTakesNoProgress) {
  send(2, {{"type", "invoke"}, {"command", "count"}});
  ASSERT_TRUE(host.wait_for("answer"));
  EXPECT_THAT(host.log(), ElementsAre("page 2 answer: \"counted\""));
}

TEST_F(ProtocolTest, CancelStopsTheCallOfThatPageOnly) {
  send(1, {{"type", "invoke"}, {"command", "wait_for_cancel"}, {"id", 4}});
  // Waits until the command body has started, so the cancel meets a running call and not one still
  // in the queue.
  started.get_future().wait();
  send(2, {{"type", "cancel"}, {"id", 4}});  // another page's request 4 is not this one
  send(1, {{"type", "cancel"}, {"id", 4}});
  ASSERT_TRUE(host.wait_for("page 1 answer: \"stopped\""));
  // The command sends its late progress before it returns. With the answer logged, a progress that
  // had been let through would already be in the log.
  for (const auto& line : host.log()) EXPECT_THAT(line, ::testing::Not(HasSubstr("after the end")));
}

TEST_F(ProtocolTest, AClosedPageCancelsItsCalls) {
  send(1, {{"type", "invoke"}, {"command", "wait_for_cancel"}, {"id", 1}});
  started.get_future().wait();
  // No cancel message is sent here: closing the page is what ends the loop. The recording host
  // logs answers for closed pages too, which lets the test see how the call ended.
  protocol.page_closed(1);
  ASSERT_TRUE(host.wait_for("page 1 answer: \"stopped\"")) << "the host drops answers to a gone page";
  for (const auto& line : host.log()) EXPECT_THAT(line, ::testing::Not(HasSubstr("after the end")));
}

}  // namespace
}  // namespace wordloom::shell
