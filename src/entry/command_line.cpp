// What Wordloom does with its command line: the desktop application, or one command. Each
// system's entry point (entry/posix_main.cpp, the Windows entries) hands its arguments here as UTF-8.

#include <cstring>
#include <iostream>
#include <string>

#include "app/desktop.h"
#include "build_config.h"
#include "cli/invoke.h"
#include "entry/command_line.h"

namespace {

constexpr int kUsageError = 64;

void print_help(std::ostream& out) {
  out << "Usage:\n"
         "  wordloom                              start Wordloom in the tray\n"
         "  wordloom invoke COMMAND [JSON-ARGS]   run one command and print its JSON answer\n"
         "  wordloom --version                    print the version\n"
         "  wordloom --help                       print this help\n"
         "\n"
         "invoke exits with 0 when the command answered and 2 when it was rejected\n"
         "(the reason goes to standard error). Example:\n"
         "  wordloom invoke get_settings\n"
         "  wordloom invoke toggle_action_favorite '{\"actionId\": \"rewrite\"}'\n";
}

}  // namespace

int wordloom::run_command_line(int argc, char** argv) {
  if (argc >= 2) {
    const std::string first = argv[1];
    if (first == "--version" || first == "-V") {
      std::cout << wordloom::build::kProductName << " " << wordloom::build::kVersion << "\n";
      return 0;
    }
    if (first == "--help" || first == "-h") {
      print_help(std::cout);
      return 0;
    }
    if (first == "invoke") {
      if (argc < 3 || argc > 4) {
        print_help(std::cerr);
        return kUsageError;
      }
      return wordloom::run_invoke(argv[2], argc == 4 ? argv[3] : "", std::cout, std::cerr);
    }
  }
  return wordloom::run_desktop(argc, argv);
}
