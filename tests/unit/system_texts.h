#pragma once
// The system's own words for the file errors the tests provoke: the core passes them through, and
// each system phrases them differently.

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "win32/wide_text.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace wordloom::testing {

// Reading a file that does not exist.
inline std::string missing_file_text() {
#ifdef _WIN32
  return win32::windows_error_text(ERROR_FILE_NOT_FOUND);
#else
  return std::strerror(ENOENT);
#endif
}

// Writing into a folder that does not exist.
inline std::string missing_folder_text() {
#ifdef _WIN32
  return win32::windows_error_text(ERROR_PATH_NOT_FOUND);
#else
  return std::strerror(ENOENT);
#endif
}

}  // namespace wordloom::testing
