/*
 * Guards the JSON parser with a cheap scan. parse_bounded_json first asks json_limits_problem,
 * which compares the byte size and then lets json_shape count depth and values without allocating.
 * Only text within the limits reaches the parser, whose exceptions become error text. The scan
 * does not validate, so malformed JSON can pass it and fail in the parser.
 */
#include "bounded_json.h"

#include "json_error.h"

namespace wordloom {

namespace {

constexpr std::size_t kMaxDescriptionBytes = 300;

}  // namespace

// Each container and each comma adds one, and non-blank text one more: "[1,2]" gives 1 + 1 + 1 =
// 3, the array and its two items. An empty "[]" gives 2, slightly above its real count.
JsonShape json_shape(std::string_view text, std::size_t stop_at_depth, std::size_t stop_at_values) {
  JsonShape shape;
  std::size_t depth = 0;
  bool in_string = false, escaped = false, any = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        continue;
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        ++shape.values;
        if (++depth > shape.depth) shape.depth = depth;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth round to a huge value.
        if (depth > 0) --depth;
        break;
      case ',':
        ++shape.values;
        break;
      default:
        break;
    }
    any = true;
    // Stops one past a limit, as at the 65th open bracket for 64, which is enough for the caller's
    // comparison; the shape is then partial.
    if (shape.depth > stop_at_depth || shape.values > stop_at_values) break;
  }
  if (any) ++shape.values;
  return shape;
}

std::size_t json_nesting_depth(std::string_view text) {
  return json_shape(text).depth;
}

std::string size_text(std::size_t bytes) {
  if (bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::string json_limits_problem(std::string_view text, const JsonLimits& limits, std::string_view what) {
  const std::string subject(what);
  if (text.size() > limits.max_bytes) return subject + " is larger than " + size_text(limits.max_bytes);
  const JsonShape shape = json_shape(text, limits.max_depth, limits.max_values);
  if (shape.depth > limits.max_depth)
    return subject + " nests values more than " + std::to_string(limits.max_depth) + " levels deep";
  if (shape.values > limits.max_values)
    return subject + " holds more than " + std::to_string(limits.max_values) + " values";
  return "";
}

std::variant<nlohmann::json, std::string> parse_bounded_json(std::string_view text, const JsonLimits& limits,
                                                             std::string_view what) {
  using Result = std::variant<nlohmann::json, std::string>;
  // The alternative is chosen by index because json can itself be built from a string.
  if (std::string problem = json_limits_problem(text, limits, what); !problem.empty())
    return Result(std::in_place_index<1>, std::move(problem));
  try {
    return Result(std::in_place_index<0>, nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    return Result(std::in_place_index<1>, json_error_text(e, kMaxDescriptionBytes));
  }
}

}  // namespace wordloom
