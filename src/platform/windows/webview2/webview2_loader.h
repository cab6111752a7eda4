#pragma once
// Finds WebView2Loader.dll at run time (beside the executable unless told otherwise), so that a
// missing loader is an error the application can show rather than a start-up failure.

#include <filesystem>
#include <string>

#include "windows/webview2/webview2_interfaces.h"

namespace wordloom::windows {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

struct WebView2Loader {
  CreateEnvironmentFunction create_environment = nullptr;  // null when the loader is unusable
  std::string error;                                       // why, in words for the user
  explicit operator bool() const { return create_environment != nullptr; }
};

// The folder of the running executable.
std::filesystem::path executable_folder();

// Loads `folder`\WebView2Loader.dll. The library stays loaded for the life of the process: the
// environments it creates may outlive whoever asked for them.
WebView2Loader load_webview2_loader(const std::filesystem::path& folder);

}  // namespace wordloom::windows
