// The XDG autostart entry behind "Start at login", in a private configuration folder.

#ifndef _WIN32

#include "posix/xdg_autostart.h"

#include "posix/posix_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test_app.h"

namespace wordloom {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  fs::path entry() const { return dir.path() / "autostart" / "app.test.Wordloom.desktop"; }

  testing::TempDir dir;
  posix::PosixFiles files;
  std::optional<std::string> saved_;
};

TEST_F(XdgAutostartTest, WritesAndRemovesTheEntryAndReadsItsState) {
  posix::XdgAutostart autostart("app.test.Wordloom", "/opt/Word loom/wordloom-desktop", files);
  EXPECT_EQ(autostart.enabled(), false);

  ASSERT_TRUE(autostart.set_enabled(true));
  EXPECT_EQ(autostart.enabled(), true);
  const std::string text = testing::read_file(entry());
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Word loom/wordloom-desktop\"\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(entry().string() + ".tmp"));

  ASSERT_TRUE(autostart.set_enabled(false));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(autostart.enabled(), false);
  EXPECT_TRUE(autostart.set_enabled(false)) << "removing an entry that is not there is no failure";
}

// The desktop's own settings switch an entry off without removing it.
TEST_F(XdgAutostartTest, AnEntryTurnedOffByTheDesktopReadsAsOff) {
  posix::XdgAutostart autostart("app.test.Wordloom", "/usr/bin/wordloom", files);
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    fs::create_directories(entry().parent_path());
    std::ofstream(entry()) << "[Desktop Entry]\r\nType=Application\r\nExec=wordloom\r\n" << off << "\r\n";
    EXPECT_EQ(autostart.enabled(), false) << off;
    ASSERT_TRUE(autostart.set_enabled(true)) << off;
    EXPECT_EQ(autostart.enabled(), true) << off;
  }
}

TEST_F(XdgAutostartTest, AnUnwritableFolderIsAFailure) {
  posix::XdgAutostart autostart("app.test.Wordloom", "/usr/bin/wordloom", files);
  std::ofstream(dir.path() / "autostart") << "a file where the folder should be";
  EXPECT_FALSE(autostart.set_enabled(true));
  EXPECT_EQ(autostart.enabled(), false);
}

}  // namespace
}  // namespace wordloom

#endif
