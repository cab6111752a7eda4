#pragma once
// `wordloom run ACTION [TEXT…]`: runs one AI action (a built-in one or a custom prompt, or a
// one-time prompt) on the text given or on standard input, and writes the answer to standard
// output while it streams in.

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace wordloom {

class AppCore;

inline constexpr int kRunAnswered = 0;
inline constexpr int kRunFailed = 1;       // the provider's error (or the store's) on `err`
inline constexpr int kRunUsageError = 64;  // the command line made no sense; why on `err`
inline constexpr int kRunStopped = 130;    // `interrupted` stopped it (as a shell reports Ctrl+C)

// Runs `wordloom run` with the arguments after "run" on `core`. `interrupted` stops the request
// (the text written so far stays). `in` is read only when no text is given.
int run_action(const std::vector<std::string>& args, AppCore& core, std::istream& in, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& interrupted);

// The same on the user's real settings store, with no desktop session.
int run_action(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const std::atomic<bool>& interrupted);

void print_run_help(std::ostream& out);

}  // namespace wordloom
