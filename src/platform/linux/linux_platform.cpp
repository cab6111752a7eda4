#include "linux_platform.h"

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

}  // namespace

LinuxPlatform::LinuxPlatform(LinuxOptions options)
    : paths_(build::kAppId),
      login_start_(build::kAppId, running_executable(), files_),
      http_(make_http_client()),
      web_(bridge_, opener_, options.automation),
      windows_(web_, bridge_),
      clipboard_(x11::make_x11_clipboard()),
      keyboard_(x11::make_x11_keyboard()),
      foreground_(x11::make_x11_foreground_window()) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<LinuxPlatform> make_platform(LinuxOptions options) {
  return std::make_unique<LinuxPlatform>(options);
}

}  // namespace wordloom::linux_desktop
