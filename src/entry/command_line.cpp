// What Wordloom does with its command line: the desktop application, or one command. Each
// system's entry point (entry/posix_main.cpp, the Windows entries) hands its arguments here as UTF-8.

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "app/desktop.h"
#include "build_config.h"
#include "cli/invoke.h"
#include "cli/run.h"
#include "cli/terminal_text.h"
#include "entry/command_line.h"

namespace {

constexpr int kUsageError = 64;

// Whether the standard stream with this descriptor (1 or 2) is a terminal.
bool is_terminal(int descriptor) {
#ifdef _WIN32
  return _isatty(descriptor) != 0;
#else
  return isatty(descriptor) == 1;
#endif
}

void print_help(std::ostream& out) {
  out << "Usage:\n"
         "  wordloom                                start Wordloom in the tray\n"
         "  wordloom run ACTION [TEXT...]           run an AI action on TEXT, or on standard input,\n"
         "                                          and print the answer as it arrives\n"
         "  wordloom run --prompt PROMPT [TEXT...]  the same with a one-time prompt\n"
         "  wordloom run --list                     list the actions\n"
         "  wordloom invoke COMMAND [JSON-ARGS]     run one command and print its JSON answer\n"
         "  wordloom invoke COMMAND -               the same, the JSON arguments read from standard input\n"
         "  wordloom trigger                        ask the running Wordloom to capture the selection and\n"
         "                                          show its window, as the hotkey does\n"
         "  wordloom --version                      print the version\n"
         "  wordloom --help                         print this help\n"
         "\n"
         "run exits with 0 when answered, 1 when the provider failed, 64 on a usage error and\n"
         "130 when stopped with Ctrl+C; 'wordloom run --help' tells more. invoke exits with 0 when\n"
         "the command answered and 2 when it was rejected (the reason goes to standard error).\n"
         "Examples:\n"
         "  printf 'teh text' | wordloom run fix-grammar\n"
         "  wordloom invoke get_settings\n"
         "  wordloom invoke toggle_action_favorite '{\"actionId\": \"rewrite\"}'\n";
}

// Set by Ctrl+C while `run` works; the request asks for it and stops.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_interrupt(int) {
  interrupted.store(true);
}

// Ctrl+C stops the running request instead of ending the process at once; a second Ctrl+C
// ends it (the handler is reset after one call).
void stop_on_interrupt() {
#ifdef _WIN32
  std::signal(SIGINT, on_interrupt);
#else
  // Without SA_RESTART, a read of standard input that Ctrl+C interrupts returns at once.
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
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
      if (argc == 4 && std::strcmp(argv[3], "-") == 0) {
        return wordloom::run_invoke(argv[2], std::cin, std::cout, std::cerr);
      }
      return wordloom::run_invoke(argv[2], argc == 4 ? argv[3] : "", std::cout, std::cerr);
    }
    if (first == "trigger") {
      if (argc != 2) {
        print_help(std::cerr);
        return kUsageError;
      }
      return wordloom::trigger_running_copy(std::cerr);
    }
    if (first == "run") {
      stop_on_interrupt();
      // An answer or a provider's error must not steer the terminal; a pipe gets the bytes as they are.
      wordloom::ControlEscaping safe_out(std::cout, is_terminal(1));
      wordloom::ControlEscaping safe_err(std::cerr, is_terminal(2));
      return wordloom::run_action(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout,
                                  std::cerr, interrupted);
    }
  }
  return wordloom::run_desktop(argc, argv);
}
