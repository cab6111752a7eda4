// The desktop side of the console companion: it starts wordloom.exe from its own folder with the
// same arguments and returns without waiting.

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/desktop.h"
#include "win32/wide_text.h"

namespace wordloom {

int run_desktop(int, char**) {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 1;
  std::wstring program(own, length);
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"wordloom.exe";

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
