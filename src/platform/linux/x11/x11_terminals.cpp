/*
 * Decides whether a window belongs to a terminal emulator by looking up the names in its class
 * hint, without regard to case, in a fixed list.
 */
#include "x11_terminals.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace wordloom::x11 {

namespace {

// The one list of terminal emulators, by the lower-cased names their windows carry in their class hint.
constexpr std::array<std::string_view, 23> kTerminalClasses = {
    "xterm",
    "uxterm",
    "gnome-terminal",
    "gnome-terminal-server",
    "konsole",
    "xfce4-terminal",
    "mate-terminal",
    "lxterminal",
    "tilix",
    "terminator",
    "alacritty",
    "kitty",
    "urxvt",
    "rxvt",
    "urxvt-unicode",
    "st",
    "st-256color",
    "wezterm",
    "org.wezfurlong.wezterm",
    "foot",
    "footclient",
    "qterminal",
    "terminology",
};

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

// The whole name must match: "XTerm" is found as "xterm", but "xterm-dev" is not. New entries in
// the list must be lower case.
bool is_terminal_class(std::string_view name) {
  if (name.empty()) return false;
  const std::string key = lower(name);
  return std::find(kTerminalClasses.begin(), kTerminalClasses.end(), key) != kTerminalClasses.end();
}

bool is_terminal(const ForegroundInfo& info) {
  return is_terminal_class(info.window_class) || is_terminal_class(info.window_instance);
}

}  // namespace wordloom::x11
