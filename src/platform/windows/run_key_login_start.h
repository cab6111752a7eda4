#pragma once
// Starting at login on Windows: a value named after the product under the per-user Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), holding the quoted program path.

#include <filesystem>
#include <string>

#include "services/login_start.h"

namespace wordloom::windows {

class RunKeyLoginStart final : public LoginStart {
 public:
  // `value_name`: the value under the Run key; `program`: what it starts.
  RunKeyLoginStart(std::wstring value_name, std::filesystem::path program)
      : value_name_(std::move(value_name)), program_(std::move(program)) {}
  std::optional<bool> enabled() override;
  bool set_enabled(bool on) override;

 private:
  std::wstring value_name_;
  std::filesystem::path program_;
};

}  // namespace wordloom::windows
