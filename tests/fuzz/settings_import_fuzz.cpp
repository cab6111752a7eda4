// An imported settings file's text, any bytes: it is read only within the import's limits (a value
// read nests and counts no more than they allow) and then reads as the JSON parser reads it; what
// is refused says why.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bounded_json.h"
#include "fuzz_check.h"
#include "settings_transfer.h"

using namespace wordloom;
using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto read = parse_import_text(text);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    FUZZ_CHECK(!problem->empty(), text);
    return 0;
  }
  const json& document = std::get<json>(read);
  FUZZ_CHECK(json_limits_problem(text, kImportLimits).empty(), text);
  const JsonShape shape = json_shape(text);
  FUZZ_CHECK(shape.depth <= kImportLimits.max_depth && shape.values <= kImportLimits.max_values, text);
  FUZZ_CHECK(document == json::parse(text), text);
  return 0;
}
