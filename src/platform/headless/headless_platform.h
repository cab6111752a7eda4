#pragma once
// The platform as the command line sees it: no desktop session, no windows. Window requests
// find nothing, the clipboard is empty, keystrokes and dialogs are unavailable; the settings,
// the log, the file system and the network are the user's real ones.

#include <memory>

#include "services/platform.h"

namespace wordloom::headless {

class HeadlessWindows final : public WindowShell {
 public:
  bool exists(std::string_view) override { return false; }
  bool is_visible(std::string_view) override { return false; }
  bool create_floating_window() override { return false; }
  void show_settings_window() override {}
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  void focus(std::string_view) override {}
  void close(std::string_view) override {}
  std::optional<Point> cursor_position() override { return std::nullopt; }
  std::optional<Rect> current_monitor(std::string_view) override { return std::nullopt; }
  std::optional<Size> inner_size(std::string_view) override { return std::nullopt; }
  void set_position(std::string_view, Point) override {}
  bool emit(std::string_view, const nlohmann::json&) override { return false; }
};

class HeadlessShortcut final : public Shortcut {
 public:
  HeadlessShortcut() {
    set_status({ShortcutMechanism::Unavailable, ShortcutState::NoHotkey, "",
                "no desktop session here: the running Wordloom registers the hotkey"});
  }
  ShortcutResult replace(const std::string&) override {
    // The running desktop copy registers the stored hotkey at its next start.
    return {false, "no desktop session"};
  }
};

class HeadlessClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override { return std::nullopt; }
  bool write_text(const std::string&) override { return false; }
  bool write_html(const std::string&, const std::string&) override { return false; }
  ClipboardSnapshot snapshot() override { return {}; }
  bool restore(const ClipboardSnapshot&) override { return false; }
};

class HeadlessKeyboard final : public Keyboard {
 public:
  bool any_key_down() override { return false; }
  void release_modifiers() override {}
  bool send(Key, KeyDirection) override { return false; }
};

class HeadlessForegroundWindow final : public ForegroundWindow {
 public:
  std::optional<ForegroundInfo> query() override { return std::nullopt; }
};

class HeadlessDialogs final : public Dialogs {
 public:
  void message(MessageKind, const std::string&, const std::string&) override {}
  bool ask(MessageKind, const std::string&, const std::string&) override { return false; }
  std::optional<std::filesystem::path> save_file(const std::string&, const std::string&,
                                                 const FileFilter&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> open_file(const std::string&, const FileFilter&) override {
    return std::nullopt;
  }
};

class HeadlessOpener final : public Opener {
 public:
  OpenFailure open_url(const std::string&) override { return "there is no desktop to open it on"; }
  bool open_path(const std::filesystem::path&) override { return false; }
};

// The user's real settings folder, log and network, and no desktop.
std::unique_ptr<Platform> make_platform();

}  // namespace wordloom::headless
