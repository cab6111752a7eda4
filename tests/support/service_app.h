#pragma once
// The core wired as in test_app.h, but with the real HTTP client and file dialogs that record
// what they were asked, for the commands that reach the network or the file system.

#include <mutex>

#include "host_system.h"
#include "test_app.h"

namespace wordloom::testing {

class RecordingDialogs final : public Dialogs {
 public:
  struct Call {
    std::string what;  // "message", "save_file", "open_file"
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string text;  // message text, or the suggested file name
    FileFilter filter;
  };

  void message(MessageKind kind, const std::string& title, const std::string& text) override {
    record({"message", kind, title, text, {}});
  }
  bool ask(MessageKind kind, const std::string& title, const std::string& text) override {
    record({"ask", kind, title, text, {}});
    return answer_yes;
  }
  std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& default_name,
                                                 const FileFilter& filter) override {
    record({"save_file", MessageKind::Info, title, default_name, filter});
    return chosen_path;
  }
  std::optional<std::filesystem::path> open_file(const std::string& title,
                                                 const FileFilter& filter) override {
    record({"open_file", MessageKind::Info, title, "", filter});
    return chosen_path;
  }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::optional<std::filesystem::path> chosen_path;  // nothing: the user cancels
  bool answer_yes = false;                           // what the user answers a Yes/No question

 private:
  void record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

struct ServiceApp {
  FakeServices base;
  RecordingDialogs dialogs;
  fake::Platform platform{[this] {
    fake::PlatformParts parts = base.parts();
    parts.http = make_http_client();
    parts.dialogs = &dialogs;
    return parts;
  }()};
  AppCore core{platform};
  AppState& state = core.state;
  AppContext& app = core.app;
  CommandTable& table = core.table;

  nlohmann::json call(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object()) {
    CommandOutcome outcome = table.run(name, arguments);
    EXPECT_TRUE(outcome.ok) << name << " rejected: " << outcome.error;
    return outcome.value;
  }
  std::shared_ptr<JsonStore> store() { return app.settings_store(); }
};

// Sets an environment variable for the life of the object, restoring the previous value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    set(value);
  }
  ~ScopedEnv() { set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name_, value ? value->c_str() : "");  // an empty value removes the variable
#else
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
#endif
  }

  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace wordloom::testing
