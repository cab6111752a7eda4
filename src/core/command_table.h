#pragma once
// The command table: one row per command the page can call (name, argument decoding, body).
// Arguments are decoded strictly before the body runs; the rejection text is built here only.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "task_runner.h"

namespace wordloom {

using nlohmann::json;

// Checks one argument value; returns a description of what is wrong, or nothing when it fits.
using ArgCheck = std::function<std::optional<std::string>(const json& value)>;

struct ArgSpec {
  std::string key;
  ArgCheck check;
  bool optional = false;  // string-or-null arguments may be absent
};

// Argument checks, with descriptions in the JSON reader's words ("invalid type: integer `5`, expected a
// string").
namespace args {
ArgSpec string(std::string key);
ArgSpec string_or_null(std::string key);
ArgSpec any(std::string key);
// An object whose listed members must be present (required) or may be absent, each with its own check.
struct Member {
  std::string name;
  ArgCheck check;
  bool required = true;
};
ArgSpec object(std::string key, std::vector<Member> members);
ArgCheck is_string();
ArgCheck is_string_or_null();
ArgCheck is_bool();
std::string describe(const json& value);
}  // namespace args

// Arguments nested deeper than this are refused before any body sees them (and before a caller
// copies them: copying a value recurses into it).
inline constexpr std::size_t kMaxArgumentNesting = 64;

// Whether `value` has arrays or objects nested more than `limit` levels deep. Walks without
// recursion: the value may be deeper than the stack allows.
bool nested_deeper_than(const json& value, std::size_t limit);

// The caller of one running command, as its body sees it: pieces of progress go to the caller
// before the answer, and the body can learn that the caller cancelled or went away.
class CallControl {
 public:
  virtual ~CallControl() = default;
  // Hands a piece of progress to the caller (dropped once the caller is gone). Any thread.
  virtual void progress(const json& piece) = 0;
  // True once the caller cancelled the call or went away; a long body stops early then.
  virtual bool cancelled() const = 0;

  // A caller that takes no progress and never cancels (the command line, direct runs).
  static CallControl& detached();
};

// Decoded arguments handed to a body: every required key is present with the right type.
class CommandArgs {
 public:
  explicit CommandArgs(const json& object, CallControl& call = CallControl::detached())
      : object_(object), call_(call) {}
  std::string string(const std::string& key) const { return object_.at(key).get<std::string>(); }
  std::optional<std::string> optional_string(const std::string& key) const;
  const json& value(const std::string& key) const { return object_.at(key); }
  CallControl& call() const { return call_; }

 private:
  const json& object_;
  CallControl& call_;
};

// Thrown by a body whose rejection text is for the user as it is, without "command … failed: ".
struct CommandRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using CommandBody = std::function<json(const CommandArgs&)>;

struct CommandRow {
  std::string name;
  std::vector<ArgSpec> args;
  CommandBody body;
};

struct CommandOutcome {
  bool ok = true;
  json value;         // the answer when ok
  std::string error;  // the rejection text otherwise
};

using CommandReply = std::function<void(CommandOutcome)>;

class CommandTable {
 public:
  explicit CommandTable(TaskRunner& runner) : runner_(runner) {}

  void add(CommandRow row);
  bool contains(const std::string& name) const { return rows_.count(name) != 0; }
  std::vector<std::string> names() const;

  // Decodes and runs the command as a task; `reply` is called once, on a worker thread,
  // when the body finishes (so answers arrive in the order the bodies finish). `call` is the
  // caller's channel for progress and cancellation (none: a detached caller).
  void invoke(const std::string& name, json arguments, CommandReply reply,
              std::shared_ptr<CallControl> call = nullptr) const;
  // Runs the command on the calling thread (for the command line and for tests of bodies).
  CommandOutcome run(const std::string& name, const json& arguments,
                     CallControl& call = CallControl::detached()) const;

 private:
  TaskRunner& runner_;
  std::map<std::string, CommandRow, std::less<>> rows_;
};

}  // namespace wordloom
