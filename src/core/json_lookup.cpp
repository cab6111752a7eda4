/*
 * Walks JSON by path; values found are pointers or views into the caller's document, which must
 * outlive them.
 */
#include "json_lookup.h"

namespace wordloom {

using nlohmann::json;

const json* json_at(const json& root, std::initializer_list<std::string_view> path) {
  const json* at = &root;
  for (std::string_view name : path) {
    // "0" always means an array's first element, so on an object it yields null.
    if (name == "0") {
      if (!at->is_array() || at->empty()) return nullptr;
      at = &at->front();
    } else if (!(at = json_member(*at, name))) {
      return nullptr;
    }
  }
  return at;
}

std::string_view json_text_at(const json& root, std::initializer_list<std::string_view> path) {
  const json* value = json_at(root, path);
  return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>()) : "";
}

}  // namespace wordloom
