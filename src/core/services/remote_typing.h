#pragma once
// Typing into whichever window has the focus through the desktop itself, where simulated keys of
// an X11 client do not reach (a Wayland window). The desktop asks the user once; the permission is
// remembered by the platform, so later pastes type without asking.

#include <string>

namespace wordloom {

// What asking the desktop for permission came to.
struct RemoteTypingResult {
  bool ok = false;
  std::string error;  // why not, in words for the user; "" when ok
  // Allowed for later runs too. False when the permission could not be kept (the desktop gave
  // none to keep, or the secret store refused it): the desktop asks again after a restart.
  bool remembered = false;
};

class RemoteTyping {
 public:
  virtual ~RemoteTyping() = default;
  // Whether the desktop offers to type for Wordloom at all.
  virtual bool available() = 0;
  // Whether the user has allowed it: a permission is in use now or remembered for the next start.
  virtual bool allowed() = 0;
  // Asks the desktop, which may show the user a dialog; waits a bounded time for the answer.
  // Never on the UI thread. Already allowed in this run: ok, remembered as it was then.
  virtual RemoteTypingResult allow() = 0;
  // Types the paste chord (Ctrl+V) into the window that has the focus; false when that failed.
  // Never on the UI thread.
  virtual bool type_paste() = 0;
};

// A system whose desktop does not type for programs.
class NoRemoteTyping final : public RemoteTyping {
 public:
  bool available() override { return false; }
  bool allowed() override { return false; }
  RemoteTypingResult allow() override { return {false, "This desktop cannot paste for Wordloom."}; }
  bool type_paste() override { return false; }
};

}  // namespace wordloom
