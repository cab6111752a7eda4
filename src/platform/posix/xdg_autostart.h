#pragma once
// Starting at login on desktops that follow the XDG autostart rules: an entry
// $XDG_CONFIG_HOME/autostart/<app id>.desktop (default ~/.config/autostart) that the session runs
// at login. An entry marked Hidden=true, or disabled through GNOME's key, does not start it.

#include <filesystem>
#include <string>

#include "services/file_io.h"
#include "services/login_start.h"

namespace wordloom::posix {

class XdgAutostart final : public LoginStart {
 public:
  // `command`: the executable the entry runs; `files` writes the entry.
  XdgAutostart(std::string app_id, std::filesystem::path command, FileIo& files)
      : app_id_(std::move(app_id)), command_(std::move(command)), files_(files) {}
  std::optional<bool> enabled() override;
  bool set_enabled(bool on) override;

 private:
  std::optional<std::filesystem::path> entry_path() const;
  std::string entry_text() const;

  std::string app_id_;
  std::filesystem::path command_;
  FileIo& files_;
};

}  // namespace wordloom::posix
