/*
 * Wires the platform's services together: the web view host borrows the dialogs, opener and task
 * runner, and the windows borrow that host.
 */
#include "windows/windows_platform.h"

#include "build_config.h"
#include "host_system.h"

namespace wordloom::windows {

namespace {

// WebView2 keeps its profile beside the log, in the local (not roaming) application data.
WebView2HostConfig web_config(Paths& paths, const WindowsOptions& options) {
  // Without a log folder, `user_data_folder` keeps its default.
  WebView2HostConfig config;
  if (auto logs = paths.log_dir()) config.user_data_folder = logs->parent_path() / L"WebView2";
  config.debug = options.debug;
  return config;
}

}  // namespace

// Members initialise in the header's declaration order, so whatever `host_` borrows must stay
// declared above it; `ui` must outlive the posted-task callback.
WindowsPlatform::WindowsPlatform(UiThread& ui, WindowsOptions options)
    : paths_(make_system_paths(build::kAppId)),
      files_(make_system_files()),
      http_(make_http_client()),
      host_(web_config(*paths_, options), dialogs_, opener_, dialog_tasks_,
            [&ui](std::function<void()> task) { ui.post(std::move(task)); }),
      windows_(ui, host_),
      shortcut_(ui) {}

// Reverse declaration order destroys `windows_` before the `host_` it refers to.
WindowsPlatform::~WindowsPlatform() = default;

}  // namespace wordloom::windows
