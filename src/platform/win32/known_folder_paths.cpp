/*
 * Names the per-user settings and log folders by asking the shell for a known folder and appending
 * the app id, converted to UTF-16.
 */
#include "win32/known_folder_paths.h"

#include <windows.h>
#include <shlobj.h>

#include "win32/wide_text.h"

namespace wordloom::win32 {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<fs::path> folder;
  if (SUCCEEDED(result) && path && *path) folder = fs::path(path);
  // Freed only after the path was copied into `folder`, and on failure too; CoTaskMemFree accepts
  // null.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<fs::path> KnownFolderPaths::config_dir() {
  auto base = known_folder(FOLDERID_RoamingAppData);
  if (!base) return std::nullopt;
  return *base / to_wide(app_id_);
}

std::optional<fs::path> KnownFolderPaths::log_dir() {
  auto base = known_folder(FOLDERID_LocalAppData);
  if (!base) return std::nullopt;
  return *base / to_wide(app_id_) / L"logs";
}

}  // namespace wordloom::win32
