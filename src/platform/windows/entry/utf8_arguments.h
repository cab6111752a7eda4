/*
 * Splits the process's command line into UTF-8 strings once, at construction, and lends them out
 * as a main-style argc and argv that live as long as the object.
 */
#pragma once
// The process's command line as UTF-8 arguments (Windows hands them over as UTF-16).

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win32/wide_text.h"

namespace wordloom::windows {

class Utf8Arguments {
 public:
  Utf8Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i) texts_.push_back(win32::to_utf8(wide[i]));
    if (wide) LocalFree(wide);
    // If the split fails, argc is still 1 and argv[0] is readable.
    if (texts_.empty()) texts_.emplace_back("wordloom");
    // Pointers are taken only once texts_ is complete: a later push_back could move the strings
    // and leave them dangling.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    // argv[argc] is null, as in main; argc() counts texts_, so it leaves this entry out.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace wordloom::windows
