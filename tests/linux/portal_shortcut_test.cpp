// The hotkey through the desktop's GlobalShortcuts portal, against a stand-in portal on the test
// session bus (tests/fixtures/portal_stand_in.cpp): first the portal shortcut inside this process,
// wired to the core on fake windows; then the whole application started in a Wayland session.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>

#include "../unit/test_app.h"
#include "commands/hotkey_status.h"
#include "desktop_harness.h"
#include "gtk/main_thread.h"
#include "portal/portal_shortcut.h"
#include "portal_stand_in.h"

namespace wordloom {
namespace {

using desktop_test::Millis;
using desktop_test::pump_until;
using desktop_test::read_text;
using desktop_test::StandInPortal;
using nlohmann::json;
using namespace std::chrono_literals;

// The core on fake windows, with the real portal shortcut in place of the fake one.
struct PortalApp : testing::FakeServices {
  static GDBusConnection* session_bus() {
    gtk::mark_main_thread();
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  }
  PortalApp() : bus(session_bus()), portal(bus) {
    follow_hotkey_status(core.app);
    portal.set_press_handler([this] { ++presses; });
  }
  ~PortalApp() { g_object_unref(bus); }

  ShortcutStatus settled_status() {
    pump_until([&] { return portal.status().state != ShortcutState::Waiting; });
    return portal.status();
  }
  json call(const std::string& name, const json& arguments = json::object()) {
    CommandOutcome outcome = core.table.run(name, arguments);
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    return outcome.value;
  }
  bool logged(const std::string& message) {
    return read_text(log_file()).find("] " + message + "\n") != std::string::npos;
  }
  std::vector<json> status_events() {
    std::vector<json> out;
    std::lock_guard lock(windows.mutex);
    for (const auto& e : windows.events)
      if (e.event == kHotkeyStatusEvent) out.push_back(e.payload);
    return out;
  }

  GDBusConnection* bus;
  portal::PortalShortcut portal;
  fake::Platform platform{[this] {
    fake::PlatformParts p = parts();
    p.shortcut = &portal;
    return p;
  }()};
  AppCore core{platform};
  std::atomic<int> presses = 0;
};

class PortalShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs the test session's bus";
  }
  testing::TempDir dir;
};

TEST_F(PortalShortcutTest, TheDesktopIsAskedForTheHotkeyAndItsAnswerIsReported) {
  struct Case {
    const char* name;
    std::vector<std::string> portal_options;
    const char* hotkey;
    std::vector<std::string> binds;  // what the portal was asked
    ShortcutState state;
    const char* trigger;
    const char* message;
  };
  const Case cases[] = {
      {"bound",
       {},
       "CommandOrControl+Shift+Space",
       {"process-selection preferred_trigger=CTRL+SHIFT+space"},
       ShortcutState::Bound,
       "Ctrl+Shift+space",
       "bound through the GlobalShortcuts portal, the desktop reports 'Ctrl+Shift+space'"},
      // A key without a keysym name: the desktop is asked without a wish and picks one itself.
      {"no key name",
       {},
       "Ctrl+Shift+É",
       {"process-selection preferred_trigger=-"},
       ShortcutState::Bound,
       "Ctrl+Alt+F12",
       "bound through the GlobalShortcuts portal, the desktop reports 'Ctrl+Alt+F12'"},
      {"refused",
       {"--refuse"},
       "Ctrl+Alt+K",
       {"process-selection preferred_trigger=CTRL+ALT+k"},
       ShortcutState::Refused,
       "",
       "the GlobalShortcuts portal refused the binding (cancelled by the user)"},
      // Not a hotkey: the desktop is not bothered.
      {"unreadable",
       {},
       "Ctrl+Nonsense",
       {},
       ShortcutState::Failed,
       "",
       "the hotkey cannot be read: unknown key \"Nonsense\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInPortal stand_in(dir.path(), c.portal_options);
    ASSERT_TRUE(stand_in.ready());
    PortalApp app;
    const ShortcutResult sent = app.portal.replace(c.hotkey);
    EXPECT_EQ(sent.ok, c.state != ShortcutState::Failed) << sent.error;
    const ShortcutStatus status = app.settled_status();
    EXPECT_EQ(status.mechanism, ShortcutMechanism::Portal);
    EXPECT_EQ(status.state, c.state) << status.message;
    EXPECT_EQ(status.trigger, c.trigger);
    EXPECT_EQ(status.message, c.message);
    EXPECT_EQ(stand_in.calls("BindShortcuts"), c.binds);
    // What the settings page reads, and the debug log.
    const json answer = app.call("get_hotkey_status");
    EXPECT_EQ(answer["mechanism"], "portal");
    EXPECT_EQ(answer["state"], std::string(shortcut_state_name(c.state)));
    EXPECT_EQ(answer["trigger"], c.trigger);
    EXPECT_TRUE(app.logged(std::string("hotkey: ") + c.message)) << read_text(app.log_file());
    ASSERT_FALSE(app.status_events().empty());
    EXPECT_EQ(app.status_events().back(), answer);
  }
}

// A new hotkey ends the portal session and binds in a new one; an empty one ends it and binds nothing.
TEST_F(PortalShortcutTest, ChangingTheHotkeyBindsItInANewSession) {
  StandInPortal stand_in(dir.path());
  ASSERT_TRUE(stand_in.ready());
  PortalApp app;
  app.portal.replace("Ctrl+Shift+Space");
  ASSERT_EQ(app.settled_status().state, ShortcutState::Bound);

  // As the settings page saves it.
  EXPECT_EQ(app.call("save_settings", {{"settings", {{"hotkey", "Ctrl+Alt+K"}}}}), json({{"success", true}}));
  EXPECT_EQ(app.settled_status().trigger, "Ctrl+Alt+k");
  ASSERT_TRUE(pump_until([&] { return stand_in.sessions_created().size() == 2; }));
  EXPECT_EQ(stand_in.sessions_closed(), std::vector<std::string>{stand_in.sessions_created()[0]});
  EXPECT_EQ(stand_in.calls("BindShortcuts"),
            (std::vector<std::string>{"process-selection preferred_trigger=CTRL+SHIFT+space",
                                      "process-selection preferred_trigger=CTRL+ALT+k"}));

  app.portal.replace("");
  EXPECT_EQ(app.settled_status().state, ShortcutState::NoHotkey);
  ASSERT_TRUE(pump_until([&] { return stand_in.sessions_closed().size() == 2; }));
  EXPECT_EQ(stand_in.sessions_closed()[1], stand_in.sessions_created()[1]);
  EXPECT_EQ(stand_in.sessions_created().size(), 2u) << "no session for no hotkey";

  // Changes made before the desktop answered: only the last one stays bound.
  app.portal.replace("Ctrl+1");
  app.portal.replace("Ctrl+2");
  EXPECT_EQ(app.settled_status().trigger, "Ctrl+2");
  ASSERT_TRUE(pump_until([&] { return stand_in.sessions_closed().size() == 3; }));
  pump_until([] { return false; }, 300ms);  // any late answer of the first request arrives meanwhile
  EXPECT_EQ(app.portal.status().trigger, "Ctrl+2");
}

TEST_F(PortalShortcutTest, ActivationPressesAndTheDesktopsChangesAreFollowed) {
  StandInPortal stand_in(dir.path());
  ASSERT_TRUE(stand_in.ready());
  PortalApp app;
  app.portal.replace("Ctrl+Shift+Space");
  ASSERT_EQ(app.settled_status().state, ShortcutState::Bound);

  ASSERT_TRUE(StandInPortal::control("Activate", {"process-selection"}));
  EXPECT_TRUE(pump_until([&] { return app.presses == 1; }));
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(app.presses.load(), 1) << "the release (Deactivated) is no press";

  // The user gives it other keys in the desktop's settings.
  ASSERT_TRUE(StandInPortal::control("ChangeTrigger", {"process-selection", "Super+W"}));
  EXPECT_TRUE(pump_until([&] { return app.portal.status().trigger == "Super+W"; }));
  EXPECT_EQ(app.portal.status().state, ShortcutState::Bound);
  EXPECT_TRUE(app.logged("hotkey: the desktop changed the shortcut to 'Super+W'"));

  // An ended session's activation is not Wordloom's any more.
  app.portal.replace("");
  ASSERT_TRUE(pump_until([&] { return stand_in.sessions_closed().size() == 1; }));
  EXPECT_FALSE(StandInPortal::control("Activate", {"process-selection"}));
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(app.presses.load(), 1);
}

// ---- the whole application in a Wayland session ----

constexpr const char* kFloatingTitle = "Wordloom";
constexpr const char* kWaylandNotice = "bind a keyboard shortcut of your desktop to the command";

struct WaylandApp {
  explicit WaylandApp(const json& settings = nullptr) {
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    if (!settings.is_null()) home.write_settings(settings);
    app = std::make_unique<desktop_test::AppProcess>(home);
    unsetenv("XDG_SESSION_TYPE");
    tray = host.wait_for_item(app->pid(), 20s);
    if (!tray) ADD_FAILURE() << "no tray item registered; output:\n" << app->output();
  }
  std::string debug_log() const {
    return read_text(home.root() / "state" / "app.wordloom.Wordloom" / "logs" / "wordloom.log");
  }
  bool logged(const std::string& text) const { return debug_log().find(text) != std::string::npos; }
  bool floating_shown() { return x.viewable(app->pid(), kFloatingTitle); }

  desktop_test::TrayHost host;
  desktop_test::TestHome home;
  desktop_test::XSession x;
  std::unique_ptr<desktop_test::AppProcess> app;
  std::optional<desktop_test::TrayItem> tray;
};

TEST_F(PortalShortcutTest, AWaylandSessionBindsThroughThePortalAndItsActivationShowsTheFloatingWindow) {
  StandInPortal stand_in(dir.path());
  ASSERT_TRUE(stand_in.ready());
  WaylandApp r;
  ASSERT_TRUE(r.tray);
  EXPECT_TRUE(desktop_test::wait_until(
      [&] {
        return r.logged(
            "hotkey: bound through the GlobalShortcuts portal, the desktop reports 'Ctrl+Shift+space'");
      },
      10s))
      << r.debug_log();
  EXPECT_EQ(stand_in.calls("BindShortcuts"),
            std::vector<std::string>{"process-selection preferred_trigger=CTRL+SHIFT+space"});
  EXPECT_EQ(r.app->output().find(kWaylandNotice), std::string::npos)
      << "the portal reaches every application: no need to bind the command\n"
      << r.app->output();

  ASSERT_TRUE(StandInPortal::control("Activate", {"process-selection"}));
  EXPECT_TRUE(desktop_test::wait_until([&] { return r.floating_shown(); }, 10s)) << r.debug_log();
  EXPECT_TRUE(r.logged("HOTKEY FIRED")) << r.debug_log();

  // Another process saves a new hotkey: the running copy binds it anew.
  const std::string stored = read_text(r.home.settings_file());
  json settings = stored.empty() ? json::object() : json::parse(stored);
  settings["hotkey"] = "Ctrl+Alt+K";
  r.home.write_settings(settings);
  EXPECT_TRUE(desktop_test::wait_until(
      [&] { return stand_in.calls("BindShortcuts").size() == 2 && stand_in.sessions_closed().size() == 1; },
      10s))
      << r.debug_log();
  EXPECT_EQ(stand_in.calls("BindShortcuts").back(), "process-selection preferred_trigger=CTRL+ALT+k");
  EXPECT_TRUE(desktop_test::wait_until(
      [&] {
        return r.logged("hotkey: bound through the GlobalShortcuts portal, the desktop reports 'Ctrl+Alt+k'");
      },
      10s))
      << r.debug_log();
}

// Without a portal that offers GlobalShortcuts the X11 grab serves, over X11 windows only, and the
// start says how to bind the trigger command.
TEST_F(PortalShortcutTest, WithoutThePortalAWaylandSessionUsesTheX11Grab) {
  for (bool portal_without_shortcuts : {false, true}) {
    SCOPED_TRACE(portal_without_shortcuts ? "a portal without GlobalShortcuts" : "no portal");
    std::optional<StandInPortal> stand_in;
    if (portal_without_shortcuts) {
      stand_in.emplace(dir.path(), std::vector<std::string>{"--no-global-shortcuts"});
      ASSERT_TRUE(stand_in->ready());
    }
    WaylandApp r;
    ASSERT_TRUE(r.tray);
    EXPECT_TRUE(
        r.logged("hotkey: X11 key grab of Ctrl+Shift+Space, heard only while an X11 window has the "
                 "focus in this Wayland session"))
        << r.debug_log();
    EXPECT_NE(r.app->output().find(kWaylandNotice), std::string::npos) << r.app->output();
    if (stand_in) {
      EXPECT_TRUE(stand_in->sessions_created().empty());
    }
    // The grab is Wordloom's: another program cannot take the combination.
    desktop_test::XSession other;
    EXPECT_FALSE(other.grab_key(XK_space, ControlMask | ShiftMask));
  }
}

}  // namespace
}  // namespace wordloom
