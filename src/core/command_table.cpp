/*
 * Checks the arguments of a named command, runs its body and turns every result into a
 * CommandOutcome. The functions in args build ArgSpec values whose checks return a description of
 * the problem, or nothing when the value fits. CommandTable::run looks up the row, applies its
 * specs in order, stops at the first problem and only then calls the body; invoke does the same
 * inside a posted task. Rows are read there without a lock, so they should be added before
 * commands are invoked.
 */
#include "command_table.h"

#include <stdexcept>

namespace wordloom {

namespace args {

// Arrays and objects are named by kind only, so a large or deep value never lands in the message.
// Strings are written with the replace handler because the default one throws on invalid UTF-8.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {
// Compares the exact type, which would not do for integers: the library keeps signed and unsigned
// ones as separate types. The expected pointer is stored, not copied, so pass a literal.
ArgCheck expect(json::value_t type, const char* expected) {
  return [type, expected](const json& v) -> std::optional<std::string> {
    if (v.type() == type) return std::nullopt;
    return "invalid type: " + describe(v) + ", expected " + expected;
  };
}
}  // namespace

ArgCheck is_string() {
  return expect(json::value_t::string, "a string");
}
ArgCheck is_bool() {
  return expect(json::value_t::boolean, "a boolean");
}
ArgCheck is_string_or_null() {
  return [](const json& v) -> std::optional<std::string> {
    if (v.is_string() || v.is_null()) return std::nullopt;
    return "invalid type: " + describe(v) + ", expected a string or null";
  };
}

ArgSpec string(std::string key) {
  return {std::move(key), is_string(), false};
}

ArgSpec string_or_null(std::string key) {
  return {std::move(key),
          [](const json& v) -> std::optional<std::string> {
            if (v.is_string() || v.is_null()) return std::nullopt;
            return "invalid type: " + describe(v) + ", expected a string or null";
          },
          true};
}

// Accepts every value, null included, but the key must be present and run still limits the
// nesting.
ArgSpec any(std::string key) {
  return {std::move(key), [](const json&) -> std::optional<std::string> { return std::nullopt; }, false};
}

ArgSpec object(std::string key, std::vector<Member> members) {
  return {std::move(key),
          [members = std::move(members)](const json& v) -> std::optional<std::string> {
            if (!v.is_object()) return "invalid type: " + describe(v) + ", expected a map";
            // Members are checked in the listed order and the first problem is returned. Members
            // not listed are ignored.
            for (const auto& m : members) {
              auto it = v.find(m.name);
              if (it == v.end()) {
                if (m.required) return "missing field `" + m.name + "`";
                continue;
              }
              if (auto problem = m.check(*it)) return *problem;
            }
            return std::nullopt;
          },
          false};
}

}  // namespace args

// An absent key, a null and a value of another type all give nothing, so a body cannot tell them
// apart.
std::optional<std::string> CommandArgs::optional_string(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void CommandTable::add(CommandRow row) {
  // The name is copied first because row is moved from in the next statement, while both the key
  // and the error text need it.
  std::string name = row.name;
  if (!rows_.emplace(name, std::move(row)).second) throw std::logic_error("command added twice: " + name);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, row] : rows_) out.push_back(name);
  return out;
}

// One object serves every detached call. It has no state, so calls on several threads can share
// it.
CallControl& CallControl::detached() {
  class Detached final : public CallControl {
   public:
    void progress(const json&) override {}
    bool cancelled() const override { return false; }
  };
  static Detached detached;
  return detached;
}

// No settings value comes near kMaxArgumentNesting, and it stays far below the depth the settings
// file may have on loading, so a stored value (nested a few levels deeper in the file) can always be
// read back and written out.
bool nested_deeper_than(const json& value, std::size_t limit) {
  // Each entry pairs a value with the number of containers around it. With limit 1, [1] passes,
  // while in [[1]] the inner array has depth 1, and 1 + 1 exceeds the limit.
  std::vector<std::pair<const json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    if (depth + 1 > limit) return true;
    for (const json& child : *at) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

CommandOutcome CommandTable::run(const std::string& name, const json& arguments, CallControl& call) const {
  auto it = rows_.find(name);
  if (it == rows_.end()) return {false, nullptr, "command " + name + " not found"};
  const CommandRow& row = it->second;

  // Arguments that are not an object count as none given: a command with required keys is then
  // refused, one without them still runs. It is static so that the reference below stays valid.
  static const json kNoArguments = json::object();
  const json& object = arguments.is_object() ? arguments : kNoArguments;
  for (const ArgSpec& spec : row.args) {
    const std::string prefix = "invalid args `" + spec.key + "` for command `" + name + "`: ";
    auto member = object.find(spec.key);
    if (member == object.end()) {
      if (spec.optional) continue;
      return {false, nullptr, prefix + "command " + name + " missing required key " + spec.key};
    }
    // Comes before the check, so neither the check nor the body meets a listed argument that is
    // too deep.
    if (nested_deeper_than(*member, kMaxArgumentNesting))
      return {false, nullptr,
              prefix + "nested deeper than " + std::to_string(kMaxArgumentNesting) + " levels"};
    if (auto problem = spec.check(*member)) return {false, nullptr, prefix + *problem};
  }

  try {
    // CommandArgs only refers to the arguments and the call, so a body must copy whatever it needs
    // after returning.
    return {true, row.body(CommandArgs(object, call)), {}};
  } catch (const CommandRefusal& refusal) {
    return {false, nullptr, refusal.what()};
  } catch (const std::exception& e) {
    return {false, nullptr, "command " + name + " failed: " + e.what()};
  } catch (...) {
    return {false, nullptr, "command " + name + " failed"};
  }
}

void CommandTable::invoke(const std::string& name, json arguments, CommandReply reply,
                          std::shared_ptr<CallControl> call) const {
  // The task owns the arguments, the reply and a share of the call, so the caller may return at
  // once. The table is held by pointer only and must outlive the tasks it has posted.
  runner_.post(
      [this, name, arguments = std::move(arguments), reply = std::move(reply), call = std::move(call)] {
        reply(run(name, arguments, call ? *call : CallControl::detached()));
      });
}

}  // namespace wordloom
