// Typing through the desktop's RemoteDesktop portal, against the stand-in portal on the test
// session bus (tests/fixtures/portal_stand_in.cpp): the portal typing on its own, then wired into
// the core on fake windows, where a paste into a window out of reach of simulated keys goes
// through it. The permission is kept in an in-memory secret store.

#include <gtest/gtest.h>

#include "../unit/test_app.h"
#include "portal/portal_remote_typing.h"
#include "portal_stand_in.h"

namespace wordloom {
namespace {

using desktop_test::read_text;
using namespace std::chrono_literals;
using desktop_test::StandInPortal;
using nlohmann::json;
using portal::PortalRemoteTyping;
using Lines = std::vector<std::string>;

const Lines kCtrlV = {"0xffe3 1", "0x76 1", "0x76 0", "0xffe3 0"};

// The keys the stand-in was asked to type: "<keysym> <state>".
Lines keys_typed(const StandInPortal& stand_in) {
  Lines keys;
  for (const std::string& line : stand_in.lines())
    if (line.rfind("NotifyKeyboardKeysym ", 0) == 0) keys.push_back(line.substr(21));
  return keys;
}

GDBusConnection* session_bus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// The portal typing on the session bus, with a running in-memory secret store.
struct Typing {
  explicit Typing(bool wayland_session = true) : bus(session_bus()), remote(bus, wayland_session, secrets) {
    secrets.running = true;
  }
  ~Typing() { g_object_unref(bus); }
  std::optional<std::string> token() { return secrets.read(PortalRemoteTyping::kTokenSecret); }

  fake::SecretStore secrets;
  GDBusConnection* bus;
  PortalRemoteTyping remote;
};

class PortalRemoteTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs the test session's bus";
  }
  testing::TempDir dir;
};

// Only a Wayland session whose portal offers RemoteDesktop types through it.
TEST_F(PortalRemoteTypingTest, OfferedInAWaylandSessionWhosePortalHasIt) {
  struct Case {
    const char* name;
    bool portal_runs;
    bool wayland_session;
    bool available;
  };
  const Case cases[] = {
      // First: a stand-in ended just before might still hold the portal's name.
      {"no portal", false, true, false},
      {"portal in a Wayland session", true, true, true},
      {"X11 session", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandInPortal> stand_in;
    if (c.portal_runs) {
      stand_in.emplace(dir.path());
      ASSERT_TRUE(stand_in->ready());
    }
    Typing t(c.wayland_session);
    EXPECT_EQ(t.remote.available(), c.available);
    EXPECT_FALSE(t.remote.allowed()) << "nothing allowed yet";
    // A permission kept from an earlier run counts only where the portal can use it.
    ASSERT_TRUE(t.secrets.write(PortalRemoteTyping::kTokenSecret, "token-kept"));
    EXPECT_EQ(t.remote.allowed(), c.available);
  }
}

// Allowing asks the desktop for a keyboard it remembers until revoked; a refusal leaves nothing
// kept and types nothing.
TEST_F(PortalRemoteTypingTest, AllowingAsksOnceAndKeepsThePermissionInTheSecretStore) {
  struct Case {
    const char* name;
    std::vector<std::string> portal_options;
    bool store_refuses;
    bool ok;
    const char* error;
    std::optional<std::string> token;
    bool remembered;
    Lines keys;
  };
  const Case cases[] = {
      {"allowed", {}, false, true, "", "token-1", true, kCtrlV},
      // Allowed for this run all the same; the caller can say the desktop will ask again.
      {"allowed, the secret store refuses the permission", {}, true, true, "", std::nullopt, false, kCtrlV},
      {"refused", {"--refuse"}, false, false, "Pasting was not allowed.", std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInPortal stand_in(dir.path(), c.portal_options);
    ASSERT_TRUE(stand_in.ready());
    Typing t;
    t.secrets.refuse_writes = c.store_refuses;

    const RemoteTypingResult result = t.remote.allow();
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.remembered, c.remembered);
    if (c.ok) EXPECT_EQ(t.remote.allow().remembered, c.remembered) << "asked again in the same run";
    EXPECT_EQ(t.remote.allowed(), c.ok);
    EXPECT_EQ(t.token(), c.token);
    EXPECT_EQ(stand_in.calls("SelectDevices"), Lines{"types=1 persist_mode=2 restore_token=-"});
    EXPECT_EQ(stand_in.calls("Start").size(), 1u);
    if (!c.ok) {
      // Closing is sent without waiting for the desktop.
      EXPECT_TRUE(desktop_test::wait_until([&] { return !stand_in.sessions_closed().empty(); }, 5s));
      EXPECT_EQ(stand_in.sessions_closed(), stand_in.sessions_created()) << "a refused session is closed";
    }

    EXPECT_EQ(t.remote.type_paste(), c.ok);
    EXPECT_EQ(keys_typed(stand_in), c.keys);
  }
}

// A permission kept from an earlier run types at the first paste without asking, and the new
// permission the desktop hands out replaces it; a session the desktop ended is started again.
TEST_F(PortalRemoteTypingTest, AKeptPermissionStartsTheSessionAtTheFirstPaste) {
  StandInPortal stand_in(dir.path());
  ASSERT_TRUE(stand_in.ready());
  Typing t;
  ASSERT_TRUE(t.secrets.write(PortalRemoteTyping::kTokenSecret, "token-kept"));

  EXPECT_TRUE(t.remote.allowed());
  EXPECT_TRUE(stand_in.sessions_created().empty()) << "no session before it is needed";
  EXPECT_TRUE(t.remote.type_paste());
  EXPECT_EQ(stand_in.calls("SelectDevices"), Lines{"types=1 persist_mode=2 restore_token=token-kept"});
  EXPECT_EQ(t.token(), "token-1");

  ASSERT_TRUE(StandInPortal::control("EndRemoteSessions", {}));
  EXPECT_TRUE(t.remote.type_paste());
  EXPECT_EQ(stand_in.calls("SelectDevices"), (Lines{"types=1 persist_mode=2 restore_token=token-kept",
                                                    "types=1 persist_mode=2 restore_token=token-1"}));
  EXPECT_EQ(t.token(), "token-2");
  Lines twice = kCtrlV;
  twice.insert(twice.end(), kCtrlV.begin(), kCtrlV.end());
  EXPECT_EQ(keys_typed(stand_in), twice);
}

// The core on fake windows with the real portal typing: the floating window's button allows it,
// and the next paste into a window out of reach of simulated keys types through the desktop.
TEST_F(PortalRemoteTypingTest, AfterAllowingAPasteIntoAWaylandWindowTypesThroughThePortal) {
  StandInPortal stand_in(dir.path());
  ASSERT_TRUE(stand_in.ready());
  struct App : testing::FakeServices {
    App() : bus(session_bus()), remote(bus, true, secrets) { secrets.running = true; }
    ~App() { g_object_unref(bus); }
    GDBusConnection* bus;
    PortalRemoteTyping remote;
    fake::Platform platform{[this] {
      fake::PlatformParts p = parts();
      p.remote_typing = &remote;
      return p;
    }()};
    AppCore core{platform};
    json call(const std::string& name, const json& arguments = json::object()) {
      CommandOutcome outcome = core.table.run(name, arguments);
      EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
      return outcome.value;
    }
  } app;
  TargetWindow source{"Notes", "7", "", 0};
  source.keys_reach = false;

  app.core.state.set_target_window(source);
  EXPECT_EQ(app.call("paste_text", {{"text", "first"}}), json({{"success", true}, {"typed", false}}));
  EXPECT_EQ(app.call("get_remote_paste"), json({{"available", true}, {"allowed", false}}));

  EXPECT_EQ(app.call("allow_remote_paste"),
            json({{"available", true}, {"allowed", true}, {"remembered", true}}));
  app.core.state.set_target_window(source);
  EXPECT_EQ(app.call("paste_text", {{"text", "second"}}), json({{"success", true}}));
  EXPECT_EQ(keys_typed(stand_in), kCtrlV);
  EXPECT_TRUE(app.keyboard.events.empty()) << "no simulated keys";
  const std::string log = read_text(app.log_file());
  EXPECT_NE(log.find("remote paste: allowed"), std::string::npos) << log;
  EXPECT_NE(log.find("do_paste: typing Ctrl+V through the desktop's RemoteDesktop portal"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("token-1"), std::string::npos) << "the permission never reaches the log";
  EXPECT_EQ(read_text(app.settings_file()).find("token-1"), std::string::npos);
}

}  // namespace
}  // namespace wordloom
