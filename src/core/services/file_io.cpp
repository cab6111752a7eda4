/*
 * Recognises a temporary file by its name alone, without touching the disk: for the target
 * "a.json", "a.json.tmp-42-7" gives 42. Both numbers must be present and valid, though only the
 * first is returned.
 */
#include "services/file_io.h"

#include <charconv>

namespace wordloom {

std::optional<unsigned long> temporary_file_process(const std::filesystem::path& candidate,
                                                    const std::filesystem::path& target) {
  const std::string name = candidate.filename().string();
  const std::string prefix = target.filename().string() + ".tmp-";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  unsigned long process = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, process);
  // from_chars succeeds on leading digits alone, so the end is compared too: "42x-7" is refused,
  // as is a number too large for the type.
  if (error != std::errc() || end != rest.data() + dash) return std::nullopt;
  unsigned long counter = 0;
  const auto [counter_end, counter_error] =
      std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), counter);
  if (counter_error != std::errc() || counter_end != rest.data() + rest.size()) return std::nullopt;
  return process;
}

}  // namespace wordloom
