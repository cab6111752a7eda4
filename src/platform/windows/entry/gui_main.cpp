// The entry point of wordloom.exe, a desktop program without a console window of its own. A
// command given to it from a console (`wordloom.exe invoke …`) still prints there.

#include <windows.h>

#include <cstdio>

#include "entry/command_line.h"
#include "windows/entry/utf8_arguments.h"

namespace {

// Sends standard output and error to the console of the program that started this one, if any.
void attach_parent_console() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  SetConsoleOutputCP(CP_UTF8);
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wordloom::windows::Utf8Arguments arguments;
  if (arguments.argc() > 1) attach_parent_console();
  return wordloom::run_command_line(arguments.argc(), arguments.argv());
}
