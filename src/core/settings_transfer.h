#pragma once
// Moving the action and appearance settings between machines: the export file and the import
// of such a file into the settings store. Keys, models, history and favourites never travel.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bounded_json.h"
#include "json_store.h"
#include "services/file_io.h"

namespace wordloom {

// Far larger than any real settings file; bigger files are refused before they are read whole.
inline constexpr std::size_t kMaxImportBytes = kImportLimits.max_bytes;

// The eight exported members: the stored value (whatever its type) or the default.
nlohmann::json export_document(const JsonStore& store);

// Two-space indentation, members in alphabetical order, no final line feed.
std::string export_text(const nlohmann::json& document);

// The file's content as UTF-8 text, or why it cannot be used.
std::variant<std::string, std::string> read_import_file(FileIo& files, const std::filesystem::path& path);
inline bool is_text(const std::variant<std::string, std::string>& v) {
  return v.index() == 0;
}

// The JSON value of an import file, or the parser's description (with line and column).
std::variant<nlohmann::json, std::string> parse_import_text(std::string_view text);

// Copies the importable members of `document` into the store. Returns the imported hotkey
// (when the document holds one as a string), which the caller registers.
std::optional<std::string> apply_import(JsonStore& store, const nlohmann::json& document);

}  // namespace wordloom
