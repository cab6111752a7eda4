#pragma once
// Reading JSON that comes from outside Wordloom (provider answers and stream events, model lists,
// update answers, `invoke` arguments, imported settings) within limits that fit the document.
// One linear pass over the text checks its size, how deep it nests and how many values it holds
// before the parser builds anything: a parsed value costs the parser a hundred bytes or more per
// value and per level, so a few megabytes of "[[[[" or "[],[],…" would otherwise take gigabytes.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace wordloom {

struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;   // arrays and objects inside one another
  std::size_t max_values;  // arrays, objects and the members and items in them
};

// The limits of each kind of document. Real ones stay far below them.
inline constexpr std::size_t kMegabyte = 1024 * 1024;
// A chat answer (or its error) sent in one piece: a few kilobytes for the answer's 1500 tokens.
inline constexpr JsonLimits kChatAnswerLimits{4 * kMegabyte, 64, 100'000};
// One event of a streamed answer: a few hundred bytes each.
inline constexpr JsonLimits kStreamEventLimits{1 * kMegabyte, 64, 100'000};
// The list of an endpoint's models: the largest known lists are one or two megabytes.
inline constexpr JsonLimits kModelListLimits{8 * kMegabyte, 64, 250'000};
// The update server's answer: a version, a changelog and a few download addresses.
inline constexpr JsonLimits kUpdateAnswerLimits{1 * kMegabyte, 32, 10'000};
// The arguments of `wordloom invoke`: one command's record, a selected text at most a few MB.
inline constexpr JsonLimits kInvokeArgumentLimits{32 * kMegabyte, 65, 100'000};
// An imported settings file (as deep as the settings store itself accepts).
inline constexpr JsonLimits kImportLimits{32 * kMegabyte, 512, 100'000};

struct JsonShape {
  std::size_t depth = 0;   // deepest nesting of arrays and objects
  std::size_t values = 0;  // counted as containers + commas (+ 1 for a non-empty text)
};

// The shape of a JSON text, string contents skipped. Reading stops once the depth passes
// `stop_at_depth` or the count passes `stop_at_values`: a refusal costs no more than reading that far.
JsonShape json_shape(std::string_view text, std::size_t stop_at_depth = SIZE_MAX,
                     std::size_t stop_at_values = SIZE_MAX);

// Deepest nesting of arrays/objects in a JSON text (strings are skipped).
std::size_t json_nesting_depth(std::string_view text);

// Why `text` is beyond `limits`, as "`what` is larger than 4 MB", "`what` nests values more than
// 64 levels deep" or "`what` holds more than 100000 values"; "" when it is within them.
std::string json_limits_problem(std::string_view text, const JsonLimits& limits,
                                std::string_view what = "the document");

// "4 MB" for whole megabytes, otherwise "4000 bytes".
std::string size_text(std::size_t bytes);

// The value of `text`, or why it was refused (json_limits_problem) or could not be read (the
// parser's description, at most 300 bytes).
std::variant<nlohmann::json, std::string> parse_bounded_json(std::string_view text, const JsonLimits& limits,
                                                             std::string_view what = "the document");

}  // namespace wordloom
