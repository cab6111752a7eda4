#include "xdg_autostart.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "build_config.h"
#include "xdg_paths.h"

namespace wordloom::posix {
namespace fs = std::filesystem;

namespace {

// The Exec value of a desktop entry: the path quoted, with the characters the quoting rules
// reserve escaped.
std::string exec_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Whether a line "key=value" of the entry turns it off.
bool turns_off(const std::string& line) {
  return line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false";
}

}  // namespace

std::optional<fs::path> XdgAutostart::entry_path() const {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / (app_id_ + ".desktop");
}

std::string XdgAutostart::entry_text() const {
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=" << build::kProductName << "\n"
       << "Comment=Rewrite the selected text in any application with an AI\n"
       << "Exec=" << exec_quoted(command_.string()) << "\n"
       << "Icon=" << app_id_ << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  return text.str();
}

std::optional<bool> XdgAutostart::enabled() {
  const auto path = entry_path();
  if (!path) return std::nullopt;
  std::ifstream entry(*path);
  if (!entry) return false;
  for (std::string line; std::getline(entry, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (turns_off(line)) return false;
  }
  return true;
}

bool XdgAutostart::set_enabled(bool on) {
  const auto path = entry_path();
  if (!path) return false;
  std::error_code error;
  if (!on) {
    fs::remove(*path, error);
    return !error;
  }
  // Replaced whole: the session never reads half an entry.
  if (!files_.ensure_directory(path->parent_path(), false).ok) return false;
  if (!files_.replace_atomically(*path, entry_text(), false).ok) return false;
  return enabled().value_or(false);
}

}  // namespace wordloom::posix
