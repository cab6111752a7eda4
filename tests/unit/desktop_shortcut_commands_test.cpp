// Wordloom's keyboard shortcut among the desktop's own: the settings window's three commands, and
// the entry dropped when the hotkey changes away from it (saved here, imported, or saved by
// another process).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "flow_test_support.h"
#include "shell/app_shell.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing::log_messages;
using ::testing::Not;
using testing::TestApp;
using namespace std::chrono_literals;

// The command that the test platform gives for its trigger unless a case changes it. An entry with
// any other command is not current.
constexpr char kTrigger[] = "wordloom trigger";

// The answer when the desktop offers shortcuts and has none of Wordloom's. It lacks the "current"
// member, which is there only when a call names a hotkey; the tests then add it through with().
json unregistered() {
  return {{"available", true}, {"registered", false}, {"binding", ""}, {"command", kTrigger}};
}

json registered(const std::string& binding, const std::string& command = kTrigger) {
  return {{"available", true}, {"registered", true}, {"binding", binding}, {"command", command}};
}

// Takes the state by value, so calls can be nested to set several members while the state they
// start from stays as it was.
json with(json state, const char* member, json value) {
  state[member] = std::move(value);
  return state;
}

TEST(DesktopShortcut, RegistersReadsAndRemovesWordloomsEntry) {
  TestApp t;
  EXPECT_EQ(t.call("get_desktop_shortcut"), unregistered());

  // The binding comes back in the desktop's notation, with CommandOrControl written as Ctrl.
  // "current" is true because the entry now runs this command for the hotkey named in the call.
  EXPECT_EQ(t.call("register_desktop_shortcut", {{"hotkey", "CommandOrControl+Shift+Space"}}),
            with(registered("[Ctrl+Shift+Space]"), "current", true));
  ASSERT_TRUE(t.platform.desktop.entry);
  EXPECT_EQ(t.platform.desktop.entry->command, kTrigger);
  EXPECT_EQ(t.platform.desktop.entry_name, "Wordloom");
  EXPECT_THAT(log_messages(t),
              Contains("desktop shortcut: registered [Ctrl+Shift+Space] running 'wordloom trigger'"));

  // A second registration updates the one entry.
  EXPECT_EQ(t.call("register_desktop_shortcut", {{"hotkey", "Alt+F2"}}),
            with(registered("[Alt+F2]"), "current", true));
  EXPECT_EQ(t.call("get_desktop_shortcut"), registered("[Alt+F2]"));

  EXPECT_EQ(t.call("remove_desktop_shortcut"), unregistered());
  EXPECT_FALSE(t.platform.desktop.entry);
  EXPECT_THAT(log_messages(t), Contains("desktop shortcut: removed [Alt+F2]"));
  // Nothing left to remove: the same answer, and nothing more in the log.
  const std::size_t lines = log_messages(t).size();
  EXPECT_EQ(t.call("remove_desktop_shortcut"), unregistered());
  EXPECT_EQ(log_messages(t).size(), lines);
}

// With a hotkey, the state says whether the entry runs this copy for exactly that hotkey (in any of
// its spellings): the settings window offers to update it otherwise.
TEST(DesktopShortcut, SaysWhetherTheEntryIsCurrentForAHotkey) {
  struct Case {
    const char* entry_binding;  // nothing: no entry
    const char* entry_command;
    const char* hotkey;
    bool current;
  };
  const Case cases[] = {
      {nullptr, nullptr, "Ctrl+Shift+Space", false},
      {"[Ctrl+Shift+Space]", kTrigger, "CommandOrControl+Shift+Space", true},
      {"[Ctrl+Shift+Space]", kTrigger, "ctrl+shift+space", true},
      {"[Ctrl+Shift+Space]", kTrigger, "Ctrl+Alt+Space", false},
      {"[Ctrl+Shift+Space]", "/old/place/wordloom trigger", "Ctrl+Shift+Space", false},  // moved since
      {"[Ctrl+Shift+Space]", kTrigger, "", false},
      {"[Ctrl+Shift+Space]", kTrigger, "Ctrl+Shift", false},  // not a hotkey
  };
  for (const Case& c : cases) {
    TestApp t;
    // The entry is put straight into the test desktop, so it can hold a command from another
    // place, which registering here would not write.
    if (c.entry_binding) t.platform.desktop.entry = DesktopShortcut{c.entry_binding, c.entry_command};
    // An empty or invalid hotkey still counts as given: the member is present and false. Only null
    // or no hotkey at all leaves it out, as the check after the loop shows for null.
    const json state = t.call("get_desktop_shortcut", {{"hotkey", c.hotkey}});
    EXPECT_EQ(state["current"], c.current)
        << c.hotkey << " against " << (c.entry_binding ? c.entry_binding : "none");
  }
  TestApp t;
  EXPECT_FALSE(t.call("get_desktop_shortcut", {{"hotkey", nullptr}}).contains("current"));
  // A number is neither a string nor null, so the call fails; run() is used here to look at the
  // outcome itself.
  EXPECT_FALSE(t.table.run("get_desktop_shortcut", {{"hotkey", 5}}).ok);
}

// A registration that cannot be made says why, and changes nothing.
TEST(DesktopShortcut, RegistrationThatCannotBeMadeSaysWhy) {
  struct Case {
    const char* what;
    // Runs before the call, so a case can take away the one thing that the registration needs.
    std::function<void(TestApp&)> arrange;
    const char* hotkey;
    json answer;
  };
  const json no_desktop = {
      {"available", false}, {"registered", false}, {"binding", ""}, {"command", kTrigger}};
  // "Ctrl+Shift" does not parse, and the message carries the reason from parse_hotkey, so its
  // wording is not fixed here. Ctrl+É does parse but has no name on the desktop, which gives a
  // different message. An empty trigger command makes "available" false even though the desktop
  // offers shortcuts, because an entry would have nothing to run.
  const Case cases[] = {
      {"not a hotkey", [](TestApp&) {}, "Ctrl+Shift",
       with(with(unregistered(), "current", false), "error",
            "\"Ctrl+Shift\" is not a hotkey: " + parse_hotkey("Ctrl+Shift").error)},
      {"a key the desktop cannot name", [](TestApp&) {}, "Ctrl+É",
       with(with(unregistered(), "current", false), "error",
            "The desktop's keyboard shortcuts cannot use Ctrl+É.")},
      {"the desktop refuses", [](TestApp& t) { t.platform.desktop.refuse_writes = true; }, "Ctrl+Alt+W",
       with(with(unregistered(), "current", false), "error",
            "The desktop did not accept the keyboard shortcut.")},
      {"no such shortcuts here", [](TestApp& t) { t.platform.desktop.offered = false; }, "Ctrl+Alt+W",
       with(with(no_desktop, "current", false), "error",
            "This desktop offers no keyboard shortcuts Wordloom can set.")},
      {"no trigger command", [](TestApp& t) { t.platform.trigger = ""; }, "Ctrl+Alt+W",
       with(with(with(no_desktop, "command", ""), "current", false), "error",
            "This desktop offers no keyboard shortcuts Wordloom can set.")},
  };
  for (const Case& c : cases) {
    TestApp t;
    c.arrange(t);
    // The whole answer is compared, so the error has to come together with the unchanged state.
    EXPECT_EQ(t.call("register_desktop_shortcut", {{"hotkey", c.hotkey}}), c.answer) << c.what;
    EXPECT_FALSE(t.platform.desktop.entry) << c.what;
  }
}

TEST(DesktopShortcut, RemovalTheDesktopRefusesKeepsTheEntryAndSaysSo) {
  TestApp t;
  t.platform.desktop.entry = DesktopShortcut{"[Ctrl+Alt+W]", kTrigger};
  t.platform.desktop.refuse_writes = true;
  // The answer describes what is there after the attempt: the entry is still registered, with the
  // error beside it.
  EXPECT_EQ(t.call("remove_desktop_shortcut"),
            with(registered("[Ctrl+Alt+W]"), "error",
                 "The desktop did not let Wordloom remove its keyboard shortcut."));
  EXPECT_THAT(log_messages(t), Contains("desktop shortcut: removing [Ctrl+Alt+W] FAILED"));
}

// Saving another hotkey drops an entry that binds the old one; the same hotkey in another spelling,
// or a save that leaves the hotkey alone, keeps it.
TEST(DesktopShortcut, FollowsTheSavedHotkey) {
  struct Case {
    const char* saved;
    bool kept;
    const char* logged;  // the reason given, when dropped
  };
  const Case cases[] = {
      {"Ctrl+Alt+W", true, nullptr},
      {"CommandOrControl+alt+w", true, nullptr},
      {"Ctrl+Alt+Q", false, "desktop shortcut: [Ctrl+Alt+W] no longer matches the hotkey Ctrl+Alt+Q"},
      {"", false, "desktop shortcut: [Ctrl+Alt+W] outlived the hotkey, which was cleared"},
      {"Ctrl+É", false, "desktop shortcut: [Ctrl+Alt+W] no longer matches the hotkey Ctrl+É"},
  };
  for (const Case& c : cases) {
    TestApp t;
    // The stored hotkey differs from the entry's binding, so each save below is a change, and what
    // decides is whether the entry matches the new hotkey. CommandOrControl+alt+w means the same
    // keys as [Ctrl+Alt+W] and keeps it. Ctrl+É cannot be named by the desktop, so no binding
    // matches it and the entry goes.
    t.store()->set("hotkey", "Ctrl+Shift+Space");
    t.platform.desktop.entry = DesktopShortcut{"[Ctrl+Alt+W]", kTrigger};
    // The save gives the same answer whether the entry is kept or dropped.
    EXPECT_EQ(t.call("save_settings", {{"settings", {{"hotkey", c.saved}}}}), json({{"success", true}}));
    EXPECT_EQ(t.platform.desktop.entry.has_value(), c.kept) << c.saved;
    // Dropping an entry logs two messages, the reason and the removal; keeping it must log nothing
    // about shortcuts at all.
    if (c.logged) {
      EXPECT_THAT(log_messages(t), Contains(c.logged));
      EXPECT_THAT(log_messages(t), Contains("desktop shortcut: removed [Ctrl+Alt+W]"));
    } else {
      EXPECT_THAT(log_messages(t), Not(Contains(HasSubstr("desktop shortcut"))));
    }
  }

  TestApp t;
  // The entry does not match the stored hotkey from the start and still survives the next two
  // saves: the two are compared only when the hotkey changes, so a mismatch alone does not remove
  // the entry.
  t.store()->set("hotkey", "Ctrl+Shift+Space");
  t.platform.desktop.entry = DesktopShortcut{"[Ctrl+Alt+W]", kTrigger};
  t.call("save_settings", {{"settings", {{"theme", "dark"}}}});
  EXPECT_TRUE(t.platform.desktop.entry) << "a save without a hotkey change leaves the entry alone";
  t.call("save_settings", {{"settings", {{"hotkey", "Ctrl+Shift+Space"}}}});
  EXPECT_TRUE(t.platform.desktop.entry) << "neither does a save of the same hotkey";

  // The changed hotkey now leads to a removal, and the desktop's refusal shows in the log.
  t.platform.desktop.refuse_writes = true;
  t.call("save_settings", {{"settings", {{"hotkey", "Ctrl+Alt+Q"}}}});
  EXPECT_THAT(log_messages(t), Contains("desktop shortcut: removing [Ctrl+Alt+W] FAILED"));
}

TEST(DesktopShortcut, FollowsAnImportedHotkey) {
  TestApp t;
  t.platform.desktop.entry = DesktopShortcut{"[Ctrl+Alt+W]", kTrigger};
  const auto file = t.dir.path() / "exchange.json";
  testing::write_file(file, R"({"hotkey": "Ctrl+Alt+Q"})");
  // Stands for the file picked in the dialog. No hotkey was set before, so the imported Ctrl+Alt+Q
  // is the change that drops the entry.
  t.dialogs.chosen_path = file;
  EXPECT_EQ(t.call("import_settings")["success"], true);
  EXPECT_FALSE(t.platform.desktop.entry);
  EXPECT_THAT(log_messages(t), Contains("desktop shortcut: removed [Ctrl+Alt+W]"));
}

// The running application takes in a hotkey another process saved (the command line, for one).
TEST(DesktopShortcut, FollowsAHotkeySavedByAnotherProcess) {
  TestApp t;
  // The hotkey is stored, saved and equal to the entry's binding before the shell starts, so the
  // removal awaited below can only come from the change that the other store makes.
  t.store()->set("hotkey", "Ctrl+Alt+W");
  ASSERT_TRUE(t.store()->save().ok);
  t.platform.desktop.entry = DesktopShortcut{"[Ctrl+Alt+W]", kTrigger};
  shell::AppShell shell{t.core, [] {}};
  ASSERT_TRUE(shell.start(nullptr));
  {
    // A second store on the same file plays the other process. t.store() is not told of its change
    // and can learn of it only from the file, so the new hotkey must be saved there.
    JsonStore other(t.files, t.settings_file(), std::chrono::hours(1));
    other.set("hotkey", "Ctrl+Alt+Q");
    ASSERT_TRUE(other.save().ok);
  }
  const std::string removed = "desktop shortcut: removed [Ctrl+Alt+W]";
  // Reads the log afresh on each call, because the shell writes to it while the test waits.
  auto logged = [&] {
    const auto messages = log_messages(t);
    return std::find(messages.begin(), messages.end(), removed) != messages.end();
  };
  // The running application looks at the file once a second.
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       !logged() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(10ms);
  // The wait ends with the log message or after ten seconds, and this check tells which. Ten
  // seconds leave room for several looks at the file, so a slow machine does not fail the test.
  EXPECT_TRUE(logged());
  EXPECT_FALSE(t.platform.desktop.find());
}

}  // namespace
}  // namespace wordloom
