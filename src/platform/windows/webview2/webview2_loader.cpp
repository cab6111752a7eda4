// Loading WebView2Loader.dll and its one entry point the host needs.

#include "windows/webview2/webview2_loader.h"

#include <vector>

#include "win32/wide_text.h"

namespace wordloom::windows {

std::filesystem::path executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

WebView2Loader load_webview2_loader(const std::filesystem::path& folder) {
  WebView2Loader loader;
  const std::filesystem::path path = std::filesystem::absolute(folder) / L"WebView2Loader.dll";
  // The loader's own dependencies come from its folder and the system, never the current folder.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) {
    loader.error = "WebView2Loader.dll could not be loaded from " + win32::to_utf8(folder.wstring()) + " (" +
                   win32::windows_error_text(GetLastError()) + ")";
    return loader;
  }
  FARPROC entry = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (!entry) {
    loader.error = "WebView2Loader.dll in " + win32::to_utf8(folder.wstring()) +
                   " has no CreateCoreWebView2EnvironmentWithOptions";
    return loader;
  }
  // Through void(*)(), the one function pointer type every other converts to without a warning.
  loader.create_environment =
      reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void (*)()>(entry));
  return loader;
}

}  // namespace wordloom::windows
