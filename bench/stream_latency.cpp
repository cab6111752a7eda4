// How fast a streamed answer reaches its reader. A local stand-in provider streams 200 pieces
// 10 ms apart; each piece names itself, and the time it left the server is noted. Measured:
//   - piece leaves the server → its text handed to the page (the run_ai_action command's progress);
//   - piece leaves the server → its text on `wordloom run`'s standard output;
//   - CPU time of `wordloom run` for the whole stream, next to `curl -N` fetching the same stream.
//
//   stream_latency WORDLOOM-BINARY [pieces] [gap-ms]
//
// Prints one line per figure. Needs the `curl` tool on PATH for the comparison.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "ai_request.h"
#include "fake/fake_platform.h"
#include "host_system.h"
#include "json_store.h"
#include "local_servers.h"
#include "provider_keys.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using wordloom::testing::FakeServer;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median = 0, p99 = 0;
};
Figures figures(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

// The stand-in provider: piece i is the word "<i>;" in an OpenAI chunk; sent_at[i] is when it left.
class StreamingProvider {
 public:
  StreamingProvider(int pieces, std::chrono::milliseconds gap) : sent_at_(pieces) {
    server_.on_post(
        "/v1/chat/completions", [this, pieces, gap](const httplib::Request&, httplib::Response& res) {
          res.set_chunked_content_provider("text/event-stream", [this, pieces, gap](std::size_t,
                                                                                    httplib::DataSink& sink) {
            for (int i = 0; i < pieces; ++i) {
              const std::string word = std::to_string(i) + ";";
              const std::string chunk =
                  "data: " + json({{"choices", {{{"index", 0}, {"delta", {{"content", word}}}}}}}).dump() +
                  "\n\n";
              {
                std::lock_guard lock(mutex_);
                sent_at_[static_cast<std::size_t>(i)] = Clock::now();
              }
              if (!sink.write(chunk.data(), chunk.size())) return false;
              std::this_thread::sleep_for(gap);
            }
            const std::string done = "data: [DONE]\n\n";
            sink.write(done.data(), done.size());
            sink.done();
            return true;
          });
        });
  }
  std::string base_url() const { return server_.base_url() + "/v1"; }

  // Latencies of the pieces named in `text` (words "<i>;") that arrived at `at`.
  void note_arrival(std::string_view text, Clock::time_point at, std::vector<double>& latencies) {
    std::lock_guard lock(mutex_);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find(';', start);
      if (end == std::string_view::npos) break;
      const int index = std::atoi(std::string(text.substr(start, end - start)).c_str());
      if (index >= 0 && static_cast<std::size_t>(index) < sent_at_.size())
        latencies.push_back(millis(at - sent_at_[static_cast<std::size_t>(index)]));
      start = end + 1;
    }
  }

 private:
  FakeServer server_;
  std::mutex mutex_;
  std::vector<Clock::time_point> sent_at_;
};

// The engine as run_ai_action drives it: the time from the server to the piece handed over as the
// progress the page receives.
std::vector<double> to_the_page(StreamingProvider& provider) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("wordloom-stream-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  wordloom::fake::Paths paths(dir);
  std::unique_ptr<wordloom::FileIo> files = wordloom::make_system_files();
  wordloom::StoreRegistry stores(paths, *files);
  auto store = std::get<std::shared_ptr<wordloom::JsonStore>>(stores.open(wordloom::kSettingsFile));
  store->set("openaiKey", "sk-bench");
  wordloom::NoSecretStore no_keyring;
  wordloom::ProviderKeys keys(*store, no_keyring);
  wordloom::AiEngineOptions options;
  options.services.openai_base_url = provider.base_url();
  auto client = wordloom::make_http_client();

  std::vector<double> latencies;
  const wordloom::AiStream stream{[&](std::string_view piece) {
                                    const json progress = {{"text", piece}};  // what the page is handed
                                    provider.note_arrival(progress["text"].get_ref<const std::string&>(),
                                                          Clock::now(), latencies);
                                  },
                                  [] { return false; }};
  wordloom::run_ai_request({"p", "t", "openai", std::nullopt}, *store, keys, *client, options, &stream);
  std::filesystem::remove_all(dir);
  return latencies;
}

struct ChildRun {
  std::vector<double> latencies;
  double cpu_ms = -1;
};

// Runs `argv` with its standard output on a pipe, noting when each piece's text arrives there.
ChildRun run_child(const std::vector<std::string>& args, StreamingProvider* provider) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ChildRun run;
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  std::string carry;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    const auto at = Clock::now();
    carry.append(buffer, static_cast<std::size_t>(n));
    const std::size_t whole = carry.rfind(';');
    if (whole == std::string::npos) continue;
    if (provider) provider->note_arrival(std::string_view(carry).substr(0, whole + 1), at, run.latencies);
    carry.erase(0, whole + 1);
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.cpu_ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
               usage.ru_stime.tv_usec / 1e3;
  return run;
}

void print(const char* what, const std::vector<double>& latencies) {
  const Figures f = figures(latencies);
  std::printf("%-48s median %6.2f ms   p99 %6.2f ms   (%zu pieces)\n", what, f.median, f.p99,
              latencies.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stream_latency WORDLOOM-BINARY [pieces] [gap-ms]\n");
    return 64;
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  const int pieces = argc > 2 ? std::atoi(argv[2]) : 200;
  const auto gap = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 10);

  {
    StreamingProvider provider(pieces, gap);
    print("server -> page (run_ai_action progress)", to_the_page(provider));
  }

  // `wordloom run` against its own private home, so the user's settings stay untouched.
  const auto home =
      std::filesystem::temp_directory_path() / ("wordloom-stream-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  setenv("OPENAI_API_KEY", "sk-bench", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  {
    StreamingProvider provider(pieces, gap);
    setenv("OPENAI_BASE_URL", provider.base_url().c_str(), 1);
    ChildRun run = run_child({binary, "run", "--prompt", "p", "t"}, &provider);
    print("server -> `wordloom run` standard output", run.latencies);
    std::printf("%-48s %8.1f ms\n", "CPU time of `wordloom run`, whole stream", run.cpu_ms);
    // What starting the program costs before any request (loading its libraries), to tell it
    // apart from what the stream itself costs.
    std::vector<double> start_up;
    for (int i = 0; i < 5; ++i) start_up.push_back(run_child({binary, "--version"}, nullptr).cpu_ms);
    const double start_up_ms = figures(start_up).median;
    std::printf("%-48s %8.1f ms\n", "CPU time of `wordloom --version` (start-up)", start_up_ms);
    std::printf("%-48s %8.1f ms\n", "CPU time of the stream alone (run - start-up)", run.cpu_ms - start_up_ms);
  }
  {
    StreamingProvider provider(pieces, gap);
    const std::string body = R"({"model":"m","stream":true,"messages":[{"role":"user","content":"p"}]})";
    ChildRun run = run_child(
        {"curl", "-N", "--silent", "-o", "/dev/null", "-H", "Content-Type: application/json", "-H",
         "Authorization: Bearer sk-bench", "--data", body, provider.base_url() + "/chat/completions"},
        nullptr);
    std::printf("%-48s %8.1f ms\n", "CPU time of `curl -N`, same stream", run.cpu_ms);
  }
  std::filesystem::remove_all(home);
  return 0;
}
