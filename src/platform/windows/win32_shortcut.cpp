// The global shortcut on Windows: the hotkey grammar's keys as virtual keys, and the one
// registration on the UI thread.

#include "windows/win32_shortcut.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

// The same id goes to RegisterHotKey, comes back as the wparam of WM_HOTKEY and is used again to
// unregister, so the three uses must agree.
constexpr int kHotkeyId = 1;

// Named keys of the grammar whose virtual key is fixed (F1..F24 and Num0..Num9 are computed).
constexpr std::array<std::pair<std::string_view, UINT>, 30> kNamedKeys{{
    {"Space", VK_SPACE},
    {"Tab", VK_TAB},
    {"Enter", VK_RETURN},
    {"Escape", VK_ESCAPE},
    {"Backspace", VK_BACK},
    {"Delete", VK_DELETE},
    {"Insert", VK_INSERT},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
    {"Left", VK_LEFT},
    {"Right", VK_RIGHT},
    {"PrintScreen", VK_SNAPSHOT},
    {"Pause", VK_PAUSE},
    {"ContextMenu", VK_APPS},
    {"NumAdd", VK_ADD},
    {"NumSubtract", VK_SUBTRACT},
    {"NumMultiply", VK_MULTIPLY},
    {"NumDivide", VK_DIVIDE},
    {"NumDecimal", VK_DECIMAL},
    {"VolumeUp", VK_VOLUME_UP},
    {"VolumeDown", VK_VOLUME_DOWN},
    {"VolumeMute", VK_VOLUME_MUTE},
    {"MediaNextTrack", VK_MEDIA_NEXT_TRACK},
    {"MediaPreviousTrack", VK_MEDIA_PREV_TRACK},
    {"MediaStop", VK_MEDIA_STOP},
    {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE},
}};

// "F7" -> 7, "Num3" -> 3 for keys of the form prefix + number; nothing otherwise.
std::optional<unsigned> numbered(std::string_view key, std::string_view prefix) {
  // The bare prefix is refused, so the key "F" falls through to the letter rule in virtual_key
  // instead of counting as a function key without a number.
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return std::nullopt;
  unsigned number = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    // Decimal digits from left to right: "F12" gives 1, then 1 * 10 + 2 = 12.
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

// Tries the fixed names first, then the numbered keys, then letters and digits, and asks the
// keyboard layout last. Names match exactly, including case.
std::optional<UINT> virtual_key(const std::string& key) {
  for (const auto& [name, code] : kNamedKeys)
    if (name == key) return code;
  // The F keys have consecutive codes, so "F7" is VK_F1 + 6. "F25" fails the range test, matches
  // no later rule and ends as nothing, because it is longer than one UTF-16 unit.
  if (auto n = numbered(key, "F"); n && *n >= 1 && *n <= 24) return VK_F1 + (*n - 1);
  if (auto n = numbered(key, "Num"); n && *n <= 9) return VK_NUMPAD0 + *n;
  // Letters and digits have virtual keys of their own code on every layout.
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
    return static_cast<UINT>(key[0]);
  // Any other character ("+", ",", "é"): the key that types it on the current layout. The shift
  // state it would need is not added: the hotkey's own modifiers say which ones to hold, as on X11.
  const std::wstring wide = win32::to_wide(key);
  if (wide.size() != 1) return std::nullopt;  // beyond the Basic Multilingual Plane: no key types it
  const SHORT scan = VkKeyScanW(wide[0]);
  if (scan == -1) return std::nullopt;
  // The low byte is the virtual key, the high byte the shift state. On a US layout "+" and "="
  // therefore give the same key.
  return static_cast<UINT>(LOBYTE(scan));
}

}  // namespace

std::optional<Win32Hotkey> win32_hotkey(const Hotkey& hotkey) {
  const auto key = virtual_key(hotkey.key);
  if (!key) return std::nullopt;
  // Starts without modifiers and adds one MOD_* bit for each one held: Ctrl+Shift gives
  // MOD_CONTROL | MOD_SHIFT.
  Win32Hotkey result{0, *key};
  if (hotkey.modifiers & kModCtrl) result.modifiers |= MOD_CONTROL;
  if (hotkey.modifiers & kModShift) result.modifiers |= MOD_SHIFT;
  if (hotkey.modifiers & kModAlt) result.modifiers |= MOD_ALT;
  if (hotkey.modifiers & kModSuper) result.modifiers |= MOD_WIN;
  return result;
}

Win32Shortcut::Win32Shortcut(UiThread& ui) : ui_(ui) {
  // Windows delivers messages to the thread that created the window, so it has to be made on the
  // UI thread for its loop to see WM_HOTKEY.
  auto made = ui_.invoke(
      [this]() -> std::string {
        // An exception is turned into text here and thrown again on the constructing thread. An
        // empty string means the window was made.
        try {
          window_ = std::make_unique<HandlerWindow>(
              HandlerWindow::Kind::MessageOnly, L"Wordloom.Hotkey",
              [this](UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
                if (message != WM_HOTKEY || wparam != kHotkeyId) return std::nullopt;
                notify_pressed();
                return 0;
              });
          return {};
        } catch (const std::exception& e) {
          return e.what();
        }
      },
      kUiAnswerLimit);
  if (!made) throw std::runtime_error("the hotkey window cannot be made: the UI thread did not answer");
  if (!made->empty()) throw std::runtime_error(*made);
}

Win32Shortcut::~Win32Shortcut() {
  ui_.invoke(
      [this] {
        // The hotkey goes first: unregistering needs the handle of a window that still exists.
        release();
        window_.reset();
      },
      kUiAnswerLimit);
}

ShortcutResult Win32Shortcut::replace(const std::string& hotkey) {
  // Registration and release both run on the UI thread, since a hotkey can only be unregistered by
  // the thread that registered it.
  auto result = ui_.invoke([&] { return register_on_ui_thread(hotkey); }, kUiAnswerLimit);
  if (!result) {
    const ShortcutResult failed{false, "the hotkey cannot be changed: the UI thread did not answer"};
    set_status({ShortcutMechanism::System, ShortcutState::Failed, "", failed.error});
    return failed;
  }
  return *result;
}

ShortcutResult Win32Shortcut::register_on_ui_thread(const std::string& text) {
  release();
  // An empty text or one of spaces and tabs turns the shortcut off. That is no failure: it returns
  // the same default result as a successful registration.
  if (text.find_first_not_of(" \t") == std::string::npos) {  // no hotkey wanted
    set_status({ShortcutMechanism::System, ShortcutState::NoHotkey, "", "no hotkey"});
    return {};
  }
  // Success has already set the Bound status inside register_hotkey, so only a failure is reported
  // here.
  const ShortcutResult result = register_hotkey(text);
  if (!result.ok)
    set_status({ShortcutMechanism::System, ShortcutState::Failed, "",
                "hotkey registration failed: " + result.error});
  return result;
}

ShortcutResult Win32Shortcut::register_hotkey(const std::string& text) {
  const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(text));
  if (!parsed.hotkey) return {false, parsed.error};
  const Hotkey& hotkey = *parsed.hotkey;
  const auto keys = win32_hotkey(hotkey);
  if (!keys) return {false, "the keyboard has no key \"" + hotkey.key + "\""};

  if (!RegisterHotKey(window_->handle(), kHotkeyId, keys->modifiers | MOD_NOREPEAT, keys->virtual_key)) {
    // Read at once, before another call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
      return {false, hotkey_text(hotkey) + " is taken by another program"};
    return {false, "cannot register " + hotkey_text(hotkey) + ": " + win32::windows_error_text(error)};
  }
  // Set only after Windows accepted the hotkey, so release() never unregisters one that was
  // refused.
  registered_ = true;
  set_status({ShortcutMechanism::System, ShortcutState::Bound, hotkey_text(hotkey),
              "registered with Windows: " + hotkey_text(hotkey)});
  return {};
}

// Can be called repeatedly: without a registration it does nothing, which the first replace() and
// the destructor rely on.
void Win32Shortcut::release() {
  if (registered_) UnregisterHotKey(window_->handle(), kHotkeyId);
  registered_ = false;
}

}  // namespace wordloom::windows
