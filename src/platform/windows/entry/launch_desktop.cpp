// The desktop side of the console companion: it starts wordloom.exe from its own folder with the
// same arguments and returns without waiting.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/desktop.h"
#include "win32/wide_text.h"
#include "windows/webview2/webview2_loader.h"

namespace wordloom {

int run_desktop(int, char**) {
  const std::filesystem::path folder = windows::executable_folder();
  if (folder.empty()) {
    std::fprintf(stderr, "wordloom: cannot find the folder this program was started from\n");
    return 1;
  }
  const std::wstring program = (folder / L"wordloom.exe").wstring();

  // The same command line, with the desktop program's name in front.
  std::wstring command_line = L"\"" + program + L"\"";
  const wchar_t* rest = GetCommandLineW();
  bool quoted = false;
  for (; *rest && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest) {
    if (*rest == L'"') quoted = !quoted;
  }
  command_line += rest;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "wordloom: cannot start %s: %s\n", win32::to_utf8(program).c_str(),
                 win32::windows_error_text(GetLastError()).c_str());
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

}  // namespace wordloom
