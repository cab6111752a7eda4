#pragma once
// Native dialogs on Windows: message boxes and the system's file dialogs (IFileSaveDialog,
// IFileOpenDialog). Each runs its own modal loop on the calling worker thread, which it blocks
// until the user answers; no hidden owner window is made. File dialogs need a single-threaded
// COM apartment: the calling thread joins one (or, when it already is in the multithreaded one,
// a short-lived thread shows the dialog instead).

#include "services/dialogs.h"

namespace wordloom::windows {

class Win32Dialogs final : public Dialogs {
 public:
  void message(MessageKind kind, const std::string& title, const std::string& text) override;
  bool ask(MessageKind kind, const std::string& title, const std::string& text) override;
  std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& default_name,
                                                 const FileFilter& filter) override;
  std::optional<std::filesystem::path> open_file(const std::string& title, const FileFilter& filter) override;
};

}  // namespace wordloom::windows
