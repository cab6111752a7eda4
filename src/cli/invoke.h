#pragma once
// `wordloom invoke COMMAND [JSON-ARGUMENTS | -]`: runs one command against the user's real store,
// with no desktop session (window requests find no window).

#include <iosfwd>
#include <string>

namespace wordloom {

// Exit status: 0 answered (JSON on `out`), 2 rejected or not JSON (text on `err`). Empty
// arguments mean none.
int run_invoke(const std::string& command, const std::string& arguments_json, std::ostream& out,
               std::ostream& err);

// The same with the JSON arguments read from `arguments` (standard input for "-"), which keeps
// keys and long texts off the command line. Empty input is not JSON.
int run_invoke(const std::string& command, std::istream& arguments, std::ostream& out, std::ostream& err);

}  // namespace wordloom
