#pragma once
// Native message boxes and file choosers. Called from worker threads: each call builds its
// dialog on the main thread and blocks the calling worker until the user answers. Called on the
// main thread, it runs the dialog in a nested loop instead.

#include "services/dialogs.h"

namespace wordloom::gtk {

class GtkDialogs final : public Dialogs {
 public:
  void message(MessageKind kind, const std::string& title, const std::string& text) override;
  bool ask(MessageKind kind, const std::string& title, const std::string& text) override;
  std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& default_name,
                                                 const FileFilter& filter) override;
  std::optional<std::filesystem::path> open_file(const std::string& title, const FileFilter& filter) override;
};

}  // namespace wordloom::gtk
