// The AI request engine's cost per request against a local stand-in provider, next to the curl
// tool sending the same request to the same server in the same run; and the first request on a
// new client (a new connection) against the second (a reused one).
//
//   provider_overhead [requests-per-round] [rounds]
//
// Prints one line per figure. Needs the `curl` tool on PATH for the comparison.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <vector>

#include "ai_request.h"
#include "fake/fake_platform.h"
#include "host_system.h"
#include "json_store.h"
#include "local_servers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using wordloom::testing::FakeServer;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs curl with a config file of `count` identical requests; one process, connections reused.
double curl_round(const std::filesystem::path& config, int count) {
  const char* argv[] = {"curl", "--silent", "--show-error", "--config", config.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return micros(elapsed) / count;
}

}  // namespace

int main(int argc, char** argv) {
  const int per_round = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("wordloom-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);

  FakeServer server;
  const json answer = {
      {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "Fixed text."}}}}}},
      {"usage", {{"prompt_tokens", 40}, {"completion_tokens", 3}}}};
  server.answer_post("/v1/chat/completions", 200, answer.dump());

  wordloom::fake::Paths paths(dir);
  std::unique_ptr<wordloom::FileIo> system_files = wordloom::make_system_files();
  wordloom::FileIo& files = *system_files;
  wordloom::StoreRegistry stores(paths, files);
  auto store = std::get<std::shared_ptr<wordloom::JsonStore>>(stores.open(wordloom::kSettingsFile));
  store->set("openaiKey", "sk-bench");
  store->set("openaiModel", "gpt-4o");
  wordloom::NoSecretStore no_keyring;  // the key stays in the settings file, as on a bare machine
  wordloom::ProviderKeys keys(*store, no_keyring);

  wordloom::AiEngineOptions options;
  options.services.openai_base_url = server.base_url() + "/v1";
  const std::string prompt = "Fix grammar and spelling. Keep the meaning and the tone.";
  const std::string text =
      "Their going too the store tomorow, and they wants to buy some apple's for the pie.";

  // The exact body the engine sends, for curl.
  const json body = {{"model", "gpt-4o"},
                     {"messages",
                      {{{"role", "system"}, {"content", wordloom::kSystemInstruction}},
                       {{"role", "user"}, {"content", wordloom::build_user_message(prompt, text)}}}},
                     {"max_tokens", 1500},
                     {"temperature", 0.3}};
  const auto body_file = dir / "body.json";
  std::ofstream(body_file) << body.dump();
  const auto config = dir / "curl.cfg";
  {
    std::ofstream out(config);
    for (int i = 0; i < per_round; ++i) {
      out << "url = \"" << server.base_url() << "/v1/chat/completions\"\n"
          << "header = \"Authorization: Bearer sk-bench\"\n"
          << "header = \"Content-Type: application/json\"\n"
          << "data-binary = \"@" << body_file.string() << "\"\n"
          << "output = \"/dev/null\"\n";
      if (i + 1 < per_round) out << "next\n";
    }
  }

  auto client = wordloom::make_http_client();
  auto engine_round = [&] {
    const auto start = Clock::now();
    for (int i = 0; i < per_round; ++i) {
      auto response =
          wordloom::run_ai_request({prompt, text, "openai", std::nullopt}, *store, keys, *client, options);
      if (response.error) {
        std::cerr << "engine request failed: " << *response.error << "\n";
        std::exit(1);
      }
    }
    return micros(Clock::now() - start) / per_round;
  };

  engine_round();  // warm-up: connection, caches
  std::vector<double> engine, tool;
  for (int r = 0; r < rounds; ++r) {
    engine.push_back(engine_round());
    const double c = curl_round(config, per_round);
    if (c < 0) {
      std::cerr << "curl failed or is not installed\n";
      return 1;
    }
    tool.push_back(c);
  }
  const double e = median(engine), c = median(tool);
  std::printf("requests per round          %d (rounds %d, medians below)\n", per_round, rounds);
  std::printf("engine  per request         %.1f us\n", e);
  std::printf("curl    per request         %.1f us\n", c);
  std::printf("engine / curl               %.2f\n", e / c);

  // First request on a new client (connects) against the second (reuses the connection).
  std::vector<double> first, second;
  for (int i = 0; i < 200; ++i) {
    auto fresh = wordloom::make_http_client();
    auto t0 = Clock::now();
    wordloom::run_ai_request({prompt, text, "openai", std::nullopt}, *store, keys, *fresh, options);
    auto t1 = Clock::now();
    wordloom::run_ai_request({prompt, text, "openai", std::nullopt}, *store, keys, *fresh, options);
    auto t2 = Clock::now();
    first.push_back(micros(t1 - t0));
    second.push_back(micros(t2 - t1));
  }
  std::printf("first request, new client   %.1f us (median of 200)\n", median(first));
  std::printf("second request, same client %.1f us (median of 200)\n", median(second));

  store.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
