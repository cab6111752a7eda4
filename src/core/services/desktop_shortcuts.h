#pragma once
// Keyboard shortcuts the desktop itself keeps. Where the desktop holds keys back from programs (a
// Wayland session), one of them running Wordloom's trigger command is how the hotkey reaches
// Wordloom from every application. Wordloom owns at most one such entry; the user's others are
// never touched.

#include <optional>
#include <string>

#include "hotkey.h"

namespace wordloom {

struct DesktopShortcut {
  std::string binding;  // in the desktop's own notation, e.g. "<Control><Shift>space"
  std::string command;
};

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;
  // Whether this desktop offers custom keyboard shortcuts Wordloom can write.
  virtual bool available() = 0;
  // The desktop's notation of `hotkey`, or nothing when the desktop cannot name its key.
  virtual std::optional<std::string> binding_for(const Hotkey& hotkey) const = 0;
  // Wordloom's entry, if the desktop holds one; its binding as `binding_for` writes it when the
  // desktop's notation allows several spellings.
  virtual std::optional<DesktopShortcut> find() = 0;
  // Writes Wordloom's entry, making it when missing; false when the desktop refused.
  virtual bool add_or_update(const std::string& binding, const std::string& command,
                             const std::string& name) = 0;
  // Removes Wordloom's entry; true when none is left. False when the desktop refused.
  virtual bool remove() = 0;
};

// A desktop without keyboard shortcuts Wordloom can write.
class NoDesktopShortcuts final : public DesktopShortcuts {
 public:
  bool available() override { return false; }
  std::optional<std::string> binding_for(const Hotkey&) const override { return std::nullopt; }
  std::optional<DesktopShortcut> find() override { return std::nullopt; }
  bool add_or_update(const std::string&, const std::string&, const std::string&) override { return false; }
  bool remove() override { return false; }
};

}  // namespace wordloom
