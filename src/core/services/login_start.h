#pragma once
// Whether Wordloom starts when the user logs in. The desktop keeps the record (an XDG autostart
// entry, the per-user Run key); it is read each time, never remembered, so the settings window
// shows what will really happen at the next login.

#include <optional>

namespace wordloom {

class LoginStart {
 public:
  virtual ~LoginStart() = default;
  // Nothing where this system keeps no such record.
  virtual std::optional<bool> enabled() = 0;
  // Writes or removes the record; false when that failed.
  virtual bool set_enabled(bool on) = 0;
};

// A system without a record of programs started at login.
class NoLoginStart final : public LoginStart {
 public:
  std::optional<bool> enabled() override { return std::nullopt; }
  bool set_enabled(bool) override { return false; }
};

}  // namespace wordloom
