// `wordloom run` against a fake provider on 127.0.0.1: which prompt, text, provider and model
// reach the server, what the user sees on standard output and standard error, the exit status,
// the history, and the echo that shows a streamed answer as its final trimmed text.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "action_catalogue.h"
#include "ai_request.h"
#include "bounded_json.h"
#include "cli/invoke.h"
#include "cli/run.h"
#include "cli/trimmed_echo.h"
#include "local_servers.h"
#include "service_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::FakeServer;

// A string stream that reports its whole text at each flush, as a terminal would show it.
class FlushWatcher : public std::stringbuf {
 public:
  // Receives all text written since the stream was made, not just what is new since the last
  // flush. Left unset, a flush does nothing.
  std::function<void(const std::string&)> on_flush;

 protected:
  // Flushing a std::ostream ends up here. Nothing reads from or clears the buffer, so str() keeps
  // growing and each report contains the ones before it. The 0 means success; -1 would set the
  // stream's bad bit and later output would be dropped.
  int sync() override {
    if (on_flush) on_flush(str());
    return 0;
  }
};

// Answers chat requests of both providers with `pieces`: as a stream of events when the request
// asks for one, else as one document holding their concatenation.
void answer_in_pieces(FakeServer& server, std::vector<std::string> pieces) {
  // Builds one handler for each wire format. Both lambdas copy `pieces`, because the server calls
  // the handler long after answer_in_pieces has returned and a reference would dangle.
  auto handler = [pieces](bool anthropic) {
    return [pieces, anthropic](const httplib::Request& req, httplib::Response& res) {
      std::string whole;
      for (const std::string& piece : pieces) whole += piece;
      // A request without a "stream" member counts as one for a single document.
      if (!json::parse(req.body).value("stream", false)) {
        // The innermost braces make an object and the pair around it an array of one element, so
        // the text sits at content[0].text here and at choices[0].message.content in the other
        // format.
        const json body = anthropic ? json{{"content", {{{"type", "text"}, {"text", whole}}}}}
                                    : json{{"choices", {{{"index", 0}, {"message", {{"content", whole}}}}}}};
        res.set_content(body.dump(), "application/json");
        return;
      }
      // The provider function runs after this handler has returned, so it too must own its copies
      // and may not refer to `req`, `res` or locals.
      res.set_chunked_content_provider("text/event-stream", [pieces, anthropic](std::size_t,
                                                                                httplib::DataSink& sink) {
        for (const std::string& piece : pieces) {
          const std::string event =
              anthropic
                  ? "event: content_block_delta\ndata: " +
                        json{{"type", "content_block_delta"},
                             {"index", 0},
                             {"delta", {{"type", "text_delta"}, {"text", piece}}}}
                            .dump() +
                        "\n\n"
                  : "data: " + json{{"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}}.dump() +
                        "\n\n";
          // A failed write means that the client has gone; returning false gives up the rest of
          // the response.
          if (!sink.write(event.data(), event.size())) return false;
          // Apart, so that the client reads each piece on its own.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Each format has its own end marker: a message_stop event for one, a [DONE] data line for
        // the other. It follows the last piece, before done() closes the chunked body.
        const std::string end =
            anthropic ? "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n" : "data: [DONE]\n\n";
        sink.write(end.data(), end.size());
        sink.done();
        return true;
      });
    };
  };
  // Both routes are served at once, so the path of a recorded request tells which provider the run
  // chose.
  server.on_post("/v1/chat/completions", handler(false));
  server.on_post("/v1/messages", handler(true));
}

// Makes one entry of the "customPrompts" setting with all members present and of the right type.
// Tests that need a malformed entry write the JSON by hand.
json custom_prompt(const std::string& id, const std::string& label, const std::string& prompt, bool enabled) {
  return {{"id", id}, {"label", label}, {"prompt", prompt}, {"icon", "\u2728"}, {"enabled", enabled}};
}

// The lookup's result is used without a check, so `id` must name a built-in action. Taking the
// prompt from the catalogue keeps the expected messages right when its wording changes.
std::string built_in_prompt(const char* id) {
  return find_built_in_action(id)->prompt;
}

class RunCommand : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so settings, history and recorded requests start
  // afresh there, but they add up over the cases of a loop within one test.
  testing::ServiceApp app;
  FakeServer server;
  // The stop flag that run_action gets by reference. A test sets it before the run, or during it
  // from a flush callback.
  std::atomic<bool> interrupted{false};
  std::ostringstream out;
  std::ostringstream err;

  // Endpoints that are not the providers' own hosts need no key.
  void SetUp() override {
    // The two base addresses differ in form: the OpenAI one includes /v1 and the client adds
    // /chat/completions, while the Anthropic one is the bare host and the client adds
    // /v1/messages. With /v1 on both, the second would miss its route.
    app.store()->set("openaiBaseUrl", server.base_url() + "/v1");
    app.store()->set("anthropicBaseUrl", server.base_url());
  }

  // With no `input`, standard input is at its end from the start. What the run prints is appended
  // to `out`, so a test with several runs must clear it or expect the sum.
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_with(args, input, out);
  }
  // Lets a test watch the output through its own stream; the error text and the stop flag are
  // still the fixture's.
  int run_with(const std::vector<std::string>& args, const std::string& input, std::ostream& output) {
    std::istringstream in(input);
    return run_action(args, app.core, in, output, err, interrupted);
  }

  // Requests are numbered from 0 in order of arrival. at() throws when there are too few, which
  // fails the test instead of reading past the end.
  json sent(std::size_t index = 0) { return json::parse(server.requests().at(index).body); }
  // The user's message of a chat request: the prompt with the text in it.
  std::string sent_message(std::size_t index = 0) {
    const json body = sent(index);
    return body.at("messages").back().at("content").get<std::string>();
  }
  // Reads the history through the application's own command. The newest entry comes first, which
  // is why the loop below looks at index 0 after each run.
  json history() { return app.call("get_history"); }
};

TEST_F(RunCommand, SendsThePromptOfTheNamedActionAndRecordsItsLabel) {
  // The first and third prompts have labels that differ only in case, and the first is disabled.
  // Asking for "Shout" must therefore reach prompt-3-c, and the history gets the stored spelling
  // "shout", not the typed one.
  app.store()->set("customPrompts", json::array({
                                        custom_prompt("prompt-1-a", "Shout", "Shout this: {{text}}", false),
                                        custom_prompt("prompt-2-b", "Translate", "Translate: {{text}}", true),
                                        custom_prompt("prompt-3-c", "shout", "SHOUT {{text}}", true),
                                    }));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected_message;
    std::string expected_label;
  };
  // Words after the action are joined with single spaces: "teh", "text" gives "teh text". A
  // one-time prompt without {{text}} gets the text after a blank line, so "Summarise:" with "a b"
  // becomes "Summarise:\n\na b"; with the placeholder, the text replaces it. After -- a leading
  // dash no longer marks an option.
  const Case cases[] = {
      {"built-in by id",
       {"fix-grammar", "teh", "text"},
       build_user_message(built_in_prompt("fix-grammar"), "teh text"),
       "Fix Grammar"},
      {"every built-in AI action",
       {"explain", "x"},
       build_user_message(built_in_prompt("explain"), "x"),
       "Explain"},
      {"custom prompt by id", {"prompt-2-b", "hello"}, "Translate: hello", "Translate"},
      {"custom prompt by label in any case", {"tRANSLATE", "hello"}, "Translate: hello", "Translate"},
      {"a disabled prompt of the same label is passed over", {"Shout", "hi"}, "SHOUT hi", "shout"},
      {"one-time prompt", {"--prompt", "Summarise:", "a", "b"}, "Summarise:\n\na b", "One-Time Prompt"},
      {"one-time prompt with a placeholder",
       {"--prompt=Say {{text}} twice", "hi"},
       "Say hi twice",
       "One-Time Prompt"},
      {"options after the text",
       {"rewrite", "some", "text", "--history"},
       build_user_message(built_in_prompt("rewrite"), "some text"),
       "Rewrite"},
      {"text that looks like an option after --",
       {"make-shorter", "--", "-5", "apples"},
       build_user_message(built_in_prompt("make-shorter"), "-5 apples"),
       "Make Shorter"},
  };
  answer_in_pieces(server, {"Answer."});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Only `out` is cleared between cases. `err` keeps collecting, so the check after the loop
    // covers every run.
    out.str("");
    std::vector<std::string> args = c.args;
    // Puts the option before the action, where it must work as well. The case that also has it at
    // the end shows that giving it twice does no harm.
    args.insert(args.begin(), "--history");
    EXPECT_EQ(run(args), kRunAnswered) << err.str();
    EXPECT_EQ(out.str(), "Answer.\n");
    // Each run must send exactly one request, or index i below would point at another case's
    // request. ASSERT ends the test here rather than compare the wrong ones.
    ASSERT_EQ(server.requests().size(), i + 1);
    EXPECT_EQ(sent_message(i), c.expected_message);
    EXPECT_EQ(history().at(0).at("actionLabel"), c.expected_label);
  }
  EXPECT_EQ(err.str(), "");
}

TEST_F(RunCommand, ProviderAndModelFromTheSettingsOrTheOptions) {
  // The stored models differ for each provider, so the third case shows that --provider openai
  // brings that provider's own model along, although the default provider is anthropic.
  app.store()->set("openaiModel", "gpt-stored");
  app.store()->set("anthropicModel", "claude-stored");
  struct Case {
    const char* default_provider;
    std::vector<std::string> options;
    const char* expected_path;
    const char* expected_model;
  };
  const Case cases[] = {
      {"openai", {}, "/v1/chat/completions", "gpt-stored"},
      {"anthropic", {}, "/v1/messages", "claude-stored"},
      {"anthropic", {"--provider", "openai"}, "/v1/chat/completions", "gpt-stored"},
      {"openai", {"--provider=anthropic", "--model", "claude-given"}, "/v1/messages", "claude-given"},
      {"openai", {"--model=gpt-given"}, "/v1/chat/completions", "gpt-given"},
  };
  answer_in_pieces(server, {"Done."});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::PrintToString(c.options));
    // The same application serves all the cases, so this also needs each run to read the setting
    // anew.
    app.store()->set("defaultProvider", c.default_provider);
    std::vector<std::string> args = c.options;
    // The options stay in front of the action and its text, so an option's value must not be
    // mistaken for the action's name.
    args.insert(args.end(), {"rewrite", "text"});
    EXPECT_EQ(run(args), kRunAnswered) << err.str();
    ASSERT_EQ(server.requests().size(), i + 1);
    EXPECT_EQ(server.requests()[i].path, c.expected_path);
    EXPECT_EQ(sent(i).at("model"), c.expected_model);
  }
}

// CRLF line ends (a Windows console's) become LF; a Ctrl+Z byte and a lone CR are text.
TEST_F(RunCommand, ReadsTheTextFromStandardInputWithLfLineEndsAndWithoutItsFinalLineBreak) {
  // Only one line break is taken off the end: "line two\n\n" keeps one. In "a\rb\r\r\n" the last
  // two bytes form the CRLF that goes, and both other CRs stay. In "\x1athree" the escape ends at
  // the t; a hex digit there would become part of it.
  const std::pair<std::string, std::string> cases[] = {
      {"teh text", "teh text"},
      {"teh text\n", "teh text"},
      {"teh text\r\n", "teh text"},
      {"line one\nline two\n\n", "line one\nline two\n"},
      {"  indented\n", "  indented"},
      {"one\r\ntwo\x1athree", "one\ntwo\x1athree"},
      {"one\r\n\r\ntwo\r\n", "one\n\ntwo"},
      {"a\rb\r\r\n", "a\rb\r"},
  };
  answer_in_pieces(server, {"Fixed."});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    // No words follow the options, which is what makes the run read standard input. The short
    // prompt puts the text in the message unchanged after "P ".
    EXPECT_EQ(run({"--prompt", "P {{text}}"}, cases[i].first), kRunAnswered) << err.str();
    EXPECT_EQ(sent_message(i), "P " + cases[i].second);
  }
}

TEST_F(RunCommand, UsageErrorsSendNothing) {
  // The second entry is a string, not an object: looking up a name must pass over it and still
  // give the ordinary message.
  app.store()->set("customPrompts", json::array({custom_prompt("prompt-1-a", "Off", "Off {{text}}", false),
                                                 json("not a prompt")}));
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  // A missing action is reported even when standard input holds text. Blank words such as " " and
  // "" count as text given on the command line, so the message is "no text given" and standard
  // input is not blamed. "fix-gramar" is one letter short of its suggestion, "Fix-Grammer" one
  // letter off once case is ignored, while "grammar" lacks four characters.
  const Case cases[] = {
      {{}, "text", "name an action (wordloom run --list shows them) or give --prompt"},
      {{"nope", "text"}, "", "no action \"nope\" (wordloom run --list shows them)"},
      {{"prompt-1-a", "text"}, "", "no action \"prompt-1-a\" (wordloom run --list shows them)"},
      // a close name is suggested; a far one, or a disabled prompt's, is not
      {{"fix-gramar", "text"},
       "",
       "no action \"fix-gramar\" (wordloom run --list shows them)\nDid you mean \"fix-grammar\"?"},
      {{"Fix-Grammer", "text"},
       "",
       "no action \"Fix-Grammer\" (wordloom run --list shows them)\nDid you mean \"fix-grammar\"?"},
      {{"grammar", "text"}, "", "no action \"grammar\" (wordloom run --list shows them)"},
      {{"prompt-1-b", "text"}, "", "no action \"prompt-1-b\" (wordloom run --list shows them)"},
      {{"search", "text"}, "", "\"search\" is not an AI action; it runs in the floating window only"},
      {{"extract-links", "text"},
       "",
       "\"extract-links\" is not an AI action; it runs in the floating window only"},
      {{"fix-grammar"}, "", "standard input holds no text"},
      {{"fix-grammar"}, " \n\t\n", "standard input holds no text"},
      {{"fix-grammar", " ", ""}, "", "no text given"},
      {{"--prompt"}, "", "--prompt needs a value"},
      {{"--prompt", "  ", "text"}, "", "--prompt needs a value"},
      {{"rewrite", "text", "--model"}, "", "--model needs a value"},
      {{"--provider=", "rewrite", "text"}, "", "--provider needs a value"},
      {{"--provider", "mistral", "rewrite", "text"}, "", "--provider must be openai or anthropic"},
      {{"--bogus", "rewrite", "text"}, "", "unknown option --bogus"},
      {{"rewrite", "-x"}, "", "unknown option -x"},
      {{"--list", "rewrite"}, "", "--list takes no action or text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // `err` is compared whole for each case and must start empty. `out` and the server's requests
    // are left to add up, so the two checks after the loop hold for all the cases.
    err.str("");
    EXPECT_EQ(run(c.args, c.input), kRunUsageError);
    // A suggestion is part of c.message, so it stands between the error and the closing line about
    // --help.
    EXPECT_EQ(err.str(), "wordloom run: " + c.message + "\nTry 'wordloom run --help'.\n");
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RunCommand, ProviderErrorsGoToStandardErrorWithTheirHint) {
  // Each case has its own endpoint on the server.
  struct Case {
    int status;
    const char* body;
    std::string expected_err;
  };
  // The first line is the provider's own message taken from the JSON body, the second the hint for
  // the status. The hint names the base address from the settings, such as /401/v1, without the
  // /chat/completions the client adds.
  const Case cases[] = {
      {401, R"({"error":{"message":"Incorrect API key provided"}})",
       "Incorrect API key provided\nThe endpoint at " + server.base_url() +
           "/401/v1 refused the API key (HTTP 401). Check the key in Settings \u2192 Providers.\n"},
      {500, R"({"error":{"message":"The server had an error"}})",
       "The server had an error\nThe endpoint at " + server.base_url() +
           "/500/v1 had an internal error (HTTP 500). Try again; if it keeps failing, the provider may be "
           "down.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // For status 401 this gives /401/v1, so the reply is served at /401/v1/chat/completions.
    const std::string endpoint = "/" + std::to_string(c.status) + "/v1";
    server.answer_post(endpoint + "/chat/completions", c.status, c.body);
    app.store()->set("openaiBaseUrl", server.base_url() + endpoint);
    err.str("");
    // --history is given on purpose: without it the empty history checked after the loop would
    // prove nothing about failed runs.
    EXPECT_EQ(run({"--history", "rewrite", "text"}), kRunFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.expected_err);
  }
  EXPECT_EQ(history(), json::array()) << "a failed run is not recorded";
}

TEST_F(RunCommand, HistoryIsWrittenOnlyWhenAskedFor) {
  // The spaces around the answer show that the history stores the trimmed text.
  answer_in_pieces(server, {" Fixed text. "});
  EXPECT_EQ(run({"fix-grammar", "teh", "text"}), kRunAnswered);
  EXPECT_EQ(history(), json::array());

  // Here the text comes from standard input, and its final line break must be missing from the
  // recorded inputText as well.
  EXPECT_EQ(run({"fix-grammar", "--history"}, "teh text\n"), kRunAnswered);
  const json entries = history();
  // A size of exactly one also shows that the first run left no entry, and it guards the access to
  // entries[0].
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("inputText"), "teh text");
  EXPECT_EQ(entries[0].at("outputText"), "Fixed text.");
  EXPECT_EQ(entries[0].at("actionLabel"), "Fix Grammar");
  EXPECT_EQ(entries[0].at("isFavorite"), false);
}

TEST_F(RunCommand, ListsBuiltInAiActionsThenEnabledCustomPrompts) {
  // The third entry has a number for its label and no "enabled" or "prompt" member; it is left out
  // without an error, and the enabled prompts around it keep their stored order.
  app.store()->set("customPrompts", json::array({
                                        custom_prompt("prompt-1-a", "Translate", "Translate: {{text}}", true),
                                        custom_prompt("prompt-2-b", "Off", "Off {{text}}", false),
                                        json{{"id", "prompt-3-c"}, {"label", 7}},
                                        custom_prompt("prompt-4-d", "Shout", "SHOUT {{text}}", true),
                                    }));
  EXPECT_EQ(run({"--list"}), kRunAnswered);
  // Each line is the id, a tab and the label. Built-in actions that run only in the floating
  // window, such as search, are not among them.
  EXPECT_EQ(out.str(),
            "fix-grammar\tFix Grammar\n"
            "rewrite\tRewrite\n"
            "make-shorter\tMake Shorter\n"
            "make-longer\tMake Longer\n"
            "explain\tExplain\n"
            "prompt-1-a\tTranslate\n"
            "prompt-4-d\tShout\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(RunCommand, WritesTheAnswerAsItStreamsAndEndsWithTheTrimmedResult) {
  // Joined and trimmed, the pieces read "Hello  world". The two inner spaces come from the end of
  // "lo " and the start of " world", and both must survive.
  answer_in_pieces(server, {"\n  Hel", "lo ", " world", " \n"});
  FlushWatcher buffer;
  std::vector<std::string> flushed;
  buffer.on_flush = [&](const std::string& text) { flushed.push_back(text); };
  std::ostream output(&buffer);

  EXPECT_EQ(run_with({"rewrite", "text"}, "", output), kRunAnswered) << err.str();
  // The final line break is the run's own, added after the trimmed answer. This check holds
  // whether or not the answer was streamed, so it comes before the skip.
  EXPECT_EQ(buffer.str(), "Hello  world\n");
  if (!sent().value("stream", false)) GTEST_SKIP() << "the engine asked for the answer in one piece";
  // The line break and spaces before "Hel" are never written. After the second piece the screen
  // reads "Hello", with its space held back until " world" arrives.
  EXPECT_EQ(flushed.front(), "Hel") << "each piece is shown as it arrives";
  // Searches all the reports instead of a fixed index, so extra flushes in between do not matter.
  EXPECT_NE(std::find(flushed.begin(), flushed.end(), "Hello"), flushed.end());
}

TEST_F(RunCommand, InterruptedBeforeSendingSendsNothing) {
  // The flag is already set when the run starts, so it must be checked before the request goes
  // out. The result is the stopped status, not a failure.
  interrupted = true;
  EXPECT_EQ(run({"rewrite", "text"}), kRunStopped);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Stopped\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RunCommand, InterruptedWhileStreamingKeepsThePartialText) {
  // The first piece, then only comments until the client goes away (or a few seconds passed).
  auto client_left = std::make_shared<std::atomic<bool>>(false);
  server.on_post("/v1/chat/completions", [client_left](const httplib::Request& req, httplib::Response& res) {
    if (!json::parse(req.body).value("stream", false)) {
      res.set_content(R"({"choices":[{"message":{"content":"Partial answer"}}]})", "application/json");
      return;
    }
    res.set_chunked_content_provider(
        "text/event-stream", [client_left](std::size_t, httplib::DataSink& sink) {
          // The spaces around "Partial" check that an interrupted answer is trimmed like a
          // complete one.
          const std::string first = "data: {\"choices\":[{\"delta\":{\"content\":\" Partial \"}}]}\n\n";
          bool written = sink.write(first.data(), first.size());
          // Up to 500 rounds of 10 ms, about five seconds, so that a client that never leaves
          // cannot hang the test. Lines starting with a colon are comments in an event stream:
          // they add no text, but writing them reveals a closed connection.
          for (int i = 0; written && i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            written = sink.write(": waiting\n", 10);
          }
          *client_left = !written;
          // Ends the response without the [DONE] marker, so the client never sees a regular end of
          // the answer.
          return false;
        });
  });
  // Ctrl+C as soon as the first text is on the screen.
  FlushWatcher buffer;
  // A flush can come before any text is written; the check for empty text keeps the stop from
  // happening before the first piece is shown.
  buffer.on_flush = [&](const std::string& text) {
    if (!text.empty()) interrupted = true;
  };
  std::ostream output(&buffer);

  // The status is only kept here and judged after the skip, since an answer in one piece leaves no
  // moment for an interruption in mid-stream.
  const int status = run_with({"--history", "rewrite", "text"}, "", output);
  if (!sent().value("stream", false)) GTEST_SKIP() << "the engine asked for the answer in one piece";
  EXPECT_EQ(status, kRunStopped);
  EXPECT_EQ(buffer.str(), "Partial\n");
  EXPECT_EQ(err.str(), "Stopped\n");
  EXPECT_EQ(history(), json::array()) << "a stopped run is not recorded";
  // The server finds out once it writes again after the client closed the connection.
  for (int i = 0; i < 500 && !*client_left; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(*client_left) << "Ctrl+C closes the connection";
}

// The echo: what stands on the screen after each piece (white space is held back until visible
// text follows it, and never shown before the first visible character).
TEST(TrimmedEcho, ShowsEachPieceAsTheTrimmedAnswerWillRead) {
  // `shown` is everything on the screen after the piece, not just what the piece added.
  struct Step {
    std::string piece;
    std::string shown;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Pieces may break inside a UTF-8 character. "Hi\xC2" shows "Hi" while the odd byte waits; \xA0
  // completes a no-break space, which is white space and keeps waiting; "you" then releases it. A
  // visible character split the same way appears only when its last byte has come, together with
  // any white space held before it.
  const Case cases[] = {
      {"one piece", {{"Hello", "Hello"}}},
      {"leading white space dropped", {{"\n  ", ""}, {" \tHel", "Hel"}, {"lo", "Hello"}}},
      {"inner white space waits for text", {{"a ", "a"}, {" \n", "a"}, {"b", "a  \nb"}}},
      {"trailing white space never shown", {{"Done.", "Done."}, {"  \n", "Done."}, {"\n", "Done."}}},
      {"only white space", {{" ", ""}, {"\n", ""}}},
      {"empty pieces", {{"", ""}, {"x", "x"}, {"", "x"}}},
      {"Unicode white space", {{"\u00a0\u3000Hi\u2028", "Hi"}, {"\u202f!", "Hi\u2028\u202f!"}}},
      {"a space character split between pieces", {{"Hi\xC2", "Hi"}, {"\xA0", "Hi"}, {"you", "Hi\u00a0you"}}},
      {"a visible character split between pieces", {{"\xE2\x9C", ""}, {"\x93 ok", "\u2713 ok"}}},
      {"a split character after white space", {{"a \xF0\x9F", "a"}, {"\x92\xA1", "a \U0001F4A1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // One echo serves all the steps of a case, as the held-back bytes carry over from piece to
    // piece; a new one for each case starts with nothing held.
    TrimmedEcho echo(out);
    for (const Step& step : c.steps) {
      echo.add(step.piece);
      EXPECT_EQ(out.str(), step.shown) << "after " << ::testing::PrintToString(step.piece);
    }
  }
}

TEST(TrimmedEcho, FinishWritesWhatTheFinalAnswerAddsToTheShownText) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string final_answer;
    std::string shown;
  };
  // finish adds only what is missing: with "Whole" on the screen and "Whole answer" as the result,
  // it writes " answer". If the result does not begin with the shown text, as after "Other",
  // nothing is added, since written text cannot be taken back. It adds no line break either.
  const Case cases[] = {
      {"no piece came", {}, "Whole answer", "Whole answer"},
      {"every piece came", {" Whole ", "answer \n"}, "Whole answer", "Whole answer"},
      {"the last pieces are missing", {"Whole"}, "Whole answer", "Whole answer"},
      {"an answer that does not continue the text", {"Other"}, "Whole answer", "Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    TrimmedEcho echo(out);
    for (const std::string& piece : c.pieces) echo.add(piece);
    echo.finish(c.final_answer);
    EXPECT_EQ(out.str(), c.shown);
  }
}

// Arguments are measured before they are parsed: ten million levels of nesting would cost the
// parser most of a gigabyte before the command table refused them.
TEST(InvokeFromStandardInput, ArgumentsBeyondTheirLimitsAreRefusedBeforeParsing) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Each text breaks one limit: nesting, number of values, or size. The second is well-formed
  // JSON, so nothing but its count can be the reason for refusing it.
  for (const Case& c : {
           Case{std::string(10'000'000, '['),
                "invalid JSON arguments: the text nests values more than 65 levels deep\n"},
           Case{R"({"actionId": [)" +
                    [] {
                      std::string many;
                      // Twice the permitted 100000 values, with one more added after the loop so
                      // that the list does not end in a comma.
                      for (int i = 0; i < 200'000; ++i) many += "1,";
                      return many;
                    }() +
                    "1]}",
                "invalid JSON arguments: the text holds more than 100000 values\n"},
           Case{std::string(kInvokeArgumentLimits.max_bytes + 100, ' '),
                "invalid JSON arguments: the text is larger than 32 MB\n"},
       }) {
    std::istringstream in(c.text);
    std::ostringstream out;
    std::ostringstream err;
    // Refused arguments give status 2 and leave standard output empty, so a caller reading it
    // never takes an error for a result.
    EXPECT_EQ(run_invoke("toggle_action_favorite", in, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.error);
  }
}

TEST(InvokeFromStandardInput, ArgumentsThatAreNotJsonAreRejected) {
  // Empty input is rejected too, and is not taken as an empty set of arguments.
  for (const char* input : {"", "{\"actionId\": ", "not json"}) {
    SCOPED_TRACE(input);
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_invoke("toggle_action_favorite", in, out, err), 2);
    EXPECT_EQ(out.str(), "");
    // rfind with position 0 can match only at the start, so this tests the prefix alone; what
    // follows it differs with the input.
    EXPECT_EQ(err.str().rfind("invalid JSON arguments: ", 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace wordloom
