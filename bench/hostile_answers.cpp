// Peak memory of the real `wordloom` command line against hostile answers from a local stand-in
// server on 127.0.0.1: deeply nested or endlessly long stream events, nested documents in answers
// that come in one piece (the Providers tab's test, the update check), a model list of millions of
// empty arrays, and `invoke` arguments nested ten million levels deep. Each case runs in a child
// process with a private home; its peak resident memory is read with wait4 (ru_maxrss).
//
//   hostile_answers WORDLOOM-BINARY
//
// Prints one Markdown table row per case: the peak memory, the exit status and what the program
// said (shortened).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_servers.h"

extern char** environ;

namespace {

using nlohmann::json;
using wordloom::testing::FakeServer;
constexpr std::size_t kMegabyte = 1024 * 1024;

// Writes `size` bytes made of `pattern` into a chunked body, `prefix` first and `suffix` last.
void stream_body(httplib::Response& res, const char* type, std::string prefix, std::string pattern,
                 std::size_t size, std::string suffix) {
  // The provider runs after the request handler has returned, so it captures copies of the
  // strings; references would dangle.
  res.set_chunked_content_provider(type, [=](std::size_t, httplib::DataSink& sink) {
    if (!sink.write(prefix.data(), prefix.size())) return false;
    // A block holds whole patterns only, so an event is never cut in the middle. With "[" it is
    // exactly 65536 bytes; with the events of 16 KiB of text it is four events, slightly more than
    // 64 KiB.
    std::string block;
    while (block.size() < 64 * 1024) block += pattern;
    // Sends whole blocks until size is reached, so the body can run over by less than one block.
    // 16 MB of "[" is 16777216 / 65536 = 256 writes.
    for (std::size_t sent = 0; sent < size; sent += block.size())
      if (!sink.write(block.data(), block.size())) return false;
    if (!sink.write(suffix.data(), suffix.size())) return false;
    // Ends the chunked body; without it the server would call the provider again for more.
    sink.done();
    return true;
  });
}

// One stream event in the chat completions form. The doubled outer braces make choices an array
// with one object, and the blank line at the end closes the event.
std::string text_chunk(const std::string& text) {
  return "data: " + json({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}).dump() + "\n\n";
}

// The defaults are also the result for a child that could not be started: 0 MB and status -1.
struct Outcome {
  double peak_mb = 0;
  int status = -1;
  std::string said;
};

// Runs `args` with `input` on its standard input; standard output and error are collected.
Outcome run_child(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  // The child must not keep the write end of its own input, or it would never see the end of that
  // input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While the parent holds this write end open, the read loop below cannot reach the end of the
  // output, even after the child has exited.
  close(out[1]);
  Outcome outcome;
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    return outcome;
  }
  // Fed from a second thread because a pipe holds little: with 10 MB of input, writing it all
  // before reading could leave parent and child each waiting for the other to empty a pipe.
  // Closing in[1] tells the child that the input is over.
  std::thread feeder([&] {
    for (std::size_t sent = 0; sent < input.size();) {
      const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(in[1]);
  });
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    // Only the start is kept, but reading goes on, so a talkative child does not block on a full
    // pipe. The check comes before the append, so said stays below 8192 bytes.
    if (outcome.said.size() < 4096) outcome.said.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  feeder.join();
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. getrusage for children would give the largest of
  // those waited for so far, and a big case would hide the smaller ones after it.
  wait4(pid, &status, 0, &usage);
  // Linux gives ru_maxrss in KiB: 204800 becomes 200.0 MB.
  outcome.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A death by signal is shown as shells do, so SIGKILL (9) gives 137 and cannot be mixed up with
  // the default -1.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Line ends and bars would break the Markdown row, so they become spaces before the text is cut to
// 150 bytes.
std::string shortened(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '|') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.size() > 150 ? text.substr(0, 150) + "…" : text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hostile_answers WORDLOOM-BINARY\n");
    return 64;
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();
  const auto home =
      std::filesystem::temp_directory_path() / ("wordloom-hostile-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);

  // The server lives in this process, so the memory for building its answers does not count
  // towards the child's peak.
  FakeServer server;
  const std::string base = server.base_url();
  // Makes a handler for a given size. The line end comes only in the suffix, so the client gets
  // one single data line of that many megabytes.
  auto nested_stream = [](std::size_t megabytes) {
    return [megabytes](const httplib::Request&, httplib::Response& res) {
      stream_body(res, "text/event-stream", "data: ", "[", megabytes * kMegabyte, "\n\n");
    };
  };
  server.on_post("/stream16/v1/chat/completions", nested_stream(16));
  server.on_post("/stream49/v1/chat/completions", nested_stream(49));
  // About as many bytes as the 49 MB nested stream, but split into ordinary events, for
  // comparison.
  server.on_post("/text49/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    stream_body(res, "text/event-stream", "", text_chunk(std::string(16 * 1024, 'x')), 49 * kMegabyte,
                "data: [DONE]\n\n");
  });
  server.on_post("/doc8/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(8 * kMegabyte, '['), "application/json");
  });
  server.on_get("/update8", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(8 * kMegabyte, '['), "application/json");
  });
  server.on_get("/models4m/models", [](const httplib::Request&, httplib::Response& res) {
    std::string body = R"({"data":[)";
    // Four million times 3 bytes is 12 MB; the closing "[]" after the last comma keeps the
    // document valid JSON.
    for (int i = 0; i < 4'000'000; ++i) body += "[],";
    res.set_content(body + "[]]}", "application/json");
  });

  // This is the child's whole environment, not an addition to the inherited one, so the user's own
  // settings and variables do not reach the program.
  const std::vector<std::string> common = {"HOME=" + home.string(),
                                           "XDG_CONFIG_HOME=" + (home / "config").string(),
                                           "XDG_STATE_HOME=" + (home / "state").string(),
                                           "XDG_DATA_HOME=" + (home / "data").string(), "PATH=/usr/bin:/bin"};
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), common.begin(), common.end());
    return extra;
  };
  auto provider_request = [&](const std::string& path) {
    return json({{"request", {{"provider", "openai"}, {"baseUrl", base + path}, {"model", "m"}}}}).dump();
  };

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string input;
  };
  // The first case is the baseline to compare the others with. The cases run one after another and
  // share the same home folder.
  const std::vector<Case> cases = {
      {"start-up alone (`wordloom --version`)", {binary, "--version"}, with({}), ""},
      {"`wordloom run`, a stream of `data: [[[[…` 16 MB long",
       {binary, "run", "--prompt", "p", "t"},
       with({"OPENAI_BASE_URL=" + base + "/stream16/v1"}),
       ""},
      {"`wordloom run`, a stream of `data: [[[[…` 49 MB long",
       {binary, "run", "--prompt", "p", "t"},
       with({"OPENAI_BASE_URL=" + base + "/stream49/v1"}),
       ""},
      {"`wordloom run`, a valid stream of 49 MB (16 KB of text per event)",
       {binary, "run", "--prompt", "p", "t"},
       with({"OPENAI_BASE_URL=" + base + "/text49/v1"}),
       ""},
      {"`invoke test_provider`, an 8 MB nested document",
       {binary, "invoke", "test_provider", provider_request("/doc8")},
       with({}),
       ""},
      {"`invoke check_for_updates`, an 8 MB nested document",
       {binary, "invoke", "check_for_updates"},
       with({"WORDLOOM_UPDATE_URL=" + base + "/update8"}),
       ""},
      {"`invoke list_provider_models`, 4 M empty arrays (12 MB)",
       {binary, "invoke", "list_provider_models", provider_request("/models4m")},
       with({}),
       ""},
      {"`invoke … -`, arguments nested 10⁷ deep (10 MB)",
       {binary, "invoke", "toggle_action_favorite", "-"},
       with({}),
       std::string(10'000'000, '[')},
  };

  std::printf("| Case | Peak memory | Exit | What it said |\n|---|---|---|---|\n");
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = run_child(c.args, c.env, c.input);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("| %s | %.1f MB | %d (%.1f s) | %s |\n", c.name, outcome.peak_mb, outcome.status, seconds,
                shortened(outcome.said).c_str());
    // Shows each row as soon as its case ends, even when the output goes to a file or a pipe.
    std::fflush(stdout);
  }
  std::filesystem::remove_all(home);
  return 0;
}
