// Key events for SendInput, by virtual-key code with the scan code of the current layout (some
// programs read one, some the other), and the key state from GetAsyncKeyState.

#include "windows/send_input_keyboard.h"

#include <windows.h>

#include <vector>

namespace wordloom::windows {

namespace {

struct KeyCode {
  WORD virtual_key;
  bool extended;  // the right-hand modifiers and the Windows keys sit on the extended keypad
};

// Left and right apart: releasing the generic code would leave the other side's key down.
constexpr KeyCode kModifiers[] = {
    {VK_LSHIFT, false}, {VK_RSHIFT, false}, {VK_LCONTROL, false}, {VK_RCONTROL, true},
    {VK_LMENU, false},  {VK_RMENU, true},   {VK_LWIN, true},      {VK_RWIN, true},
};

// An unassigned virtual key. Alt or Windows let go with nothing pressed since would open the
// focused window's menu or the Start menu; tapping this key first makes them a chord.
constexpr WORD kMaskKey = 0xE8;

bool is_down(int virtual_key) {
  return (GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

bool is_mouse_button(int virtual_key) {
  return virtual_key == VK_LBUTTON || virtual_key == VK_RBUTTON || virtual_key == VK_MBUTTON ||
         virtual_key == VK_XBUTTON1 || virtual_key == VK_XBUTTON2;
}

bool opens_a_menu(WORD virtual_key) {
  return virtual_key == VK_LMENU || virtual_key == VK_RMENU || virtual_key == VK_LWIN ||
         virtual_key == VK_RWIN;
}

KeyCode code_of(Key key) {
  switch (key) {
    case Key::Control:
      return {VK_CONTROL, false};
    case Key::Shift:
      return {VK_SHIFT, false};
    case Key::C:
      return {'C', false};
    case Key::V:
      return {'V', false};
  }
  return {0, false};
}

INPUT key_event(KeyCode code, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = code.virtual_key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code.virtual_key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (code.extended ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

// How many of `events` the system took. Input to a window of a higher integrity level (a
// program running elevated) is refused as a whole: SendInput takes none and sets
// ERROR_ACCESS_DENIED. A locked or secure desktop refuses it too.
UINT send_events(std::vector<INPUT>& events) {
  return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

}  // namespace

bool SendInputKeyboard::any_key_down() {
  // Mouse buttons have virtual-key codes too, but a held button changes no shortcut.
  for (int virtual_key = 1; virtual_key < 0xFF; ++virtual_key)
    if (!is_mouse_button(virtual_key) && is_down(virtual_key)) return true;
  return false;
}

void SendInputKeyboard::release_modifiers() {
  std::lock_guard lock(mutex_);
  std::vector<INPUT> events;
  bool menu_key_down = false;
  for (const KeyCode& modifier : kModifiers) {
    if (!is_down(modifier.virtual_key)) continue;
    menu_key_down = menu_key_down || opens_a_menu(modifier.virtual_key);
    events.push_back(key_event(modifier, /*up=*/true));
  }
  if (events.empty()) return;
  if (menu_key_down)
    events.insert(events.begin(), {key_event({kMaskKey, false}, false), key_event({kMaskKey, false}, true)});
  send_events(events);
}

bool SendInputKeyboard::send(Key key, KeyDirection direction) {
  std::lock_guard lock(mutex_);
  const KeyCode code = code_of(key);
  if (code.virtual_key == 0) return false;
  std::vector<INPUT> events;
  if (direction != KeyDirection::Release) events.push_back(key_event(code, /*up=*/false));
  if (direction != KeyDirection::Press) events.push_back(key_event(code, /*up=*/true));
  const UINT sent = send_events(events);
  if (sent == events.size()) return true;
  // A click cut after its press would leave the key down.
  if (direction == KeyDirection::Click && sent == 1) {
    std::vector<INPUT> release{events.back()};
    send_events(release);
  }
  return false;
}

}  // namespace wordloom::windows
