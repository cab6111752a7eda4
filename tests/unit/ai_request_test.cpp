// run_ai_action against a fake provider on 127.0.0.1: what each provider receives, and what
// Wordloom answers for every kind of reply or failure.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "ai_request.h"
#include "flow_test_support.h"
#include "local_servers.h"
#include "service_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::FakeServer;
using namespace std::chrono_literals;

constexpr const char* kEmptyAnswer = "The AI returned an empty response. Please try again.";

json openai_answer(const json& content) {
  return {{"id", "chatcmpl-1"},
          {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
}
json anthropic_answer(const json& text) {
  return {{"id", "msg_1"}, {"content", {{{"type", "text"}, {"text", text}}}}};
}

class AiEngine : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fake::Paths paths{dir.path()};
  std::unique_ptr<FileIo> system_files = make_system_files();
  FileIo& files = *system_files;
  StoreRegistry stores{paths, files};
  std::shared_ptr<JsonStore> store = std::get<std::shared_ptr<JsonStore>>(stores.open(kSettingsFile));
  FakeServer server;
  std::shared_ptr<HttpClient> client = make_http_client();
  AiEngineOptions options;
  fake::SecretStore secrets;
  ProviderKeys keys{*store, secrets};

  // The fake server plays the providers' own hosts, where a key is required.
  void SetUp() override {
    options.services.openai_base_url = options.services.openai_home_url = server.base_url() + "/v1";
    options.services.anthropic_base_url = options.services.anthropic_home_url = server.base_url();
    options.timeout = 5s;
  }

  AiResponse run(std::string_view prompt, std::string_view text, std::string_view provider,
                 std::optional<std::string_view> model = std::nullopt) {
    return run_ai_request({prompt, text, provider, model}, *store, keys, *client, options);
  }
  json sent_body(std::size_t index = 0) { return json::parse(server.requests().at(index).body); }
};

TEST_F(AiEngine, OpenAiRequestAndAnswer) {
  store->set("openaiKey", "sk-openai-test");
  store->set("openaiModel", "gpt-4o-mini");
  server.answer_post("/v1/chat/completions", 200, openai_answer("\n  Fixed   text.  \n").dump());

  AiResponse response = run("Fix the grammar:", "teh text", "openai");
  EXPECT_EQ(response.to_json(), json({{"result", "Fixed   text."}, {"error", nullptr}}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-openai-test");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].has_header("x-api-key"));
  EXPECT_EQ(sent_body(), json({{"model", "gpt-4o-mini"},
                               {"messages",
                                {{{"role", "system"}, {"content", kSystemInstruction}},
                                 {{"role", "user"}, {"content", "Fix the grammar:\n\nteh text"}}}},
                               {"max_tokens", 1500},
                               {"temperature", 0.3}}));
}

TEST_F(AiEngine, AnthropicRequestAndAnswer) {
  store->set("anthropicKey", "sk-ant-test");
  store->set("openaiKey", "sk-openai-unused");
  server.answer_post("/v1/messages", 200, anthropic_answer(" Short. ").dump());

  AiResponse response = run("Shorten {{text}}", "this long text", "anthropic");
  EXPECT_EQ(response.to_json(), json({{"result", "Short."}, {"error", nullptr}}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/messages");
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].has_header("Authorization"));
  EXPECT_EQ(sent_body(), json({{"model", "claude-3-5-sonnet-20241022"},
                               {"max_tokens", 1500},
                               {"system", kSystemInstruction},
                               {"messages", {{{"role", "user"}, {"content", "Shorten this long text"}}}}}));
}

TEST(AiUserMessage, PlaceholderOrAppendedAfterABlankLine) {
  EXPECT_EQ(build_user_message("A {{text}} and {{text}}.", "x"), "A x and x.");
  EXPECT_EQ(build_user_message("Rewrite:", "x"), "Rewrite:\n\nx");
  EXPECT_EQ(build_user_message("Rewrite:", ""), "Rewrite:\n\n");
  EXPECT_EQ(build_user_message("{{text}}", "{{text}}"), "{{text}}") << "inserted text is not searched again";
  EXPECT_EQ(build_user_message("{{ text }}", "x"), "{{ text }}\n\nx");
}

// Which key and model each request names, from the store, the fallback key and the request.
struct Selection {
  const char* name;
  json stored;  // members put in the store
  std::string fallback_key;
  std::string provider;
  std::optional<std::string> request_model;
  std::string expected_path;  // "" = no request may be sent
  std::string expected_key_header;
  std::string expected_model;
  std::string expected_error;
};

class AiSelection : public AiEngine, public ::testing::WithParamInterface<Selection> {};

TEST_P(AiSelection, KeyAndModel) {
  const Selection& c = GetParam();
  for (const auto& [key, value] : c.stored.items()) store->set(key, value);
  options.services.fallback_openai_key = c.fallback_key;
  server.answer_post("/v1/chat/completions", 200, openai_answer("ok").dump());
  server.answer_post("/v1/messages", 200, anthropic_answer("ok").dump());

  AiResponse response = run("P", "T", c.provider, c.request_model);
  auto seen = server.requests();
  if (c.expected_path.empty()) {
    EXPECT_TRUE(seen.empty()) << "a request was sent without a key";
    EXPECT_EQ(response.result, "");
    EXPECT_EQ(response.error, c.expected_error);
    EXPECT_EQ(response.error_kind, "no-key") << "the page offers to connect a provider";
    return;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, c.expected_path);
  const bool anthropic = c.expected_path == "/v1/messages";
  EXPECT_EQ(seen[0].header(anthropic ? "x-api-key" : "Authorization"), c.expected_key_header);
  EXPECT_EQ(sent_body()["model"], c.expected_model);
  EXPECT_EQ(response.result, "ok");
}

const char* const kOpenAi = "/v1/chat/completions";
const char* const kAnthropic = "/v1/messages";

INSTANTIATE_TEST_SUITE_P(
    Rules, AiSelection,
    ::testing::Values(Selection{"no model stored: gpt-4o",
                                {{"openaiKey", "k1"}},
                                "",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer k1",
                                "gpt-4o",
                                ""},
                      Selection{"empty stored model is used",
                                {{"openaiKey", "k1"}, {"openaiModel", ""}},
                                "",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer k1",
                                "",
                                ""},
                      Selection{"non-string model: default",
                                {{"openaiKey", "k1"}, {"openaiModel", 4}},
                                "",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer k1",
                                "gpt-4o",
                                ""},
                      Selection{"request model wins",
                                {{"openaiKey", "k1"}, {"openaiModel", "m"}},
                                "",
                                "openai",
                                "override",
                                kOpenAi,
                                "Bearer k1",
                                "override",
                                ""},
                      Selection{"stored empty key, fallback key",
                                {{"openaiKey", ""}},
                                "fb-key",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer fb-key",
                                "gpt-4o",
                                ""},
                      Selection{"non-string key, fallback key",
                                {{"openaiKey", 12}},
                                "fb-key",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer fb-key",
                                "gpt-4o",
                                ""},
                      Selection{"stored key beats fallback",
                                {{"openaiKey", "mine"}},
                                "fb-key",
                                "openai",
                                {},
                                kOpenAi,
                                "Bearer mine",
                                "gpt-4o",
                                ""},
                      Selection{"no key at all",
                                {{"openaiKey", ""}},
                                "",
                                "openai",
                                {},
                                "",
                                "",
                                "",
                                "No API key configured for openai. Please add it in Settings."},
                      Selection{"other provider names mean OpenAI",
                                {},
                                "",
                                "Anthropic",
                                {},
                                "",
                                "",
                                "",
                                "No API key configured for Anthropic. Please add it in Settings."},
                      Selection{"capital A selects OpenAI's key",
                                {{"openaiKey", "k1"}, {"anthropicKey", "a1"}},
                                "",
                                "Anthropic",
                                {},
                                kOpenAi,
                                "Bearer k1",
                                "gpt-4o",
                                ""},
                      Selection{"anthropic default model",
                                {{"anthropicKey", "a1"}},
                                "",
                                "anthropic",
                                {},
                                kAnthropic,
                                "a1",
                                "claude-3-5-sonnet-20241022",
                                ""},
                      Selection{"anthropic stored model",
                                {{"anthropicKey", "a1"}, {"anthropicModel", "claude-x"}},
                                "",
                                "anthropic",
                                {},
                                kAnthropic,
                                "a1",
                                "claude-x",
                                ""},
                      Selection{"anthropic ignores OpenAI keys",
                                {{"openaiKey", "k1"}},
                                "fb-key",
                                "anthropic",
                                {},
                                "",
                                "",
                                "",
                                "No API key configured for anthropic. Please add it in Settings."},
                      Selection{"anthropic empty key",
                                {{"anthropicKey", ""}},
                                "",
                                "anthropic",
                                {},
                                "",
                                "",
                                "",
                                "No API key configured for anthropic. Please add it in Settings."}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// What the user is told for each kind of reply.
struct Reply {
  const char* name;
  std::string provider;
  int status;
  std::string body;
  std::string content_type;
  std::string expected_result;
  std::string expected_error;  // exact, or a prefix when it ends with "…"
};

class AiReplies : public AiEngine, public ::testing::WithParamInterface<Reply> {};

TEST_P(AiReplies, Answer) {
  const Reply& c = GetParam();
  store->set("openaiKey", "sk-openai-test-key");
  store->set("anthropicKey", "sk-ant-test-key");
  server.answer_post(c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions", c.status, c.body,
                     c.content_type);

  AiResponse response = run("P", "T", c.provider);
  EXPECT_EQ(response.result, c.expected_result);
  if (c.expected_error.empty()) {
    EXPECT_FALSE(response.error) << *response.error;
    return;
  }
  ASSERT_TRUE(response.error);
  const std::string& error = *response.error;
  if (c.expected_error.ends_with("…")) {
    const std::string prefix = c.expected_error.substr(0, c.expected_error.size() - std::string("…").size());
    EXPECT_TRUE(error.starts_with(prefix)) << error;
    EXPECT_GT(error.size(), prefix.size()) << "the reader's description is missing";
  } else {
    EXPECT_EQ(error, c.expected_error);
  }
  EXPECT_NO_THROW((void)response.to_json().dump()) << "the answer must be valid UTF-8";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AiReplies,
    ::testing::Values(
        Reply{
            "unauthorized_json_error", "openai", 401,
            R"({"error":{"message":"Incorrect API key provided: sk-op***key.","type":"invalid_request_error"}})",
            "application/json", "", "Incorrect API key provided: [redacted]."},
        Reply{"error_with_status_200", "anthropic", 200,
              R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
              "application/json", "", "Overloaded"},
        Reply{"error_without_string_message_is_ignored", "openai", 200,
              R"({"error":{"message":7},"choices":[{"message":{"content":"fine"}}]})", "application/json",
              "fine", ""},
        Reply{"success_with_error_status", "openai", 500, R"({"choices":[{"message":{"content":"fine"}}]})",
              "application/json", "fine", ""},
        Reply{"proxy_html_502", "openai", 502, "<html><body>Bad gateway</body></html>", "text/html", "",
              "Failed to parse response (HTTP 502 Bad Gateway): …"},
        Reply{"not_json", "anthropic", 200, "hello", "text/plain", "",
              "Failed to parse response (HTTP 200 OK): …"},
        Reply{"empty_body", "openai", 200, "", "application/json", "",
              "Failed to parse response (HTTP 200 OK): …"},
        Reply{"invalid_utf8", "openai", 200, "{\"choices\":[{\"message\":{\"content\":\"a\xff\xfe\"}}]}",
              "application/json", "", "Failed to parse response (HTTP 200 OK): …"},
        Reply{"choices_empty", "openai", 200, R"({"choices":[]})", "application/json", "", kEmptyAnswer},
        Reply{"content_not_a_string", "openai", 200, R"({"choices":[{"message":{"content":null}}]})",
              "application/json", "", kEmptyAnswer},
        Reply{"body_is_an_array", "openai", 200, "[1,2]", "application/json", "", kEmptyAnswer},
        Reply{"only_white_space", "openai", 200, openai_answer(" \n\t\u00a0\u3000\u2028 ").dump(),
              "application/json", "", kEmptyAnswer},
        Reply{"anthropic_block_without_text", "anthropic", 200, R"({"content":[{"type":"tool_use"}]})",
              "application/json", "", kEmptyAnswer},
        Reply{"anthropic_content_empty", "anthropic", 200, R"({"content":[]})", "application/json", "",
              kEmptyAnswer},
        Reply{"only_the_first_choice", "openai", 200,
              R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})",
              "application/json", "one", ""},
        Reply{"unicode_spaces_trimmed", "anthropic", 200, anthropic_answer("\u3000 Done \u00a0\n").dump(),
              "application/json", "Done", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AiEngine, KeyEchoedByTheServerNeverReachesTheUser) {
  for (const char* key : {"sk-secret-0123456789", "sk-test", "abc"}) {
    SCOPED_TRACE(key);
    store->set("openaiKey", key);
    server.answer_post(
        "/v1/chat/completions", 401,
        json{{"error", {{"message", std::string("Incorrect API key provided: ") + key}}}}.dump());
    AiResponse response = run("P", "T", "openai");
    ASSERT_TRUE(response.error);
    EXPECT_EQ(*response.error, "Incorrect API key provided: [redacted]");
  }
}

// The configured key whatever its length, and tokens shaped like keys that the provider quotes.
TEST(KeyRedaction, KeysAndKeyShapedTokens) {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  for (const Case& c : {
           Case{"Incorrect API key provided: sk-test", "sk-test", "Incorrect API key provided: [redacted]"},
           Case{"key xy7 refused", "xy7", "key [redacted] refused"},
           Case{"Incorrect API key provided: sk-proj-****abcd.", "other",
                "Incorrect API key provided: [redacted]."},
           Case{"invalid x-api-key sk-ant-api03-Zz_9", "", "invalid x-api-key [redacted]"},
           Case{"a task-sk-like word and risk-free text", "", "a task-sk-like word and risk-free text"},
           Case{"model gpt-4o not found", "", "model gpt-4o not found"},
       }) {
    EXPECT_EQ(without_key(c.text, c.key), c.expected) << c.text;
  }
}

TEST_F(AiEngine, TransportFailuresAreRequestFailed) {
  store->set("openaiKey", "sk-line\nbreak-key");
  AiResponse bad_key = run("P", "T", "openai");
  ASSERT_TRUE(bad_key.error);
  EXPECT_TRUE(bad_key.error->starts_with("Request failed: ")) << *bad_key.error;
  EXPECT_EQ(bad_key.error->find("break-key"), std::string::npos) << "the key leaked: " << *bad_key.error;
  EXPECT_TRUE(server.requests().empty());

  store->set("openaiKey", "sk-fine");
  options.services.openai_base_url = testing::closed_port_url() + "/v1";
  AiResponse refused = run("P", "T", "openai");
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(refused.error->starts_with("Request failed: ")) << *refused.error;
  EXPECT_EQ(refused.result, "");
}

TEST_F(AiEngine, ServerThatNeverAnswersHitsTheLimit) {
  testing::SilentServer silent;
  store->set("anthropicKey", "sk-ant");
  options.services.anthropic_base_url = silent.base_url();
  options.timeout = 1s;
  AiResponse response = run("P", "T", "anthropic");
  ASSERT_TRUE(response.error);
  EXPECT_TRUE(response.error->starts_with("Request failed: ")) << *response.error;
  EXPECT_NE(response.error->find("timed out"), std::string::npos) << *response.error;
}

// An answer in one piece is a few kilobytes; beyond its limits it is refused before it is parsed,
// which would cost a hundred times its size.
TEST_F(AiEngine, AnswerBeyondItsLimitsGetsAClearError) {
  store->set("openaiKey", "sk-openai");
  struct Case {
    std::string body;
    const char* error;
  };
  for (const Case& c : {
           Case{std::string(5 * 1024 * 1024, ' '),
                "error reading response body: the response body is larger than 4 MB"},
           Case{std::string(1'000'000, '[') + std::string(1'000'000, ']'),
                "the response body nests values more than 64 levels deep"},
           Case{"[" +
                    [] {
                      std::string many;
                      for (int i = 0; i < 200'000; ++i) many += "[],";
                      return many;
                    }() +
                    "[]]",
                "the response body holds more than 100000 values"},
       }) {
    FakeServer fresh;
    options.services.openai_base_url = fresh.base_url() + "/v1";
    fresh.answer_post("/v1/chat/completions", 200, c.body);
    AiResponse response = run("P", "T", "openai");
    ASSERT_TRUE(response.error);
    EXPECT_EQ(*response.error, std::string("Failed to parse response (HTTP 200 OK): ") + c.error);
  }
}

TEST_F(AiEngine, TenMegabyteTextIsSentWhole) {
  store->set("openaiKey", "sk-openai");
  server.on_post("/v1/chat/completions", [](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body);
    const std::string& content = body["messages"][1]["content"].get_ref<const std::string&>();
    res.set_content(
        openai_answer(std::to_string(content.size()) + " " + content.substr(content.size() - 3)).dump(),
        "application/json");
  });
  std::string text(10 * 1024 * 1024, 'w');
  text.replace(text.size() - 3, 3, "end");
  AiResponse response = run("Summarise:", text, "openai");
  EXPECT_EQ(response.result, std::to_string(std::string("Summarise:\n\n").size() + text.size()) + " end");
}

// Streamed answers: the server writes `pieces` one after another, `gap` apart, and then ends the
// body, or closes the connection without ending it (`cut`). It notes when the client has gone.
struct StreamScript {
  std::vector<std::string> pieces;
  std::chrono::milliseconds gap{0};
  bool cut = false;
  std::chrono::milliseconds wait_before{0};
};

class StreamingServer {
 public:
  StreamingServer(FakeServer& server, const std::string& path, StreamScript script, int status = 200) {
    server.on_post(path, [script, status, seen = seen_](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_chunked_content_provider(
          "text/event-stream",
          [script, seen](std::size_t, httplib::DataSink& sink) { return write_script(script, *seen, sink); });
    });
  }
  // Whether a write found the client gone (waiting a little for the server to notice).
  bool client_gone() const {
    for (int i = 0; i < 200 && !seen_->client_gone; ++i) std::this_thread::sleep_for(10ms);
    return seen_->client_gone;
  }
  // How many of the script's pieces went out.
  int sent() const { return seen_->sent; }

 private:
  struct Seen {
    std::atomic<bool> client_gone{false};
    std::atomic<int> sent{0};
  };

  static bool write_script(const StreamScript& script, Seen& seen, httplib::DataSink& sink) {
    const auto write = [&](std::string_view bytes) {
      if (sink.write(bytes.data(), bytes.size())) return true;
      seen.client_gone = true;
      return false;
    };
    std::this_thread::sleep_for(script.wait_before);
    for (const std::string& piece : script.pieces) {
      if (!write(piece)) return false;
      ++seen.sent;
      std::this_thread::sleep_for(script.gap);
    }
    if (!script.cut) {
      sink.done();
      return true;
    }
    // Keeps writing nothing but comments for a while, to see whether a stopped client went away.
    for (int i = 0; i < 50; ++i) {
      if (!write(": still here\n")) return false;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

std::string openai_chunk(const std::string& text) {
  return "data: " + json({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}).dump() + "\n\n";
}
std::string anthropic_delta(const std::string& text) {
  return "event: content_block_delta\ndata: " +
         json({{"type", "content_block_delta"},
               {"index", 0},
               {"delta", {{"type", "text_delta"}, {"text", text}}}})
             .dump() +
         "\n\n";
}
const std::string kOpenAiDone = "data: [DONE]\n\n";
const std::string kAnthropicStop = "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";

// Whether the client hands over a piece while the server still holds back the rest. Wine's
// WinHTTP keeps a chunked body's pieces until its buffer fills or the body ends; the cases that
// depend on pieces arriving one by one are skipped there.
bool pieces_seen_as_they_come() {
  static const bool seen = [] {
    FakeServer server;
    auto handed = std::make_shared<std::atomic<bool>>(false);
    auto in_time = std::make_shared<std::atomic<bool>>(false);
    server.on_post("/probe", [handed, in_time](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [handed, in_time](std::size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        for (int i = 0; i < 100 && !*handed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *in_time = handed->load();
        sink.done();
        return true;
      });
    });
    HttpRequest request;
    request.method = "POST";
    request.url = server.base_url() + "/probe";
    request.on_body = [handed](std::string_view) { *handed = true; };
    make_http_client()->send(request);
    return in_time->load();
  }();
  return seen;
}

class AiStreaming : public AiEngine {
 protected:
  std::string handed;
  std::atomic<bool> stop{false};
  std::function<void(const std::string&)> after_piece;  // called with the text so far
  AiStream stream{[this](std::string_view piece) {
                    handed.append(piece);
                    if (after_piece) after_piece(handed);
                  },
                  [this] { return stop.load(); }};

  void SetUp() override {
    AiEngine::SetUp();
    store->set("openaiKey", "sk-openai");
    store->set("anthropicKey", "sk-ant");
  }
  AiResponse run_streamed(std::string_view provider) {
    return run_ai_request({"P", "T", provider, std::nullopt}, *store, keys, *client, options, &stream);
  }
};

TEST_F(AiStreaming, AsksForAStreamAndHandsOverEachPiece) {
  struct Case {
    const char* provider;
    const char* path;
    std::vector<std::string> pieces;
  };
  for (const Case& c : {
           Case{"openai",
                "/v1/chat/completions",
                {": hello\n\n", openai_chunk("\n Hello"), openai_chunk(", wor"), "da",
                 "ta: " + openai_chunk("ld! ").substr(6), kOpenAiDone}},
           Case{"anthropic",
                "/v1/messages",
                {"event: message_start\ndata: {\"type\":\"message_start\"}\n\n", "event: ping\ndata: {}\n\n",
                 anthropic_delta("\n Hello"), anthropic_delta(", world! "), kAnthropicStop}},
       }) {
    FakeServer fresh;
    options.services.openai_base_url = fresh.base_url() + "/v1";
    options.services.anthropic_base_url = fresh.base_url();
    StreamingServer streaming(fresh, c.path, {c.pieces, 5ms});
    handed.clear();
    AiResponse response = run_streamed(c.provider);
    EXPECT_EQ(response.to_json(), json({{"result", "Hello, world!"}, {"error", nullptr}})) << c.provider;
    EXPECT_EQ(handed, "\n Hello, world! ") << c.provider;
    ASSERT_EQ(fresh.requests().size(), 1u);
    EXPECT_EQ(json::parse(fresh.requests()[0].body).value("stream", false), true) << c.provider;
  }
}

TEST_F(AiStreaming, FaultsOfTheStream) {
  struct Case {
    const char* name;
    StreamScript script;
    int status;
    json expected;
  };
  for (
      const Case& c : {
          Case{"one document instead of a stream",
               {{openai_answer(" whole answer ").dump()}},
               200,
               {{"result", "whole answer"}, {"error", nullptr}}},
          Case{
              "an error answered before streaming",
              {{R"({"error":{"message":"Incorrect API key provided: sk-openai","type":"invalid_request_error"}})"}},
              401,
              {{"result", ""},
               {"error", "Incorrect API key provided: [redacted]"},
               {"errorKind", "key"},
               {"errorHint", "refused the API key (HTTP 401). Check the key in Settings → Providers."}}},
          Case{"an error event mid-stream",
               {{openai_chunk("Half "), R"(data: {"error":{"message":"The server had an error"}})"
                                        "\n\n"}},
               200,
               {{"result", "Half"}, {"error", "The server had an error"}}},
          Case{"the connection closed mid-stream",
               {{openai_chunk("Half "), openai_chunk("way")}, 0ms, true},
               200,
               {{"result", "Half way"},
                {"error",
                 "The answer was cut off: error reading response body: transfer closed with outstanding "
                 "read data remaining"},
                {"errorKind", "connection"}}},
          Case{"a stream without its end",
               {{openai_chunk("Half ")}},
               200,
               {{"result", "Half"},
                {"error", "The answer was cut off: the connection closed before the answer's end"},
                {"errorKind", "connection"}}},
          Case{
              "neither a stream nor a document",
              {{"Internal trouble"}},
              500,
              {{"result", ""},
               {"error",
                "Failed to parse response (HTTP 500 Internal Server Error): parse error at line 1, column 1: "
                "syntax error while parsing value - invalid literal; last read: 'I'"},
               {"errorKind", "server"},
               {"errorHint", "had an internal error (HTTP 500). Try again; if it keeps failing, the provider may be down."}}},
      }) {
    FakeServer fresh;
    options.services.openai_base_url = fresh.base_url() + "/v1";
    StreamingServer streaming(fresh, "/v1/chat/completions", c.script, c.status);
    AiResponse response = run_streamed("openai");
    json got = response.to_json();
    if (std::string(c.name) == "the connection closed mid-stream" && got["error"].is_string()) {
      // Each system's client words a broken transfer its own way (or sees only the early end).
      const std::string error = got["error"];
      EXPECT_TRUE(error.starts_with("The answer was cut off: ")) << error;
      got["error"] = c.expected["error"];
    }
    if (got.contains("errorHint")) {
      // The hint names the endpoint, whose port changes from run to run.
      const std::string hint = got["errorHint"];
      const std::string endpoint = "The endpoint at " + options.services.openai_base_url;
      got["errorHint"] = hint.starts_with(endpoint) ? hint.substr(endpoint.size() + 1) : hint;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(AiStreaming, StalledStreamHitsTheLimitBetweenPieces) {
  if (!pieces_seen_as_they_come()) GTEST_SKIP() << "this system's client holds pieces back";
  options.timeout = 300ms;
  // Pieces 100 ms apart for longer than the limit: a long answer is not cut off...
  StreamingServer slow(server, "/v1/chat/completions",
                       {{openai_chunk("a"), openai_chunk("b"), openai_chunk("c"), openai_chunk("d"),
                         openai_chunk("e"), kOpenAiDone},
                        100ms});
  EXPECT_EQ(run_streamed("openai").to_json(), json({{"result", "abcde"}, {"error", nullptr}}));

  // ...but a pause longer than the limit is.
  FakeServer stalling;
  options.services.anthropic_base_url = stalling.base_url();
  StreamingServer stalled(stalling, "/v1/messages", {{anthropic_delta("Part"), anthropic_delta("")}, 1500ms});
  AiResponse response = run_streamed("anthropic");
  ASSERT_TRUE(response.error);
  EXPECT_TRUE(response.error->starts_with("The answer was cut off: ")) << *response.error;
  EXPECT_NE(response.error->find("timed out"), std::string::npos) << *response.error;
  EXPECT_EQ(response.result, "Part");
}

TEST_F(AiStreaming, OversizedStreamIsBounded) {
  client = make_http_client({.max_response_bytes = 256 * 1024});
  std::vector<std::string> endless(2000, openai_chunk(std::string(200, 'x')));
  StreamingServer flood(server, "/v1/chat/completions", {endless});
  AiResponse response = run_streamed("openai");
  ASSERT_TRUE(response.error);
  EXPECT_EQ(
      *response.error,
      "The answer was cut off: error reading response body: the response body is larger than 262144 bytes");
  EXPECT_FALSE(response.result.empty());
}

TEST_F(AiStreaming, StopAtEveryStage) {
  const json stopped_empty = {{"result", ""}, {"error", "Stopped"}, {"errorKind", "stopped"}};
  {
    SCOPED_TRACE("before the first byte");
    StreamingServer late(server, "/v1/chat/completions",
                         {{openai_chunk("never"), kOpenAiDone}, 0ms, true, 1000ms});
    std::thread stopper([this] {
      std::this_thread::sleep_for(100ms);
      stop = true;
    });
    AiResponse response = run_streamed("openai");
    stopper.join();
    EXPECT_EQ(response.to_json(), stopped_empty);
    EXPECT_EQ(handed, "");
    EXPECT_TRUE(late.client_gone());
  }
  if (!pieces_seen_as_they_come()) GTEST_SKIP() << "this system's client holds pieces back";
  {
    SCOPED_TRACE("mid-stream");
    FakeServer fresh;
    options.services.anthropic_base_url = fresh.base_url();
    stop = false;
    handed.clear();
    after_piece = [this](const std::string& so_far) { stop = so_far.size() >= 6; };
    StreamingServer endless(
        fresh, "/v1/messages",
        {{anthropic_delta(" One "), anthropic_delta("two "), anthropic_delta("three")}, 20ms, true});
    AiResponse response = run_streamed("anthropic");
    EXPECT_EQ(response.to_json(),
              json({{"result", "One two"}, {"error", "Stopped"}, {"errorKind", "stopped"}}));
    EXPECT_EQ(handed, " One two ") << "nothing reaches the caller after the stop";
    EXPECT_TRUE(endless.client_gone());
  }
  {
    SCOPED_TRACE("after the end, before the connection closed");
    FakeServer fresh;
    options.services.openai_base_url = fresh.base_url() + "/v1";
    stop = false;
    after_piece = nullptr;
    StreamingServer done(fresh, "/v1/chat/completions",
                         {{openai_chunk("All there") + kOpenAiDone, ": bye\n\n"}, 300ms});
    std::thread stopper([&] {
      while (done.sent() < 1) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(100ms);
      stop = true;
    });
    AiResponse response = run_streamed("openai");
    stopper.join();
    EXPECT_EQ(response.to_json(), json({{"result", "All there"}, {"error", nullptr}}));
  }
}

// A provider on the test's clock: hands over `pieces` `gap` apart, asking should_stop every
// 100 ms meanwhile (a real client asks every few milliseconds), then the last piece again and
// again when `endless`, and ends with `error` ("": the body ended). A stop ends the exchange as it
// ends a real one.
class PacedStreamClient final : public HttpClient {
 public:
  PacedStreamClient(testing::VirtualPace& pace, std::vector<std::string> pieces,
                    std::chrono::milliseconds gap, bool endless, std::string error = "")
      : pace_(pace), pieces_(std::move(pieces)), gap_(gap), endless_(endless), error_(std::move(error)) {}

  HttpResponse send(const HttpRequest& request) override {
    HttpResponse response{200, "OK", "", ""};
    const auto start = pace_.now();
    const auto tick = std::min<std::chrono::milliseconds>(gap_, 100ms);
    for (std::size_t i = 0; i < pieces_.size() || endless_; ++i) {
      for (std::chrono::milliseconds waited{0}; waited < gap_; waited += tick) {
        pace_.sleep(tick);
        if (request.should_stop()) {
          stopped_at = pace_.now() - start;
          response.error = std::string("error reading response body: ") + kStoppedByCaller;
          return response;
        }
      }
      if (pace_.now() - start > 1h) {
        response.error = "the stream went on for an hour";
        return response;
      }
      request.on_body(pieces_[std::min(i, pieces_.size() - 1)]);
    }
    response.error = error_;
    return response;
  }
  std::optional<Pace::Clock::duration> stopped_at;  // from the start of the exchange

 private:
  testing::VirtualPace& pace_;
  std::vector<std::string> pieces_;
  std::chrono::milliseconds gap_;
  bool endless_;
  std::string error_;
};

// The limits of a streamed answer count only the answer itself, on the engine's clock: bytes
// that are not the answer (comments, pings) never keep it going, nor does a trickle of text
// beyond the longest an answer may take.
TEST_F(AiStreaming, TimeLimitsCountOnlyTheAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap;
    bool endless;
    json expected;
    std::chrono::milliseconds ended_at;
  };
  const std::string comment = ": keep-alive\n\n";
  for (const Case& c : {
           Case{"a comment every 20 s, no text",
                {comment},
                20s,
                true,
                {{"result", ""},
                 {"error", "Request failed: timed out: no answer within 1 min"},
                 {"errorKind", "connection"},
                 {"errorHint", "Could not reach"}},
                60s},
           Case{"pings after some text",
                {openai_chunk("Half"), "data: {\"choices\":[]}\n\n"},
                20s,
                true,
                {{"result", "Half"},
                 {"error", "The answer was cut off: timed out: no more of the answer within 1 min"},
                 {"errorKind", "connection"}},
                80s},
           Case{"a word every 50 s, for ever",
                {openai_chunk("word ")},
                50s,
                true,
                {{"result", "word word word word word word word word word word word"},
                 {"error", "The answer was cut off: timed out: the answer took longer than 10 min"},
                 {"errorKind", "connection"}},
                600s},
           Case{"comments after the end",
                {openai_chunk("Done."), kOpenAiDone, comment},
                5s,
                true,
                {{"result", "Done."}, {"error", nullptr}},
                12s},
           Case{"text slower than the idle limit allows, but within it",
                {openai_chunk("a"), openai_chunk("b"), kOpenAiDone},
                55s,
                false,
                {{"result", "ab"}, {"error", nullptr}},
                0s},
       }) {
    SCOPED_TRACE(c.name);
    testing::VirtualPace pace;
    PacedStreamClient paced(pace, c.pieces, c.gap, c.endless);
    options.timeout = 60s;
    AiStream on_clock{stream.on_text, stream.stopped, kMaxAnswerDuration, &pace};
    AiResponse response =
        run_ai_request({"P", "T", "openai", std::nullopt}, *store, keys, paced, options, &on_clock);
    json got = response.to_json();
    if (got.contains("errorHint")) got["errorHint"] = got["errorHint"].get<std::string>().substr(0, 15);
    EXPECT_EQ(got, c.expected);
    if (c.ended_at > 0s) {
      ASSERT_TRUE(paced.stopped_at);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*paced.stopped_at), c.ended_at);
    } else {
      EXPECT_FALSE(paced.stopped_at);
    }
  }
}

// A stream cut off by a size limit says which: the client's limit on the stream (the last line
// it held, cut short, is not read), or the limit on the answer's text.
TEST_F(AiStreaming, StreamsCutByASizeLimitSaySo) {
  const std::string event = openai_chunk("Some text");
  const std::string long_event = openai_chunk(std::string(900 * 1024, 'x'));
  struct Case {
    std::vector<std::string> pieces;
    std::string client_error;
    std::size_t result_size;
    const char* error;
  };
  for (const Case& c : {
           Case{
               {event, event.substr(0, event.size() / 2)},
               "error reading response body: the response body is larger than 50 MB",
               9,
               "The answer was cut off: error reading response body: the response body is larger than 50 MB"},
           Case{std::vector<std::string>(6, long_event), "", 4 * 1024 * 1024,
                "The answer was cut off: the answer is longer than 4 MB"},
       }) {
    SCOPED_TRACE(c.error);
    testing::VirtualPace pace;
    PacedStreamClient cut(pace, c.pieces, 10ms, false, c.client_error);
    AiStream on_clock{stream.on_text, stream.stopped, kMaxAnswerDuration, &pace};
    AiResponse response =
        run_ai_request({"P", "T", "openai", std::nullopt}, *store, keys, cut, options, &on_clock);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(*response.error, c.error);
    EXPECT_EQ(response.result.size(), c.result_size);
  }
}

// The same limits against a real connection: a head that never ends, or an answer that sends
// nothing but comments, ends at the idle limit.
TEST_F(AiStreaming, TricklingServerEndsAtTheIdleLimit) {
  // A client that holds pieces back never shows the watch a byte to judge by.
  if (!pieces_seen_as_they_come()) GTEST_SKIP() << "this system's client holds pieces back";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;
    std::string drip;
    json expected;
  };
  for (const Case& c : {
           Case{"a header line now and then",
                "HTTP/1.1 200 OK\r\n",
                "X-Wait: 1\r\n",
                {{"result", ""},
                 {"error", "Request failed: timed out: no answer within 300 ms"},
                 {"errorKind", "connection"},
                 {"errorHint", "Could not reach"}}},
           Case{"a comment now and then",
                head,
                ": ping\n\n",
                {{"result", ""},
                 {"error", "Request failed: timed out: no answer within 300 ms"},
                 {"errorKind", "connection"},
                 {"errorHint", "Could not reach"}}},
           Case{"comments after some text",
                head + openai_chunk("Part"),
                ": ping\n\n",
                {{"result", "Part"},
                 {"error", "The answer was cut off: timed out: no more of the answer within 300 ms"},
                 {"errorKind", "connection"}}},
       }) {
    SCOPED_TRACE(c.name);
    testing::TricklingServer trickling(c.head, c.drip, 50ms);
    options.services.openai_base_url = trickling.base_url() + "/v1";
    options.timeout = 300ms;
    json got = run_streamed("openai").to_json();
    if (got.contains("errorHint")) got["errorHint"] = got["errorHint"].get<std::string>().substr(0, 15);
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(trickling.client_gone());
  }
}

TEST(RunAiActionCommand, PiecesReachTheCallerBeforeTheAnswer) {
  FakeServer server;
  StreamingServer streaming(server, "/v1/chat/completions",
                            {{openai_chunk("Str"), openai_chunk("eamed"), kOpenAiDone}});
  testing::ScopedEnv openai_base("OPENAI_BASE_URL", server.base_url() + "/v1");
  testing::ServiceApp t;
  t.store()->set("openaiKey", "sk-stored");

  struct Caller final : CallControl {
    json pieces = json::array();
    void progress(const json& piece) override { pieces.push_back(piece); }
    bool cancelled() const override { return false; }
  } caller;
  CommandOutcome outcome = t.table.run(
      "run_ai_action", {{"request", {{"prompt", "p"}, {"text", "t"}, {"provider", "openai"}}}}, caller);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value, json({{"result", "Streamed"}, {"error", nullptr}}));
  EXPECT_EQ(caller.pieces, json({{{"text", "Str"}}, {{"text", "eamed"}}}));
}

// The command layer: argument checks, the store, the shared client, the environment.
TEST(RunAiActionCommand, RejectsMalformedRequests) {
  testing::TestApp t;
  EXPECT_EQ(t.reject("run_ai_action", json::object()),
            "invalid args `request` for command `run_ai_action`: command run_ai_action missing required key "
            "request");
  EXPECT_EQ(t.reject("run_ai_action", {{"request", {{"prompt", "p"}, {"provider", "openai"}}}}),
            "invalid args `request` for command `run_ai_action`: missing field `text`");
  EXPECT_EQ(
      t.reject("run_ai_action", {{"request", {{"prompt", 5}, {"text", "t"}, {"provider", "openai"}}}}),
      "invalid args `request` for command `run_ai_action`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(
      t.reject("run_ai_action", {{"request", "text"}}),
      "invalid args `request` for command `run_ai_action`: invalid type: string \"text\", expected a map");
  EXPECT_EQ(t.reject("run_ai_action",
                     {{"request", {{"prompt", "p"}, {"text", "t"}, {"provider", "openai"}, {"model", 1}}}}),
            "invalid args `request` for command `run_ai_action`: invalid type: integer `1`, expected a "
            "string or null");
}

TEST(RunAiActionCommand, AnswersThroughTheSharedClientAndTheStore) {
  testing::ScopedEnv no_fallback("OPENAI_API_KEY", std::nullopt);
  testing::TestApp t;
  testing::ScopedEnv default_host("OPENAI_BASE_URL", std::nullopt);
  const json request = {{"prompt", "p"}, {"text", "t"}, {"provider", "openai"}, {"model", nullptr}};
  EXPECT_EQ(t.call("run_ai_action", {{"request", request}}),
            json({{"result", ""},
                  {"error", "No API key configured for openai. Please add it in Settings."},
                  {"errorKind", "no-key"},
                  {"errorHint", "Connect an AI provider in Settings → Providers."}}));

  t.store()->set("openaiKey", "sk-stored");
  EXPECT_EQ(t.call("run_ai_action", {{"request", request}}),
            json({{"result", ""},
                  {"error", "Request failed: no network in unit tests"},
                  {"errorKind", "connection"},
                  {"errorHint", "Could not reach https://api.openai.com/v1."}}));

  t.paths.unresolvable = true;
  json unresolvable = t.call("run_ai_action", {{"request", request}});
  EXPECT_EQ(unresolvable["result"], "");
  EXPECT_FALSE(unresolvable["error"].get<std::string>().empty());
}

TEST(RunAiActionCommand, ProviderHostsAndFallbackKeyComeFromTheEnvironment) {
  FakeServer server;
  server.answer_post("/compat/v1/chat/completions", 200, openai_answer("local model").dump());
  server.answer_post("/v1/messages", 200, anthropic_answer("local claude").dump());
  testing::ScopedEnv openai_base("OPENAI_BASE_URL", server.base_url() + "/compat/v1/");
  testing::ScopedEnv anthropic_base("ANTHROPIC_BASE_URL", server.base_url());
  testing::ScopedEnv fallback("OPENAI_API_KEY", "sk-installation");
  testing::ServiceApp t;
  t.store()->set("anthropicKey", "sk-ant");

  EXPECT_EQ(t.call("run_ai_action", {{"request", {{"prompt", "p"}, {"text", "t"}, {"provider", "openai"}}}}),
            json({{"result", "local model"}, {"error", nullptr}}));
  EXPECT_EQ(
      t.call("run_ai_action", {{"request", {{"prompt", "p"}, {"text", "t"}, {"provider", "anthropic"}}}}),
      json({{"result", "local claude"}, {"error", nullptr}}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-installation");
  EXPECT_EQ(seen[1].header("x-api-key"), "sk-ant");
}

TEST(ServiceConfig, DefaultsAndOverrides) {
  {
    testing::ScopedEnv a("OPENAI_BASE_URL", std::nullopt), b("ANTHROPIC_BASE_URL", std::nullopt),
        c("WORDLOOM_UPDATE_URL", std::nullopt);
    ServiceConfig config = ServiceConfig::from_environment();
    EXPECT_EQ(config.openai_chat_url(), "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(config.anthropic_messages_url(), "https://api.anthropic.com/v1/messages");
    EXPECT_TRUE(config.update_url.ends_with("/wp-json/wordloom/v1/app-info")) << config.update_url;
  }
  {
    testing::ScopedEnv a("OPENAI_BASE_URL", "http://127.0.0.1:11434/v1"),
        b("ANTHROPIC_BASE_URL", "file:///tmp/x"), c("WORDLOOM_UPDATE_URL", "http://127.0.0.1:9/info");
    ServiceConfig config = ServiceConfig::from_environment();
    EXPECT_EQ(config.openai_chat_url(), "http://127.0.0.1:11434/v1/chat/completions");
    EXPECT_EQ(config.anthropic_messages_url(), "https://api.anthropic.com/v1/messages")
        << "only http(s) bases count";
    EXPECT_EQ(config.update_url, "http://127.0.0.1:9/info");
  }
}

}  // namespace
}  // namespace wordloom
