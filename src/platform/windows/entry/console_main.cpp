// The entry point of wordloom.com, the console companion installed beside wordloom.exe. A console
// finds `wordloom` as wordloom.com first, so commands typed there (`wordloom invoke …`,
// `wordloom --version`) print to that console and return their exit status; `wordloom` alone
// starts the desktop program and returns at once.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "entry/command_line.h"
#include "windows/entry/utf8_arguments.h"

int wmain(int, wchar_t**) {
  SetConsoleOutputCP(CP_UTF8);
  // Bytes in and out as they are: in the C runtime's text mode a Ctrl+Z byte would end standard
  // input, and LF would turn into CRLF on the way out. Commands see CRLF input as LF themselves.
  for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  wordloom::windows::Utf8Arguments arguments;
  return wordloom::run_command_line(arguments.argc(), arguments.argv());
}
