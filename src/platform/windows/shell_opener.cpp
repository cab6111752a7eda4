// The shell opener: ShellExecuteExW for checked addresses and for files.

#include "windows/shell_opener.h"

#include <windows.h>
#include <shellapi.h>

#include "web_search.h"
#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

// With NOASYNC the shell returns once it has handed the target to its handler, so a kind with
// no handler (SE_ERR_NOASSOC) or a handler that cannot be started fails here.
OpenFailure shell_open(const std::wstring& target) {
  if (target.empty()) return "the address is empty";
  // The shell may load extensions that want COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the calling worker may end right after; NO_UI: a failure is reported, not shown.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  OpenFailure failure;
  if (!ShellExecuteExW(&info)) failure = win32::windows_error_text(GetLastError());
  if (SUCCEEDED(com)) CoUninitialize();
  return failure;
}

}  // namespace

bool may_open_url(std::string_view url) {
  return !refuse_to_open(url).has_value();
}

OpenFailure ShellOpener::open_url(const std::string& url) {
  if (auto reason = refuse_to_open(url)) return reason;
  return shell_open(win32::to_wide(url));
}

bool ShellOpener::open_path(const std::filesystem::path& path) {
  return !shell_open(path.wstring()).has_value();
}

}  // namespace wordloom::windows
