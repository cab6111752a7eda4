// The hotkey text grammar: which texts name which combination, and which are refused.

#include "hotkey.h"
#include "hotkey_trigger.h"

#include <gtest/gtest.h>

namespace wordloom {
namespace {

struct Accepted {
  const char* text;
  unsigned modifiers;
  const char* key;
};

class HotkeyAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(HotkeyAccepted, ReadsTheCombination) {
  const Accepted& c = GetParam();
  HotkeyParse parsed = parse_hotkey(c.text);
  ASSERT_TRUE(parsed.hotkey) << c.text << ": " << parsed.error;
  EXPECT_EQ(parsed.hotkey->modifiers, c.modifiers) << c.text;
  EXPECT_EQ(parsed.hotkey->key, c.key) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, HotkeyAccepted,
    ::testing::Values(
        // The default and the page's presets.
        Accepted{"CmdOrCtrl+Shift+Space", kModCtrl | kModShift, "Space"},
        Accepted{"CommandOrControl+Shift+T", kModCtrl | kModShift, "T"},
        Accepted{"CommandOrControl+Alt+Space", kModCtrl | kModAlt, "Space"},
        // Every modifier spelling, in any order and any letter case.
        Accepted{"Ctrl+Alt+K", kModCtrl | kModAlt, "K"}, Accepted{"Control+K", kModCtrl, "K"},
        Accepted{"shift+ctrl+k", kModCtrl | kModShift, "K"}, Accepted{"Option+K", kModAlt, "K"},
        Accepted{"Super+K", kModSuper, "K"}, Accepted{"Cmd+K", kModSuper, "K"},
        Accepted{"Command+K", kModSuper, "K"}, Accepted{"Meta+K", kModSuper, "K"},
        Accepted{"Ctrl+Ctrl+K", kModCtrl, "K"},
        // Keys: letters, digits, function keys, named keys as the page records them.
        Accepted{"Alt+7", kModAlt, "7"}, Accepted{"F5", 0, "F5"}, Accepted{"Ctrl+F24", kModCtrl, "F24"},
        Accepted{"Ctrl+f12", kModCtrl, "F12"}, Accepted{"Ctrl+ArrowUp", kModCtrl, "Up"},
        Accepted{"Ctrl+Down", kModCtrl, "Down"}, Accepted{"Alt+Enter", kModAlt, "Enter"},
        Accepted{"Alt+Return", kModAlt, "Enter"}, Accepted{"Ctrl+Esc", kModCtrl, "Escape"},
        Accepted{"Ctrl+Backspace", kModCtrl, "Backspace"}, Accepted{"Ctrl+PageDown", kModCtrl, "PageDown"},
        Accepted{"Ctrl+Tab", kModCtrl, "Tab"}, Accepted{"Ctrl+AudioVolumeUp", kModCtrl, "VolumeUp"},
        Accepted{"Ctrl+Numpad5", kModCtrl, "Num5"}, Accepted{"Ctrl+numadd", kModCtrl, "NumAdd"},
        // Characters a keyboard reports with Shift held, and the "+" key itself.
        Accepted{"CommandOrControl+Shift+!", kModCtrl | kModShift, "!"},
        Accepted{"Ctrl+Shift+É", kModCtrl | kModShift, "É"}, Accepted{"Ctrl+Plus", kModCtrl, "+"},
        Accepted{"CommandOrControl+Shift++", kModCtrl | kModShift, "+"}, Accepted{"Ctrl+-", kModCtrl, "-"},
        // Spaces around the parts, as in the settings page's display form.
        Accepted{"Ctrl + Shift + Space", kModCtrl | kModShift, "Space"}));

struct Refused {
  const char* text;
  const char* error;
};

class HotkeyRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(HotkeyRefused, SaysWhy) {
  HotkeyParse parsed = parse_hotkey(GetParam().text);
  EXPECT_FALSE(parsed.hotkey) << GetParam().text;
  EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, HotkeyRefused,
    ::testing::Values(
        Refused{"", "empty hotkey"}, Refused{"   ", "empty hotkey"},
        Refused{"Ctrl+Shift", "hotkey \"Ctrl+Shift\" has no key, only modifiers"},
        Refused{"Ctrl+", "hotkey \"Ctrl+\" has no key after the last \"+\""},
        Refused{"Ctrl++Shift+A", "hotkey \"Ctrl++Shift+A\" has an empty part"},
        Refused{"A+B", "hotkey \"A+B\" names more than one key"},
        Refused{"Hyper+A", "unknown modifier \"Hyper\""}, Refused{"Ctrl+F25", "unknown key \"F25\""},
        Refused{"CtrlLeft+A", "unknown modifier \"CtrlLeft\""}, Refused{"Ctrl+Dead", "unknown key \"Dead\""},
        // Bytes that are no character: a lead byte without its continuation byte, an overlong form.
        Refused{"Ctrl+\xCDO", "unknown key \"\xCDO\""},
        Refused{"Ctrl+\xC0\xAF", "unknown key \"\xC0\xAF\""}));

// The editing keys every application needs, which Wordloom also types itself: never a hotkey,
// whatever the spelling. The combinations next to them stay free.
TEST(HotkeyEditingKeys, AreRefusedSayingWhyAndTheirNeighboursAreNot) {
  const std::pair<const char*, const char*> refused[] = {
      {"CommandOrControl+C", "Ctrl+C"}, {"Ctrl+X", "Ctrl+X"},           {"control+v", "Ctrl+V"},
      {"CmdOrCtrl+A", "Ctrl+A"},        {"Ctrl+Z", "Ctrl+Z"},           {"Ctrl+Y", "Ctrl+Y"},
      {"Shift+Insert", "Shift+Insert"}, {"Ctrl+Insert", "Ctrl+Insert"}, {"Ctrl+Shift+Insert", "Ctrl+Shift+Insert"},
      // With Shift: terminals copy and paste with it, and Ctrl+Shift+Z is redo.
      {"Ctrl+Shift+C", "Ctrl+Shift+C"}, {"Shift+Ctrl+V", "Ctrl+Shift+V"}, {"Ctrl+Shift+Z", "Ctrl+Shift+Z"},
  };
  for (const auto& [text, shown] : refused) {
    const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(text));
    EXPECT_FALSE(parsed.hotkey) << text;
    EXPECT_TRUE(parsed.editing_key) << text;
    EXPECT_EQ(parsed.error, std::string(shown) +
                                " is an editing key (copy, cut, paste, select all, undo, redo) that every "
                                "application needs, so it cannot be the hotkey")
        << text;
    EXPECT_EQ(refused_hotkey_setting(text), parsed.error) << text;
  }
  for (const char* text : {"Ctrl+Alt+C", "Ctrl+Alt+V", "Alt+C", "Shift+C", "Ctrl+Super+C", "Ctrl+B",
                           // The logo key (Cmd) copies on no desktop Wordloom runs on.
                           "Cmd+C", "Super+Shift+V",
                           "Ctrl+Shift+Space", "Alt+Insert", "Insert", "Ctrl+Delete", "C"}) {
    const HotkeyParse parsed = parse_hotkey(text);
    EXPECT_TRUE(parsed.hotkey) << text << ": " << parsed.error;
    EXPECT_FALSE(parsed.editing_key) << text;
    EXPECT_EQ(refused_hotkey_setting(text), std::nullopt) << text;
  }
  // A text that does not read is no editing key: it is kept, and Wordloom runs without a hotkey.
  EXPECT_EQ(refused_hotkey_setting("Hyper+C"), std::nullopt);
  EXPECT_EQ(refused_hotkey_setting(""), std::nullopt);
}

TEST(HotkeyRewrite, RenamesTheLongModifierNamesEverywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"CommandOrControl+Shift+T", "CmdOrCtrl+Shift+T"},
      {"Control+Alt+K", "Ctrl+Alt+K"},
      {"Command+K", "Cmd+K"},
      {"ControlLeft+A", "CtrlLeft+A"},
      {"CmdOrCtrl+Shift+Space", "CmdOrCtrl+Shift+Space"},
  };
  for (const auto& [text, rewritten] : cases) EXPECT_EQ(rewrite_hotkey_text(text), rewritten) << text;
}

TEST(HotkeyRewrite, LongAndShortSpellingsNameTheSameCombination) {
  const auto expected = parse_hotkey("CmdOrCtrl+Shift+T").hotkey;
  ASSERT_TRUE(expected);
  // The renamings match exact letter case; names are read in any: a long name the renamings cut
  // in half still names the Control key.
  for (const char* text : {"CommandOrControl+Shift+T", "commandOrControl+Shift+T", "CommandOrcontrol+Shift+T",
                           "CommandorControl+Shift+T", "COMMANDORCONTROL+Shift+T"})
    EXPECT_EQ(parse_hotkey(rewrite_hotkey_text(text)).hotkey, expected) << text;
}

TEST(HotkeyText, IsCanonicalAndReadsBack) {
  for (const char* text : {"CmdOrCtrl+Shift+Space", "shift+alt+ctrl+super+f3", "Ctrl+Shift++", "Alt+É"}) {
    auto parsed = parse_hotkey(text);
    ASSERT_TRUE(parsed.hotkey) << text;
    EXPECT_EQ(parse_hotkey(hotkey_text(*parsed.hotkey)).hotkey, parsed.hotkey) << text;
  }
  EXPECT_EQ(hotkey_text(*parse_hotkey("shift+alt+ctrl+super+f3").hotkey), "Ctrl+Shift+Alt+Super+F3");
}

// The trigger a desktop's shortcut portal is asked for: modifiers in its names, the key's keysym name.
TEST(HotkeyTrigger, NamesTheKeysAsDesktopsDo) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"CmdOrCtrl+Shift+Space", "CTRL+SHIFT+space"},
      {"Super+Alt+Shift+Ctrl+K", "CTRL+SHIFT+ALT+LOGO+k"},  // letters by their unshifted keysym
      {"Ctrl+7", "CTRL+7"},
      {"F5", "F5"},
      {"Ctrl+F24", "CTRL+F24"},
      {"Ctrl+Numpad5", "CTRL+KP_5"},
      {"Ctrl+NumAdd", "CTRL+KP_Add"},
      {"Alt+Enter", "ALT+Return"},
      {"Ctrl+Backspace", "CTRL+BackSpace"},
      {"Ctrl+PageUp", "CTRL+Page_Up"},
      {"Ctrl+ArrowLeft", "CTRL+Left"},
      {"PrintScreen", "Print"},
      {"Ctrl+ContextMenu", "CTRL+Menu"},
      {"Ctrl+AudioVolumeUp", "CTRL+XF86AudioRaiseVolume"},
      {"MediaPlayPause", "XF86AudioPlay"},
      // Characters: their keysym names, the "+" key included.
      {"Ctrl+Shift++", "CTRL+SHIFT+plus"},
      {"Ctrl+-", "CTRL+minus"},
      {"Ctrl+Shift+!", "CTRL+SHIFT+exclam"},
      {"Alt+\\", "ALT+backslash"},
      {"Alt+~", "ALT+asciitilde"},
      // Keys beyond ASCII have no name here: the desktop lets the user choose.
      {"Ctrl+Shift+É", std::nullopt},
      {"Ctrl+€", std::nullopt},
  };
  for (const auto& [text, trigger] : cases) {
    const auto parsed = parse_hotkey(rewrite_hotkey_text(text));
    ASSERT_TRUE(parsed.hotkey) << text;
    EXPECT_EQ(hotkey_trigger(*parsed.hotkey), trigger) << text;
  }
}

TEST(HotkeyTrigger, EveryNamedKeyAndAsciiCharacterHasOne) {
  for (const std::string& key : hotkey_key_names()) EXPECT_TRUE(hotkey_trigger({kModCtrl, key})) << key;
  for (char c = '!'; c <= '~'; ++c) {
    // With Alt too: Ctrl with C, X, V, A, Z or Y alone is an editing key.
    const auto parsed = parse_hotkey(std::string("Ctrl+Alt+") + c);
    ASSERT_TRUE(parsed.hotkey) << c;
    const auto trigger = hotkey_trigger(*parsed.hotkey);
    ASSERT_TRUE(trigger) << c;
    // Names only: a bare punctuation mark would clash with the "+" between the parts.
    EXPECT_EQ(trigger->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_+"),
              std::string::npos)
        << c << " -> " << *trigger;
  }
}

}  // namespace
}  // namespace wordloom
