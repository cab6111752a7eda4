#pragma once
// The fuzz targets' invariant check: a broken invariant prints what broke and aborts, which
// libFuzzer reports as a finding and keeps the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace wordloom::fuzz {

[[noreturn]] inline void invariant_broken(const char* condition, std::string_view detail, const char* file,
                                          int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n  %.*s\n", file, line, condition,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace wordloom::fuzz

// FUZZ_CHECK(condition, detail): `detail` is anything convertible to std::string_view.
#define FUZZ_CHECK(condition, detail) \
  ((condition) ? void() : ::wordloom::fuzz::invariant_broken(#condition, (detail), __FILE__, __LINE__))
