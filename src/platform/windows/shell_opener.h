#pragma once
// Hands a web or mail address, or a file, to its default handler through the shell
// (ShellExecuteExW "open"). Any thread.

#include <string_view>

#include "services/opener.h"

namespace wordloom::windows {

// Whether `url` may reach the shell: web and mail addresses only (core's refuse_to_open). The
// core checks before it calls the opener; checked again here because the shell would also start
// programs and open files given a bare path or another scheme.
bool may_open_url(std::string_view url);

class ShellOpener final : public Opener {
 public:
  // Why not, for an address that may not be opened or that the shell cannot open (the
  // system's error text).
  OpenFailure open_url(const std::string& url) override;
  // False when the shell cannot open the file (missing, or no program for its kind).
  bool open_path(const std::filesystem::path& path) override;
};

}  // namespace wordloom::windows
