// The kill drill: a writer saves the settings store in a loop, each save a complete version (a
// counter and a bulk text made from it); the drill kills it with SIGKILL at random moments and,
// after each kill, checks what a crash leaves behind:
//   - the settings file is there (once it existed) and reads as a whole version, the last one the
//     writer reported saved or the one it was saving, never a torn mix and never an older one;
//   - the temporary file of a save the kill cut short is gone after the next open of the store.
//
//   kill_drill [--kills N] [--max-delay-ms MS] [--seed S] [--folder DIR]   the drill
//   kill_drill --write FILE                                                the writer

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json_store.h"
#include "posix/posix_files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBulkBytes = 128 * 1024;  // wide enough for kills to land inside a write
constexpr std::chrono::hours kNoAutosave{1};

// The bulk text of version `counter`: its digits over and over, so that a mix of two versions or
// a cut-off write cannot pass for either.
std::string bulk(std::uint64_t counter) {
  const std::string unit = std::to_string(counter) + ";";
  std::string text;
  text.reserve(kBulkBytes + unit.size());
  while (text.size() < kBulkBytes) text += unit;
  return text;
}

// ---- the writer ----

int write_forever(const fs::path& file) {
  wordloom::posix::PosixFiles files;
  wordloom::JsonStore store(files, file, kNoAutosave);
  std::uint64_t counter = 0;
  if (auto stored = store.get("counter"); stored && stored->is_number_unsigned())
    counter = stored->get<std::uint64_t>();
  while (true) {
    ++counter;
    store.set("counter", counter);
    store.set("bulk", bulk(counter));
    const wordloom::StoreSaveResult saved = store.save();
    if (!saved.ok) {
      std::cerr << "kill_drill writer: save failed: " << saved.error << "\n";
      return 1;
    }
    // Reported only once the save returned: from here on this version must survive a kill.
    const std::string line = std::to_string(counter) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
  }
}

// ---- the drill ----

struct Options {
  int kills = 200;
  int max_delay_ms = 150;  // a writer makes its first save after about 70 ms, then one every 15 ms
  std::uint32_t seed = std::random_device{}();
  fs::path folder;
};

struct Version {
  bool exists = false;
  bool whole = false;  // parses, and its bulk belongs to its counter
  std::uint64_t counter = 0;
  std::string problem;
};

Version read_version(const fs::path& file) {
  Version v;
  std::ifstream in(file, std::ios::binary);
  if (!in) return v;
  v.exists = true;
  std::ostringstream text;
  text << in.rdbuf();
  const json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) {
    v.problem = "does not parse as a JSON object (" + std::to_string(text.str().size()) + " bytes)";
    return v;
  }
  const auto counter = parsed.find("counter");
  const auto stored_bulk = parsed.find("bulk");
  if (counter == parsed.end() || !counter->is_number_unsigned() || stored_bulk == parsed.end() ||
      !stored_bulk->is_string()) {
    v.problem = "misses its counter or bulk";
    return v;
  }
  v.counter = counter->get<std::uint64_t>();
  if (stored_bulk->get_ref<const std::string&>() != bulk(v.counter)) {
    v.problem = "holds a bulk that is not version " + std::to_string(v.counter) + "'s";
    return v;
  }
  v.whole = true;
  return v;
}

// Temporary files of saves by process `pid` beside `file`.
int temporaries_of(const fs::path& file, pid_t pid) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const auto process = wordloom::temporary_file_process(entry.path(), file);
    if (process && *process == static_cast<unsigned long>(pid)) ++count;
  }
  return count;
}

struct Writer {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
};

Writer start_writer(const fs::path& self, const fs::path& file) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::execl(self.c_str(), self.c_str(), "--write", file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

// The last counter a (dead) writer reported saved, if any.
std::optional<std::uint64_t> last_reported(int output) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(output, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  ::close(output);
  std::optional<std::uint64_t> last;
  std::istringstream lines(all);
  std::string line;
  // A line cut by the kill has no line end yet: only whole lines count.
  while (std::getline(lines, line))
    if (!lines.eof()) last = std::stoull(line);
  return last;
}

int drill(const fs::path& self, Options options) {
  bool own_folder = false;
  if (options.folder.empty()) {
    std::string name = (fs::temp_directory_path() / "wordloom-kill-drill-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create a scratch folder");
    options.folder = name;
    own_folder = true;
  }
  fs::create_directories(options.folder);
  const fs::path file = options.folder / wordloom::kSettingsFile;
  std::mt19937 random(options.seed);
  std::uniform_int_distribution<int> delay_us(0, options.max_delay_ms * 1000);
  wordloom::posix::PosixFiles files;

  int failures = 0, kills_mid_save = 0, kills_before_first_save = 0;
  std::uint64_t first_counter = read_version(file).counter, saves = 0;
  bool existed = read_version(file).exists;
  const auto started = Clock::now();
  auto fail = [&](int kill, const std::string& what) {
    ++failures;
    std::cerr << "kill " << kill << ": " << what << "\n";
  };

  for (int kill = 1; kill <= options.kills; ++kill) {
    const Version before = read_version(file);
    Writer writer = start_writer(self, file);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    if (!WIFSIGNALED(status))
      fail(kill, "the writer ended by itself (status " + std::to_string(status) + ")");
    const std::optional<std::uint64_t> reported = last_reported(writer.output);

    // Old or new, whole: the reported version or the one being saved after it.
    const Version after = read_version(file);
    const std::uint64_t floor = reported ? *reported : before.counter;
    if (!reported) ++kills_before_first_save;
    if (existed && !after.exists) {
      fail(kill, "the settings file is missing");
    } else if (after.exists && !after.whole) {
      fail(kill, "the settings file " + after.problem);
    } else if (after.exists && (after.counter < floor || after.counter > floor + 1)) {
      fail(kill, "the file holds version " + std::to_string(after.counter) + ", expected " +
                     std::to_string(floor) + " or " + std::to_string(floor + 1));
    } else if (reported && !after.exists) {
      fail(kill, "a reported save is not on disk");
    }
    existed = existed || after.exists;
    if (after.whole && after.counter > before.counter) saves += after.counter - before.counter;

    // The next open removes what the killed save left behind.
    const int left = temporaries_of(file, writer.pid);
    if (left > 0) ++kills_mid_save;
    {
      wordloom::JsonStore next_open(files, file, kNoAutosave);
      if (after.whole && next_open.get("counter") != json(after.counter))
        fail(kill, "the next open does not read the version on disk");
    }
    if (temporaries_of(file, writer.pid) != 0)
      fail(kill, "the next open left " + std::to_string(left) + " temporary file(s) of the killed writer");
    for (const auto& entry : fs::directory_iterator(options.folder))
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
        fail(kill, "the store set the file aside as unreadable: " + entry.path().filename().string());
  }

  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf(
      "kill drill: %d kills in %.1f s (seed %u), %llu versions saved (counter %llu to %llu); "
      "%d kills cut a save short (temporary file left, removed by the next open), %d came before the "
      "first save of their writer; %d problems\n",
      options.kills, seconds, options.seed, static_cast<unsigned long long>(saves),
      static_cast<unsigned long long>(first_counter),
      static_cast<unsigned long long>(read_version(file).counter), kills_mid_save, kills_before_first_save,
      failures);
  if (own_folder && failures == 0) fs::remove_all(options.folder);
  if (failures != 0) std::fprintf(stderr, "kill drill: files kept in %s\n", options.folder.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--write") return write_forever(args[1]);

  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--kills" && has_value) {
      options.kills = std::stoi(args[++i]);
    } else if (args[i] == "--max-delay-ms" && has_value) {
      options.max_delay_ms = std::stoi(args[++i]);
    } else if (args[i] == "--seed" && has_value) {
      options.seed = static_cast<std::uint32_t>(std::stoul(args[++i]));
    } else if (args[i] == "--folder" && has_value) {
      options.folder = args[++i];
    } else {
      std::cerr << "usage: kill_drill [--kills N] [--max-delay-ms MS] [--seed S] [--folder DIR]\n";
      return 64;
    }
  }
  try {
    return drill(fs::read_symlink("/proc/self/exe"), options);
  } catch (const std::exception& e) {
    std::cerr << "kill drill: " << e.what() << "\n";
    return 1;
  }
}
