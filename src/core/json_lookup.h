#pragma once
// Looking up values in JSON of any shape (provider answers, page messages, command answers): a
// missing member, a value of another type, or something other than an object on the way all mean
// "not there", never an exception.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace wordloom {

// The member `name` of `object`, when `object` is an object that has it (json or const json).
template <class Json>
Json* json_member(Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The value at `path`: member names, and "0" for the first element of an array.
const nlohmann::json* json_at(const nlohmann::json& root, std::initializer_list<std::string_view> path);

// The text at `path`, or "" when anything on the way is missing or the value is not text.
std::string_view json_text_at(const nlohmann::json& root, std::initializer_list<std::string_view> path);

// The text member `name` of `object` as a string of its own, or "".
inline std::string json_text_member(const nlohmann::json& object, std::string_view name) {
  return std::string(json_text_at(object, {name}));
}

}  // namespace wordloom
