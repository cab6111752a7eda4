#pragma once
// Runs Wordloom with its command line (UTF-8 arguments, argv[0] first); returns the exit status.

namespace wordloom {
int run_command_line(int argc, char** argv);
}
