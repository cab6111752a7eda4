#pragma once
// A whole core wired to the fake platform in a private temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app_core.h"
#include "fake/fake_platform.h"
#include "host_system.h"

namespace wordloom::testing {

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("wordloom-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class StubHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { return {0, "", "", "no network in unit tests"}; }
};

// The doubles of every platform service, and the real file system under a temporary folder.
struct FakeServices {
  TempDir dir;
  fake::Paths paths{dir.path()};
  std::unique_ptr<FileIo> system_files = make_system_files();
  FileIo& files = *system_files;
  fake::Windows windows;
  fake::Shortcut shortcut;
  fake::Clipboard clipboard;
  fake::Keyboard keyboard;
  fake::ForegroundWindow foreground;
  fake::Dialogs dialogs;
  fake::Opener opener;
  fake::SecretStore secrets;  // stopped until a test starts it

  // The doubles as a platform's parts; a test may put another service in place of one.
  fake::PlatformParts parts() {
    return {&paths,    &files,      std::make_shared<StubHttpClient>(),
            &windows,  &shortcut,   &clipboard,
            &keyboard, &foreground, &dialogs,
            &opener,   &secrets};
  }
  std::filesystem::path settings_file() const { return dir.path() / "config" / kSettingsFile; }
  std::filesystem::path log_file() const { return dir.path() / "state" / "logs" / kLogFileName; }
};

// The whole core on the doubles.
struct TestApp : FakeServices {
  fake::Platform platform{parts()};
  AppCore core{platform};
  StoreRegistry& stores = core.stores;
  DebugLog& log = core.log;
  AppState& state = core.state;
  TaskRunner& tasks = core.tasks;
  AppContext& app = core.app;
  CommandTable& table = core.table;

  // Runs a command and expects an answer.
  nlohmann::json call(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object()) {
    CommandOutcome outcome = table.run(name, arguments);
    EXPECT_TRUE(outcome.ok) << name << " rejected: " << outcome.error;
    return outcome.value;
  }
  // Runs a command and expects a rejection; returns its text.
  std::string reject(const std::string& name, const nlohmann::json& arguments) {
    CommandOutcome outcome = table.run(name, arguments);
    EXPECT_FALSE(outcome.ok) << name << " answered " << outcome.value.dump();
    return outcome.error;
  }
  std::shared_ptr<JsonStore> store() { return app.settings_store(); }
  nlohmann::json file_json() { return nlohmann::json::parse(read_file(settings_file())); }
};

// The core on a system's real clipboard, keyboard and foreground window (the desktop tests of
// each platform); windows, dialogs and the rest stay doubles.
struct RealInputApp : FakeServices {
  RealInputApp(std::unique_ptr<Clipboard> real_clipboard, std::unique_ptr<Keyboard> real_keyboard,
               std::unique_ptr<ForegroundWindow> real_foreground)
      : clipboard(std::move(real_clipboard)),
        keyboard(std::move(real_keyboard)),
        foreground(std::move(real_foreground)) {}

  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<ForegroundWindow> foreground;
  fake::Platform platform{[this] {
    fake::PlatformParts real = FakeServices::parts();
    real.clipboard = clipboard.get();
    real.keyboard = keyboard.get();
    real.foreground = foreground.get();
    return real;
  }()};
  AppCore core{platform};
  AppState& state = core.state;
  AppContext& app = core.app;
  CommandTable& table = core.table;

  // The debug log's messages, without their time stamps.
  std::vector<std::string> log_messages() {
    std::vector<std::string> messages;
    std::istringstream lines(read_file(log_file()));
    for (std::string line; std::getline(lines, line);) messages.push_back(line.substr(line.find("] ") + 2));
    return messages;
  }
};

}  // namespace wordloom::testing
