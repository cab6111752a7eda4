// The store's loading of a settings file, any bytes: a file that holds a JSON object is read as
// it is, anything else opens empty and is kept aside (byte for byte) by the first save; a save
// writes a file that reads back to the same values.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_table.h"
#include "fuzz_check.h"
#include "json_store.h"
#include "posix/posix_files.h"

using namespace wordloom;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Far deeper than any settings file and well within what the store reads (it refuses files whose
// nesting could exhaust the stack on writing them back).
constexpr std::size_t kReadableNesting = 256;
constexpr std::chrono::hours kNoAutosave{1};

// A private folder for the run, in memory where the system offers one (saves flush to disk).
const fs::path& folder() {
  static const fs::path made = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "wordloom-store-fuzz-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    return fs::path(name);
  }();
  return made;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void check_values(const JsonStore& store, const json& expected, const std::string& input) {
  for (const auto& [key, value] : expected.items()) {
    const std::optional<json> stored = store.get(key);
    FUZZ_CHECK(stored && *stored == value, input + "\n  key: " + key);
  }
}

struct RemoveFolderAtExit {
  ~RemoveFolderAtExit() {
    std::error_code ec;
    fs::remove_all(folder(), ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RemoveFolderAtExit cleanup;
  static posix::PosixFiles files;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path(), ec);
  const fs::path file = folder() / kSettingsFile;
  std::ofstream(file, std::ios::binary) << input;

  const json parsed = json::parse(input, nullptr, /*allow_exceptions=*/false);
  const bool object = parsed.is_object();
  // Deeper objects may or may not be read (the store has a limit of its own): not judged here.
  if (object && nested_deeper_than(parsed, kReadableNesting)) return 0;
  const json expected = object ? parsed : json::object();

  {
    JsonStore store(files, file, kNoAutosave);
    check_values(store, expected, input);
    if (!object) FUZZ_CHECK(!store.get("hotkey") && !store.get(""), input);
    store.set("fuzz", 1);
    const StoreSaveResult saved = store.save();
    FUZZ_CHECK(saved.ok, input + "\n  " + saved.error);
  }

  // The saved file is the values plus the new one, as JSON that reads back the same.
  json written = json::parse(read_file(file), nullptr, /*allow_exceptions=*/false);
  json with_new = expected;
  with_new["fuzz"] = 1;
  FUZZ_CHECK(written == with_new, input);

  // An unreadable file was kept aside as it was, and no save left a temporary file behind.
  std::size_t kept = 0, temporaries = 0;
  for (const auto& entry : fs::directory_iterator(folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(std::string(kSettingsFile) + ".corrupt-")) {
      ++kept;
      FUZZ_CHECK(read_file(entry.path()) == input, input);
    }
    if (temporary_file_process(entry.path(), file)) ++temporaries;
  }
  FUZZ_CHECK(kept == (object ? 0u : 1u) && temporaries == 0u, input);

  JsonStore reopened(files, file, kNoAutosave);
  check_values(reopened, with_new, input);
  return 0;
}
