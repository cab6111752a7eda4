#pragma once
// Native dialogs. Each call blocks its (worker) thread until the user answers; never call from the UI thread.

#include <filesystem>
#include <optional>
#include <string>

namespace wordloom {

enum class MessageKind { Info, Warning, Error };

struct FileFilter {
  std::string name;       // e.g. "JSON"
  std::string extension;  // e.g. "json"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(MessageKind kind, const std::string& title, const std::string& text) = 0;
  // Yes/No question; true for yes.
  virtual bool ask(MessageKind kind, const std::string& title, const std::string& text) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> save_file(const std::string& title,
                                                         const std::string& default_name,
                                                         const FileFilter& filter) = 0;
  virtual std::optional<std::filesystem::path> open_file(const std::string& title,
                                                         const FileFilter& filter) = 0;
};

}  // namespace wordloom
