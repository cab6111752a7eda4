#include "linux_platform.h"

#include "build_config.h"
#include "x11_services.h"

namespace wordloom::gtk {

LinuxPlatform::LinuxPlatform(LinuxOptions options)
    : paths_(build::kAppId),
      http_(make_http_client()),
      web_(bridge_, opener_, options.automation),
      windows_(web_, bridge_),
      clipboard_(make_x11_clipboard()),
      keyboard_(make_x11_keyboard()),
      foreground_(make_x11_foreground_window()) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<LinuxPlatform> make_platform(LinuxOptions options) {
  return std::make_unique<LinuxPlatform>(options);
}

}  // namespace wordloom::gtk
