// The providers' keys in the desktop's Secret Service: with a GNOME keyring running on the
// private session bus (SecretServiceRunning, run under scripts/with-keyring), and with none
// running although one could be started on demand (SecretServiceAbsent).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include "app_core.h"
#include "host_system.h"
#include "service_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::ScopedEnv;

// The core on the real secret store; the other services stay doubles.
struct KeyringApp : testing::FakeServices {
  std::unique_ptr<SecretStore> keyring = make_secret_store();
  fake::Platform platform{[this] {
    fake::PlatformParts parts = FakeServices::parts();
    parts.secrets = keyring.get();
    return parts;
  }()};
  AppCore core{platform};

  json call(const std::string& name, const json& arguments = json::object()) {
    CommandOutcome outcome = core.table.run(name, arguments);
    EXPECT_TRUE(outcome.ok) << name << " rejected: " << outcome.error;
    return outcome.value;
  }
  std::string settings_text() { return testing::read_file(settings_file()); }
};

// What a shell command prints.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool secret_service_owned() {
  return output_of(
             "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
             "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null")
             .find("true") != std::string::npos;
}

TEST(SecretServiceRunning, KeepsReadsAndRemovesKeysPerProvider) {
  std::unique_ptr<SecretStore> keyring = make_secret_store();
  ASSERT_TRUE(keyring->available());
  ASSERT_TRUE(keyring->write("openai", "sk-proj-ä-0123456789"));
  ASSERT_TRUE(keyring->write("anthropic", "sk-ant-0123"));
  // Another client of the same service sees what was kept.
  EXPECT_EQ(make_secret_store()->read("openai"), "sk-proj-ä-0123456789");
  EXPECT_EQ(output_of("secret-tool lookup provider anthropic"), "sk-ant-0123");

  EXPECT_TRUE(keyring->write("openai", "sk-replaced"));
  EXPECT_EQ(keyring->read("openai"), "sk-replaced");
  EXPECT_TRUE(keyring->erase("openai"));
  EXPECT_EQ(keyring->read("openai"), std::nullopt);
  EXPECT_TRUE(keyring->erase("openai")) << "removing a missing key is no failure";
  EXPECT_EQ(keyring->read("anthropic"), "sk-ant-0123");
  EXPECT_TRUE(keyring->erase("anthropic"));
}

TEST(SecretServiceRunning, AKeyInTheSettingsFileMovesIntoTheKeyring) {
  KeyringApp t;
  {
    auto store = t.core.app.settings_store();
    store->set("openaiKey", "sk-typed-into-the-file");
    ASSERT_TRUE(store->save().ok);
  }
  EXPECT_EQ(t.call("get_settings")["openaiKey"], "sk-typed-into-the-file");
  EXPECT_EQ(t.settings_text().find("sk-typed-into-the-file"), std::string::npos) << t.settings_text();
  EXPECT_EQ(make_secret_store()->read("openai"), "sk-typed-into-the-file");
  EXPECT_EQ(t.call("get_providers")["openai"]["keyLocation"], "keyring");

  json record = t.call("get_settings");
  record["anthropicKey"] = "sk-ant-from-the-tab";
  record["openaiKey"] = "";
  ASSERT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", true}}));
  EXPECT_EQ(t.settings_text().find("sk-ant-from-the-tab"), std::string::npos);
  EXPECT_EQ(make_secret_store()->read("anthropic"), "sk-ant-from-the-tab");
  EXPECT_EQ(make_secret_store()->read("openai"), std::nullopt) << "an empty field removes the key";
  make_secret_store()->erase("anthropic");
}

TEST(SecretServiceAbsent, NothingRunsAndNothingIsStarted) {
  ASSERT_FALSE(secret_service_owned()) << "run this suite without scripts/with-keyring";
  std::unique_ptr<SecretStore> keyring = make_secret_store();
  EXPECT_FALSE(keyring->available());
  EXPECT_FALSE(keyring->write("openai", "sk-nowhere"));
  EXPECT_EQ(keyring->read("openai"), std::nullopt);
  EXPECT_FALSE(secret_service_owned()) << "asking must not have the bus start a keyring";

  KeyringApp t;
  json record = t.call("get_settings");
  record["openaiKey"] = "sk-kept-in-the-file";
  ASSERT_EQ(t.call("save_settings", {{"settings", record}}), json({{"success", true}}));
  EXPECT_EQ(json::parse(t.settings_text())["openaiKey"], "sk-kept-in-the-file");
  struct stat info {};
  ASSERT_EQ(::stat(t.settings_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a key in the file is the user's alone";
  EXPECT_EQ(t.call("get_providers")["keyStore"], "file");
}

TEST(SecretServiceAbsent, NoSessionBusAtAll) {
  testing::TempDir runtime;
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  ScopedEnv empty_runtime("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_FALSE(make_secret_store()->available());
}

}  // namespace
}  // namespace wordloom
