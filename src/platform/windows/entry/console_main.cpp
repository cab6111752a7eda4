// The entry point of wordloom.com, the console companion installed beside wordloom.exe. A console
// finds `wordloom` as wordloom.com first, so commands typed there (`wordloom invoke …`,
// `wordloom --version`) print to that console and return their exit status; `wordloom` alone
// starts the desktop program and returns at once.

#include <windows.h>

#include "entry/command_line.h"
#include "windows/entry/utf8_arguments.h"

int wmain(int, wchar_t**) {
  SetConsoleOutputCP(CP_UTF8);
  wordloom::windows::Utf8Arguments arguments;
  return wordloom::run_command_line(arguments.argc(), arguments.argv());
}
