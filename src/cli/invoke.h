#pragma once
// `wordloom invoke COMMAND [JSON-ARGUMENTS]`: runs one command against the user's real store,
// with no desktop session (window requests find no window).

#include <iosfwd>
#include <string>

namespace wordloom {

// Exit status: 0 answered (JSON on `out`), 2 rejected (text on `err`).
int run_invoke(const std::string& command, const std::string& arguments_json, std::ostream& out,
               std::ostream& err);

}  // namespace wordloom
