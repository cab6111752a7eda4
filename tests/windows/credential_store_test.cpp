// The providers' keys in the Windows Credential Manager: kept, read back by another client,
// replaced and removed per provider; saved from the settings window, they stay out of the file.

#include <windows.h>
#include <gtest/gtest.h>

#include "app_core.h"
#include "host_system.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;

TEST(CredentialStore, KeepsReadsAndRemovesKeysPerProvider) {
  std::unique_ptr<SecretStore> store = make_secret_store();
  ASSERT_TRUE(store->available());
  ASSERT_TRUE(store->write("openai", "sk-proj-ä-0123456789"));
  ASSERT_TRUE(store->write("anthropic", "sk-ant-0123"));
  EXPECT_EQ(make_secret_store()->read("openai"), "sk-proj-ä-0123456789");
  EXPECT_TRUE(store->write("openai", "sk-replaced"));
  EXPECT_EQ(store->read("openai"), "sk-replaced");
  EXPECT_TRUE(store->erase("openai"));
  EXPECT_EQ(store->read("openai"), std::nullopt);
  EXPECT_TRUE(store->erase("openai")) << "removing a missing key is no failure";
  EXPECT_EQ(store->read("anthropic"), "sk-ant-0123");
  EXPECT_TRUE(store->erase("anthropic"));
}

TEST(CredentialStore, KeysSavedFromTheSettingsWindowStayOutOfTheFile) {
  testing::FakeServices services;
  std::unique_ptr<SecretStore> store = make_secret_store();
  fake::PlatformParts parts = services.parts();
  parts.secrets = store.get();
  fake::Platform platform(parts);
  AppCore core(platform);

  json record = core.table.run("get_settings", json::object()).value;
  record["openaiKey"] = "sk-kept-by-windows";
  ASSERT_EQ(core.table.run("save_settings", {{"settings", record}}).value, json({{"success", true}}));
  EXPECT_EQ(testing::read_file(services.settings_file()).find("sk-kept-by-windows"), std::string::npos);
  EXPECT_EQ(store->read("openai"), "sk-kept-by-windows");
  EXPECT_EQ(core.table.run("get_settings", json::object()).value["openaiKey"], "sk-kept-by-windows");
  store->erase("openai");
}

}  // namespace
}  // namespace wordloom
