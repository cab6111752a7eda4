// The providers as the settings window configures them: which addresses and keys are accepted,
// where keys are kept, what a custom endpoint changes, the failures a user can act on, and the
// Providers tab's commands against a fake provider on 127.0.0.1.

#include <gtest/gtest.h>

#include "ai_request.h"
#include "local_servers.h"
#include "provider_models.h"
#include "providers.h"
#include "service_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::FakeServer;
using testing::ScopedEnv;
using testing::ServiceApp;
using namespace std::chrono_literals;

json openai_answer(const std::string& content) {
  return {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
}

// ---- what the fields accept ----

struct AddressCase {
  const char* address;
  const char* problem;  // "" = accepted
};

class EndpointAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(EndpointAddresses, AcceptedOrExplained) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(endpoint_problem(c.address).value_or(""), c.problem) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EndpointAddresses,
    ::testing::Values(AddressCase{"", ""}, AddressCase{"http://127.0.0.1:11434/v1", ""},
                      AddressCase{"HTTPS://Example.com", ""}, AddressCase{"http://[::1]:8080/v1", ""},
                      AddressCase{"http://user@host:65535", ""},
                      AddressCase{"file:///etc/passwd", "Use an http:// or https:// address."},
                      AddressCase{"ftp://host", "Use an http:// or https:// address."},
                      AddressCase{"127.0.0.1:8080", "Use an http:// or https:// address."},
                      AddressCase{"http://host/v1\n", "The address must not contain spaces or line breaks."},
                      AddressCase{"http://my host", "The address must not contain spaces or line breaks."},
                      AddressCase{"http://", "The address has no host name."},
                      AddressCase{"http:///v1", "The address has no host name."},
                      AddressCase{"http://:80", "The address has no host name."},
                      AddressCase{"http://h:0", "The port must be between 1 and 65535."},
                      AddressCase{"http://h:70000", "The port must be between 1 and 65535."},
                      AddressCase{"http://h:", "The port must be between 1 and 65535."},
                      AddressCase{"http://h:8o", "The port must be between 1 and 65535."}));

TEST(EndpointAddresses, LongestAcceptedAddress) {
  const std::string base = "http://h/";
  EXPECT_FALSE(endpoint_problem(base + std::string(kMaxEndpointLength - base.size(), 'a')));
  EXPECT_EQ(endpoint_problem(base + std::string(kMaxEndpointLength, 'a')),
            "The address is too long (at most 2048 characters).");
}

TEST(ApiKeys, OneLineOfSaneLength) {
  EXPECT_FALSE(key_problem("sk-proj-abc_DEF-123"));
  EXPECT_FALSE(key_problem(std::string(kMaxKeyLength, 'k')));
  EXPECT_EQ(key_problem("sk-line\nbreak"), "The API key must be one line without control characters.");
  EXPECT_EQ(key_problem("sk-tab\tkey"), "The API key must be one line without control characters.");
  EXPECT_EQ(key_problem(std::string(10 * 1024, 'k')), "The API key is too long (at most 4096 characters).");
}

// ---- where keys are kept ----

class KeyKeeping : public ::testing::Test {
 protected:
  testing::FakeServices services;
  StoreRegistry stores{services.paths, services.files};
  std::shared_ptr<JsonStore> store = std::get<std::shared_ptr<JsonStore>>(stores.open(kSettingsFile));
  fake::SecretStore& secrets = services.secrets;
  ProviderKeys keys{*store, secrets};

  bool file_has(const char* member) { return store->get(member).has_value(); }
};

TEST_F(KeyKeeping, WithoutASecretStoreKeysStayInTheFile) {
  keys.save(ProviderKind::OpenAi, "sk-file");
  EXPECT_EQ(store->get("openaiKey"), json("sk-file"));
  StoredKey kept = keys.stored(ProviderKind::OpenAi);
  EXPECT_EQ(kept.value, "sk-file");
  EXPECT_EQ(kept.location, KeyLocation::File);
  EXPECT_EQ(keys.save_location(), KeyLocation::File);
}

TEST_F(KeyKeeping, ARunningStoreKeepsSavedKeysOutOfTheFile) {
  secrets.running = true;
  keys.save(ProviderKind::Anthropic, "sk-ant-kept");
  EXPECT_FALSE(file_has("anthropicKey"));
  EXPECT_EQ(secrets.secrets["anthropic"], "sk-ant-kept");
  EXPECT_EQ(keys.stored(ProviderKind::Anthropic).location, KeyLocation::Keyring);
  EXPECT_EQ(keys.stored(ProviderKind::OpenAi).location, KeyLocation::Absent) << "keys are per provider";

  keys.save(ProviderKind::Anthropic, "");
  EXPECT_FALSE(secrets.secrets.contains("anthropic")) << "an empty field removes the key";
  EXPECT_FALSE(file_has("anthropicKey"));
  EXPECT_EQ(keys.stored(ProviderKind::Anthropic).value, "");
}

TEST_F(KeyKeeping, AFileKeyMovesOnlyAfterTheStoreConfirmedIt) {
  store->set("openaiKey", "sk-from-file");
  secrets.running = true;
  secrets.refuse_writes = true;
  EXPECT_EQ(keys.stored(ProviderKind::OpenAi).location, KeyLocation::File);
  EXPECT_EQ(store->get("openaiKey"), json("sk-from-file")) << "a refused write must not lose the key";

  secrets.refuse_writes = false;
  StoredKey moved = keys.stored(ProviderKind::OpenAi);
  EXPECT_EQ(moved.value, "sk-from-file");
  EXPECT_EQ(moved.location, KeyLocation::Keyring);
  EXPECT_FALSE(file_has("openaiKey"));
  EXPECT_EQ(secrets.secrets["openai"], "sk-from-file");
  EXPECT_FALSE(json::parse(testing::read_file(services.settings_file())).contains("openaiKey"))
      << "the move is written at once";
}

TEST_F(KeyKeeping, ARefusedSaveKeepsTheKeyInTheFile) {
  secrets.running = true;
  secrets.refuse_writes = true;
  keys.save(ProviderKind::OpenAi, "sk-kept-anyway");
  EXPECT_EQ(store->get("openaiKey"), json("sk-kept-anyway"));
}

TEST_F(KeyKeeping, ANonTextValueGoesToTheFileAndOutranksTheStore) {
  secrets.running = true;
  keys.save(ProviderKind::OpenAi, "sk-old");
  keys.save(ProviderKind::OpenAi, nullptr);
  EXPECT_EQ(store->get("openaiKey"), json(nullptr));
  EXPECT_EQ(keys.stored(ProviderKind::OpenAi).value, "");
}

// ---- the engine with custom endpoints and its failures ----

class ProviderEngine : public ::testing::Test {
 protected:
  testing::FakeServices services;
  StoreRegistry stores{services.paths, services.files};
  std::shared_ptr<JsonStore> store = std::get<std::shared_ptr<JsonStore>>(stores.open(kSettingsFile));
  ProviderKeys keys{*store, services.secrets};
  FakeServer server;
  std::shared_ptr<HttpClient> client = make_http_client();
  AiEngineOptions options;

  // The fake server plays the providers' own hosts unless a test points the settings elsewhere.
  void SetUp() override {
    options.services.openai_base_url = options.services.openai_home_url = server.base_url() + "/v1";
    options.services.anthropic_base_url = options.services.anthropic_home_url = server.base_url();
    options.timeout = 5s;
  }
  AiResponse run(std::string_view provider) {
    return run_ai_request({"P", "T", provider, std::nullopt}, *store, keys, *client, options);
  }
};

TEST_F(ProviderEngine, ALocalEndpointNeedsNoKey) {
  FakeServer local;
  local.answer_post("/v1/chat/completions", 200, openai_answer("from the local model").dump());
  store->set("openaiBaseUrl", local.base_url() + "/v1/");
  store->set("openaiModel", "llama3");

  AiResponse response = run("openai");
  EXPECT_EQ(response.result, "from the local model");
  auto seen = local.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].has_header("Authorization")) << "no key, no header";
  EXPECT_EQ(json::parse(seen[0].body)["model"], "llama3");
  EXPECT_TRUE(server.requests().empty()) << "the settings' address wins over the default";
}

TEST_F(ProviderEngine, AnUnusableStoredAddressIsExplained) {
  store->set("openaiKey", "sk-k");
  store->set("openaiBaseUrl", "file:///etc/passwd");
  AiResponse response = run("openai");
  EXPECT_EQ(response.error,
            "The OpenAI-compatible endpoint address is not usable: Use an http:// or https:// address.");
  EXPECT_TRUE(server.requests().empty());
}

struct FailureCase {
  const char* name;
  std::string provider;
  int status;
  std::string body;
  std::string kind;
  std::string hint;
};

class ActionableFailures : public ProviderEngine, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActionableFailures, KindAndHintBesideTheProvidersText) {
  const FailureCase& c = GetParam();
  store->set("openaiKey", "sk-openai-key");
  store->set("anthropicKey", "sk-ant-key");
  store->set("openaiModel", "gpt-gone");
  server.answer_post(c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions", c.status, c.body);

  AiResponse response = run(c.provider);
  ASSERT_TRUE(response.error);
  if (json body = json::parse(c.body, nullptr, false); body.is_object() && body.contains("error")) {
    EXPECT_EQ(response.error, body["error"]["message"].get<std::string>()) << "the provider's own text stays";
  }
  EXPECT_EQ(response.error_kind.value_or(""), c.kind);
  if (!c.hint.empty()) {
    EXPECT_EQ(response.error_hint.value_or(""), c.hint);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ActionableFailures,
    ::testing::Values(
        FailureCase{"refused_key", "openai", 401, R"({"error":{"message":"Incorrect API key provided"}})",
                    "key", "OpenAI refused the API key (HTTP 401). Check the key in Settings → Providers."},
        FailureCase{"forbidden", "anthropic", 403, R"({"error":{"type":"permission_error","message":"no"}})",
                    "key",
                    "Anthropic refused the API key (HTTP 403). Check the key in Settings → Providers."},
        FailureCase{"unknown_model_404", "openai", 404, R"({"error":{"message":"The model does not exist"}})",
                    "model", ""},
        FailureCase{"model_not_found_code", "openai", 400,
                    R"({"error":{"message":"bad model","code":"model_not_found"}})", "model", ""},
        FailureCase{"rate_limited", "openai", 429, R"({"error":{"message":"Rate limit reached"}})",
                    "rate-limit", "OpenAI is limiting requests (HTTP 429). Wait a moment, then try again."},
        FailureCase{"overloaded_529", "anthropic", 529,
                    R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
                    "overloaded", "Anthropic is overloaded right now (HTTP 529). Try again in a moment."},
        FailureCase{"unavailable_html_503", "openai", 503, "<html>down</html>", "overloaded",
                    "OpenAI is overloaded right now (HTTP 503). Try again in a moment."},
        FailureCase{"internal_server_error", "openai", 500, R"({"error":{"message":"boom"}})", "server",
                    "OpenAI had an internal error (HTTP 500). Try again; if it keeps failing, the provider may be "
                    "down."},
        FailureCase{"bad_gateway", "anthropic", 502, "<html>bad gateway</html>", "server",
                    "Anthropic could not be reached through its gateway (HTTP 502). Try again in a moment."},
        FailureCase{"gateway_timeout", "openai", 504, "", "server",
                    "OpenAI took too long to answer through its gateway (HTTP 504). Try again in a moment."},
        FailureCase{"key_refusal_naming_a_model", "openai", 401,
                    R"({"error":{"message":"no","code":"model_not_found"}})", "key",
                    "OpenAI refused the API key (HTTP 401). Check the key in Settings → Providers."},
        FailureCase{"teapot", "openai", 418, R"({"error":{"message":"short and stout"}})", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderEngine, AnUnknownModelIsNamedWithTheAddress) {
  store->set("openaiKey", "sk-k");
  store->set("openaiModel", "gpt-gone");
  server.answer_post("/v1/chat/completions", 404, R"({"error":{"message":"not found"}})");
  EXPECT_EQ(run("openai").error_hint, "The model \"gpt-gone\" is not available at " + server.base_url() +
                                          "/v1 (HTTP 404). Pick another model in Settings → Providers.");
}

TEST_F(ProviderEngine, AnUnreachableEndpointIsNamed) {
  const std::string closed = testing::closed_port_url();
  store->set("anthropicBaseUrl", closed);
  AiResponse response = run("anthropic");
  EXPECT_EQ(response.error_kind, "connection");
  EXPECT_EQ(response.error_hint, "Could not reach " + closed + ".");
  EXPECT_TRUE(response.error->starts_with("Request failed: ")) << *response.error;
}

// ---- the settings commands with keys and addresses ----

TEST(ProviderSettings, SavedKeysGoToTheKeyringAndComeBackThroughGetSettings) {
  ServiceApp t;
  t.base.secrets.running = true;
  json record = t.call("get_settings");
  record["openaiKey"] = "sk-typed-in-the-tab";
  record["openaiBaseUrl"] = "http://127.0.0.1:11434/v1";
  ASSERT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", true}}));

  const std::string file = testing::read_file(t.base.settings_file());
  EXPECT_EQ(file.find("sk-typed-in-the-tab"), std::string::npos) << file;
  EXPECT_EQ(t.base.secrets.secrets["openai"], "sk-typed-in-the-tab");
  json again = t.call("get_settings");
  EXPECT_EQ(again["openaiKey"], "sk-typed-in-the-tab");
  EXPECT_EQ(again["openaiBaseUrl"], "http://127.0.0.1:11434/v1");
}

TEST(ProviderSettings, AKeyringThatDoesNotAnswerLosesNoKey) {
  ServiceApp t;
  t.base.secrets.running = true;
  t.base.secrets.secrets["openai"] = "sk-kept-in-the-keyring";
  t.base.secrets.refuse_reads = true;
  json record = t.call("get_settings");
  EXPECT_FALSE(record.contains("openaiKey")) << "an unknown key is not reported as none";
  record["theme"] = "dark";
  ASSERT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", true}}));
  EXPECT_EQ(t.base.secrets.secrets["openai"], "sk-kept-in-the-keyring") << "a later save must not wipe it";
}

struct RefusedSave {
  const char* member;
  json value;
  const char* error;
};

class RefusedProviderSaves : public ::testing::TestWithParam<RefusedSave> {};

TEST_P(RefusedProviderSaves, ClearMessageAndNothingChanged) {
  const RefusedSave& c = GetParam();
  ServiceApp t;
  t.store()->set("openaiKey", "sk-before");
  t.store()->set("theme", "dark");
  ASSERT_TRUE(t.store()->save().ok);
  const std::string before = testing::read_file(t.base.settings_file());

  json record = t.call("get_settings");
  record["theme"] = "light";
  record[c.member] = c.value;
  EXPECT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", false}, {"error", c.error}}));
  EXPECT_EQ(testing::read_file(t.base.settings_file()), before);
  EXPECT_EQ(t.call("get_settings")["theme"], "dark");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedProviderSaves,
    ::testing::Values(
        RefusedSave{"openaiKey", "sk-line\nbreak",
                    "OpenAI-compatible API key: The API key must be one line without control characters."},
        RefusedSave{"anthropicKey", std::string(10 * 1024, 'k'),
                    "Anthropic API key: The API key is too long (at most 4096 characters)."},
        RefusedSave{"openaiBaseUrl", "file:///etc/passwd",
                    "OpenAI-compatible endpoint: Use an http:// or https:// address."},
        RefusedSave{"anthropicBaseUrl", "http://", "Anthropic endpoint: The address has no host name."},
        RefusedSave{"openaiBaseUrl", "http://127.0.0.1:70000/v1",
                    "OpenAI-compatible endpoint: The port must be between 1 and 65535."}));

TEST(ProviderSettings, KeysNeverReachTheLogOrTheExportNorDoEndpoints) {
  ServiceApp t;
  json record = t.call("get_settings");
  record["openaiKey"] = "sk-never-shown-0123456789";
  record["openaiBaseUrl"] = "http://127.0.0.1:11434/v1";
  ASSERT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", true}}));
  t.call("run_ai_action", {{"request", {{"prompt", "p"}, {"text", "t"}, {"provider", "openai"}}}});
  const auto export_path = t.base.dir.path() / "export.json";
  t.dialogs.chosen_path = export_path;
  t.call("export_settings");

  EXPECT_EQ(testing::read_file(t.base.log_file()).find("sk-never-shown"), std::string::npos);
  const std::string exported = testing::read_file(export_path);
  EXPECT_EQ(exported.find("sk-never-shown"), std::string::npos);
  EXPECT_EQ(exported.find("11434"), std::string::npos) << "endpoints are this machine's, like models";
}

// ---- the Providers tab's commands ----

class ProviderCommands : public ::testing::Test {
 protected:
  FakeServer server;
  ScopedEnv openai_base{"OPENAI_BASE_URL", std::nullopt};
  ScopedEnv anthropic_base{"ANTHROPIC_BASE_URL", std::nullopt};
  ScopedEnv fallback{"OPENAI_API_KEY", std::nullopt};
  ServiceApp t;

  json request(const std::string& provider, const json& fields = json::object()) {
    json r = fields;
    r["provider"] = provider;
    return {{"request", r}};
  }
};

TEST_F(ProviderCommands, WhereEachProviderStands) {
  ScopedEnv local("OPENAI_BASE_URL", "http://127.0.0.1:11434/v1");
  t.base.secrets.running = true;
  t.store()->set("anthropicKey", "sk-ant-in-file");
  json info = t.call("get_providers");
  EXPECT_EQ(info["keyStore"], "keyring");
  EXPECT_EQ(info["openai"],
            json({{"defaultBaseUrl", "http://127.0.0.1:11434/v1"}, {"keyLocation", "none"}, {"ready", true}}))
      << "a local server needs no key";
  EXPECT_EQ(
      info["anthropic"],
      json({{"defaultBaseUrl", "https://api.anthropic.com"}, {"keyLocation", "keyring"}, {"ready", true}}))
      << "the file's key moved into the keyring";

  t.base.secrets.running = false;
  ScopedEnv env_key("OPENAI_API_KEY", "sk-installation");
  ScopedEnv own_host("OPENAI_BASE_URL", std::nullopt);
  json bare = t.call("get_providers");
  EXPECT_EQ(bare["keyStore"], "file");
  EXPECT_EQ(bare["openai"]["keyLocation"], "environment");
  EXPECT_EQ(
      bare["anthropic"],
      json({{"defaultBaseUrl", "https://api.anthropic.com"}, {"keyLocation", "none"}, {"ready", false}}));
}

// The floating window asks this before it offers actions: only the default provider answers them.
TEST_F(ProviderCommands, UsableOnlyWhenTheDefaultProviderCanBeSentARequest) {
  struct Case {
    const char* name;
    json settings;
    bool usable;
  };
  for (const Case& c : {
           Case{"a fresh profile", json::object(), false},
           Case{"a key for the default", {{"openaiKey", "sk-file"}}, true},
           Case{"a local endpoint without a key", {{"openaiBaseUrl", "http://127.0.0.1:11434/v1"}}, true},
           Case{"a key only for the other provider",
                {{"defaultProvider", "anthropic"}, {"openaiKey", "sk-file"}},
                false},
           Case{"the other provider as default, with its key",
                {{"defaultProvider", "anthropic"}, {"anthropicKey", "sk-ant-file"}},
                true},
           Case{"an endpoint that cannot be used", {{"openaiBaseUrl", "ftp://x"}, {"openaiKey", "sk"}}, false},
       }) {
    SCOPED_TRACE(c.name);
    auto store = t.store();
    for (const char* member : {"defaultProvider", "openaiKey", "openaiBaseUrl", "anthropicKey"})
      store->erase(member);
    for (const auto& [member, value] : c.settings.items()) store->set(member, value);
    EXPECT_EQ(t.call("check_provider_usable"), json({{"usable", c.usable}}));
  }
}

TEST_F(ProviderCommands, ModelListsFromBothKindsOfEndpoint) {
  server.answer_get("/v1/models", 200,
                    R"({"object":"list","data":[{"id":"zeta"},{"id":"alpha"},{"id":"alpha"},{"id":7},{}]})");
  json openai = t.call("list_provider_models",
                       request("openai", {{"baseUrl", server.base_url() + "/v1"}, {"key", "sk-tab"}}));
  EXPECT_EQ(openai, json({{"models", {"alpha", "zeta"}}, {"error", nullptr}}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-tab");

  FakeServer anthropic;
  anthropic.answer_get("/v1/models", 200, R"({"data":[{"id":"claude-x","type":"model"}],"has_more":false})");
  json listed = t.call("list_provider_models",
                       request("anthropic", {{"baseUrl", anthropic.base_url()}, {"key", "sk-ant"}}));
  EXPECT_EQ(listed, json({{"models", {"claude-x"}}, {"error", nullptr}}));
  auto seen = anthropic.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant");
  EXPECT_EQ(seen[0].header("anthropic-version"), kAnthropicVersion);
}

struct ListCase {
  const char* name;
  int status;
  std::string body;
  std::string content_type;
  json expected;
};

class OddModelLists : public ProviderCommands, public ::testing::WithParamInterface<ListCase> {};

TEST_P(OddModelLists, Answer) {
  const ListCase& c = GetParam();
  server.answer_get("/v1/models", c.status, c.body, c.content_type);
  EXPECT_EQ(t.call("list_provider_models", request("openai", {{"baseUrl", server.base_url() + "/v1"}})),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OddModelLists,
    ::testing::Values(ListCase{"lists_nothing",
                               200,
                               R"({"data":[]})",
                               "application/json",
                               {{"models", json::array()}, {"error", nullptr}}},
                      ListCase{"html_page",
                               200,
                               "<html>hello</html>",
                               "text/html",
                               {{"models", json::array()},
                                {"error", "The endpoint's answer is not a model list (HTTP 200 OK)."}}},
                      ListCase{"no_list_route",
                               404,
                               "Not Found",
                               "text/plain",
                               {{"models", json::array()},
                                {"error", "The endpoint answered the model list with HTTP 404 Not Found."}}},
                      ListCase{"refused_key",
                               401,
                               R"({"error":{"message":"Invalid API key"}})",
                               "application/json",
                               {{"models", json::array()}, {"error", "Invalid API key"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Real lists are a megabyte or two; hostile ones are refused before they are parsed, which would
// cost a hundred times their size.
TEST_F(ProviderCommands, ModelListsBeyondTheirLimitsAreRefused) {
  auto empty_arrays = [](int count) {
    std::string many = R"({"data":[)";
    for (int i = 0; i < count; ++i) many += "[],";
    return many + "[]]}";
  };
  struct Case {
    std::string body;
    const char* error;
  };
  for (const Case& c : {
           Case{empty_arrays(4'000'000),
                "The model list could not be read: error reading response body: the response body is larger "
                "than 8 MB"},
           Case{empty_arrays(300'000),
                "The model list could not be read: the answer holds more than 250000 values"},
           Case{R"({"data":)" + std::string(1000, '[') + std::string(1000, ']') + "}",
                "The model list could not be read: the answer nests values more than 64 levels deep"},
       }) {
    FakeServer fresh;
    fresh.answer_get("/v1/models", 200, c.body);
    EXPECT_EQ(t.call("list_provider_models", request("openai", {{"baseUrl", fresh.base_url() + "/v1"}})),
              json({{"models", json::array()}, {"error", c.error}}));
  }
}

TEST_F(ProviderCommands, ModelListRefusesUnusableFields) {
  EXPECT_EQ(t.call("list_provider_models", request("openai", {{"baseUrl", "file:///etc/passwd"}})),
            json({{"models", json::array()}, {"error", "Endpoint: Use an http:// or https:// address."}}));
  EXPECT_EQ(
      t.call("list_provider_models", request("anthropic")),
      json({{"models", json::array()}, {"error", "Add the API key to see the models this endpoint offers."}}))
      << "the provider's own host without a key is not asked";
  const std::string closed = testing::closed_port_url();
  json unreachable = t.call("list_provider_models", request("openai", {{"baseUrl", closed}}));
  EXPECT_TRUE(unreachable["error"].get<std::string>().starts_with("Could not reach " + closed + ": "))
      << unreachable;
}

TEST_F(ProviderCommands, TestRequestReportsTimeOrTheProvidersText) {
  server.answer_post("/v1/chat/completions", 200, openai_answer("OK").dump());
  json passed = t.call("test_provider",
                       request("openai", {{"baseUrl", server.base_url() + "/v1"}, {"model", "local-model"}}));
  EXPECT_EQ(passed["success"], true) << passed;
  EXPECT_EQ(passed["error"], nullptr);
  EXPECT_TRUE(passed["elapsedMs"].is_number_integer());
  const json sent = json::parse(server.requests().at(0).body);
  EXPECT_EQ(sent["model"], "local-model");
  EXPECT_LE(sent["max_tokens"].get<int>(), 16) << "a test costs next to nothing";

  FakeServer refusing;
  refusing.answer_post("/v1/messages", 401,
                       R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})");
  json failed =
      t.call("test_provider", request("anthropic", {{"baseUrl", refusing.base_url()}, {"key", "sk-bad"}}));
  EXPECT_EQ(failed["success"], false);
  EXPECT_EQ(failed["error"], "invalid x-api-key");
  EXPECT_EQ(failed["errorKind"], "key");

  json keyless = t.call("test_provider", request("anthropic"));
  EXPECT_EQ(keyless["success"], false);
  EXPECT_EQ(keyless["errorKind"], "no-key");
}

}  // namespace
}  // namespace wordloom
