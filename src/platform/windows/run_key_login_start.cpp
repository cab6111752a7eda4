/*
 * Turns start at login on or off through one registry value of the current user and reports
 * whether it exists. Both methods open the key afresh and close it again.
 */
#include "windows/run_key_login_start.h"

#include <windows.h>

namespace wordloom::windows {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::optional<bool> RunKeyLoginStart::enabled() {
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key);
  // No key means no value, a definite no; other failures leave the answer unknown.
  if (opened == ERROR_FILE_NOT_FOUND) return false;
  if (opened != ERROR_SUCCESS) return std::nullopt;
  const LSTATUS found = RegQueryValueExW(key, value_name_.c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return found == ERROR_SUCCESS;
}

bool RunKeyLoginStart::set_enabled(bool on) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS status;
  if (on) {
    // Quoted: a path with spaces would otherwise be read as a program and its arguments.
    const std::wstring command = L"\"" + program_.wstring() + L"\"";
    // The size is in bytes and includes the terminating null: C:\a.exe quoted has 10 characters,
    // so (10 + 1) * 2 = 22.
    status =
        RegSetValueExW(key, value_name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key, value_name_.c_str());
    // Already absent counts as switched off, so repeating the call succeeds.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace wordloom::windows
