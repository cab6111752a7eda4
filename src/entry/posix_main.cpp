// The entry point on Linux and other Unix systems, whose arguments already are UTF-8.

#include "entry/command_line.h"

int main(int argc, char** argv) {
  return wordloom::run_command_line(argc, argv);
}
