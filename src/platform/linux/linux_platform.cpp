#include "linux_platform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "build_config.h"
#include "host_system.h"
#include "x11/x11_services.h"

namespace wordloom::linux_desktop {

namespace {

// The program the login entry starts: this one, wherever it is installed.
std::filesystem::path running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("wordloom") : path;
}

// The command-line executable that belongs to this desktop executable: beside it (the build
// folder), else in ../../bin from libexec/wordloom (an install); the bare name when neither exists.
std::filesystem::path command_line_executable() {
  const std::filesystem::path folder = running_executable().parent_path();
  std::error_code error;
  for (const auto& candidate : {folder / "wordloom", folder / ".." / ".." / "bin" / "wordloom"}) {
    if (std::filesystem::is_regular_file(candidate, error))
      return std::filesystem::weakly_canonical(candidate, error);
  }
  return "wordloom";
}

// Quoted for a shell-like command line (desktops split shortcut commands that way) only when needed.
std::string quoted_for_command_line(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The portal's shortcut where a Wayland session's desktop offers GlobalShortcuts; else the X11
// grab, which in a Wayland session hears keys only over X11 windows. X11 sessions never ask the
// portal.
std::unique_ptr<Shortcut> make_shortcut(bool wayland_session) {
  if (wayland_session) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const bool offered = portal::global_shortcuts_version(bus).has_value();
    std::unique_ptr<Shortcut> shortcut;
    if (offered) shortcut = std::make_unique<portal::PortalShortcut>(bus);
    if (bus) g_object_unref(bus);
    if (shortcut) return shortcut;
  }
  return std::make_unique<gtk::GlobalShortcut>(wayland_session);
}

// The RemoteDesktop portal types into Wayland windows; an X11 session needs no such help.
std::unique_ptr<RemoteTyping> make_remote_typing(bool wayland_session, SecretStore& secrets) {
  if (!wayland_session) return std::make_unique<NoRemoteTyping>();
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  auto remote = std::make_unique<portal::PortalRemoteTyping>(bus, true, secrets);
  if (bus) g_object_unref(bus);
  return remote;
}

// The desktop session's names, as it tells its programs ("ubuntu:GNOME").
std::string current_desktop() {
  const char* names = std::getenv("XDG_CURRENT_DESKTOP");
  return names ? names : "";
}

}  // namespace

std::string LinuxPlatform::trigger_command() const {
  return quoted_for_command_line(command_line_executable().string()) + " trigger";
}

LinuxPlatform::LinuxPlatform(LinuxOptions options)
    : options_(options),
      paths_(build::kAppId),
      login_start_(build::kAppId, running_executable(), files_),
      desktop_shortcuts_(current_desktop()),
      http_(make_http_client()),
      remote_typing_(make_remote_typing(options.wayland_session, *secrets_)),
      web_(bridge_, opener_, options.automation),
      windows_(web_, bridge_),
      shortcut_(make_shortcut(options.wayland_session)),
      clipboard_(x11::make_x11_clipboard()),
      keyboard_(x11::make_x11_keyboard()),
      foreground_(x11::make_x11_foreground_window(options.wayland_session)) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<LinuxPlatform> make_platform(LinuxOptions options) {
  return std::make_unique<LinuxPlatform>(options);
}

}  // namespace wordloom::linux_desktop
