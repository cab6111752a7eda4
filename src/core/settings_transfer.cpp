/*
 * Carries a chosen set of settings out to a JSON file and back. Export goes from the store through
 * export_document to export_text. Import goes through read_import_file, parse_import_text and
 * apply_import, and the first two of these can end in an error text instead. Importing a hotkey
 * only stores it, which is why apply_import returns it for the caller to register.
 */
#include "settings_transfer.h"

#include "bounded_json.h"
#include "settings_model.h"
#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

// Members that travel, with the value written when the store lacks the key.
const std::vector<std::pair<const char*, json>>& exported_members() {
  // These defaults repeat those of settings_members; change both together, or an export would
  // differ from the record the page reads.
  static const std::vector<std::pair<const char*, json>> members = {
      {"customPrompts", json::array()}, {"customSearchEngines", json::array()},
      {"defaultProvider", "openai"},    {"disabledBuiltIns", json::array()},
      {"formattingMode", "auto"},       {"hotkey", std::string(kDefaultHotkey)},
      {"outputMode", "clipboard"},      {"theme", "light"},
  };
  return members;
}

// Imported in this order, any JSON type (the hotkey apart: only a string).
constexpr const char* kImportedKeys[] = {
    "customPrompts",       "outputMode",      "formattingMode", "disabledBuiltIns",
    "customSearchEngines", "defaultProvider", "theme"};

}  // namespace

json export_document(const JsonStore& store) {
  json document = json::object();
  for (const auto& [key, fallback] : exported_members()) {
    auto stored = store.get(key);
    document[key] = stored ? std::move(*stored) : fallback;
  }
  return document;
}

std::string export_text(const json& document) {
  // The replace handler substitutes invalid UTF-8 in a stored string; the default handler would
  // throw.
  return document.dump(2, ' ', false, json::error_handler_t::replace);
}

std::variant<std::string, std::string> read_import_file(FileIo& files, const std::filesystem::path& path) {
  using Result = std::variant<std::string, std::string>;
  FileRead read = files.read(path, kMaxImportBytes,
                             "the file is larger than " + std::to_string(kMaxImportBytes / (1024 * 1024)) +
                                 " MB, too large for a settings file");
  // Both alternatives are strings, so only the index tells them apart: 0 holds the content, 1 the
  // error.
  if (!read.ok) return Result(std::in_place_index<1>, std::move(read.error));
  if (!is_valid_utf8(read.content))
    return Result(std::in_place_index<1>, "stream did not contain valid UTF-8");
  return Result(std::in_place_index<0>, std::move(read.content));
}

std::variant<json, std::string> parse_import_text(std::string_view text) {
  return parse_bounded_json(text, kImportLimits, "the file");
}

std::optional<std::string> apply_import(JsonStore& store, const json& document) {
  if (!document.is_object()) return std::nullopt;
  for (const char* key : kImportedKeys) {
    auto it = document.find(key);
    // Keys missing from the document keep their stored value. A mistyped value is stored as it is,
    // and read_settings_record later puts the default in its place.
    if (it != document.end()) store.set(key, *it);
  }
  auto hotkey = document.find("hotkey");
  if (hotkey == document.end() || !hotkey->is_string()) return std::nullopt;
  store.set("hotkey", *hotkey);
  return hotkey->get<std::string>();
}

}  // namespace wordloom
