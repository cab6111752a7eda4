// Message boxes (MessageBoxW) and file dialogs (the IFileDialog family) on the calling thread.

#include "windows/win32_dialogs.h"

#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <thread>

#include "win32/wide_text.h"
#include "windows/com_ref.h"

namespace wordloom::windows {

namespace {

// Turns the four dialog calls into Win32 ones and blocks each caller until the user has answered.
// Messages and yes/no questions share one message box helper and differ in their buttons. Opening
// and saving share one routine, driven by a request that says which of the two is wanted. That
// routine needs a single-threaded COM apartment, and moves to a short-lived thread when the
// caller's thread cannot join one. Cancelling and failing look the same to the caller: no path.
UINT icon_for(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return MB_ICONWARNING;
    case MessageKind::Error:
      return MB_ICONERROR;
    case MessageKind::Info:
    default:
      return MB_ICONINFORMATION;
  }
}

int message_box(MessageKind kind, UINT buttons, const std::string& title, const std::string& text) {
  // No owner window: keep the box in sight and in front, whatever window is active.
  return MessageBoxW(nullptr, win32::to_wide(text).c_str(), win32::to_wide(title).c_str(),
                     buttons | icon_for(kind) | MB_SETFOREGROUND | MB_TOPMOST);
}

// The calling thread's membership of a single-threaded COM apartment, for as long as it lives.
class ComApartment {
 public:
  // On a thread that is already single-threaded this answers S_FALSE, which counts as success and
  // still has to be balanced by CoUninitialize. A thread in the multithreaded apartment gets an
  // error, and then there is nothing to undo.
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when the thread already belongs to the multithreaded apartment.
  bool joined() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

// Filled by position in save_file and open_file: title and default_name have the same type, so
// swapping them here would still compile.
struct FileRequest {
  bool saving = false;
  std::wstring title;
  std::wstring default_name;  // saving only
  FileFilter filter;
};

std::optional<std::filesystem::path> chosen_path(IFileDialog& dialog) {
  ComRef<IShellItem> item;
  if (FAILED(dialog.GetResult(item.put()))) return std::nullopt;
  CoTaskText path;
  // Fails for an item that has no file system path, which then counts as no choice.
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put()))) return std::nullopt;
  return std::filesystem::path(path.view());
}

std::optional<std::filesystem::path> show_file_dialog(const FileRequest& request) {
  // Declared before the dialog so that it is destroyed after it: COM objects must be released
  // before the apartment closes.
  ComApartment apartment;
  if (!apartment.joined()) {
    std::optional<std::filesystem::path> chosen;
    // A new thread has no apartment of its own yet, so the nested call can join one and goes on
    // below. Joining before the return keeps the captured references valid.
    std::thread([&] { chosen = show_file_dialog(request); }).join();
    return chosen;
  }

  ComRef<IFileDialog> dialog;
  const CLSID& kind = request.saving ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
  if (FAILED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                              reinterpret_cast<void**>(dialog.put()))))
    return std::nullopt;

  // Starts from the dialog's defaults, so the flags below add to them rather than replace them.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  options |= request.saving ? FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN : FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  dialog->SetTitle(request.title.c_str());

  // "JSON (*.json)": the filter, and the extension a typed name without one gets.
  const std::wstring extension = win32::to_wide(request.filter.extension);
  const std::wstring pattern = L"*." + extension;
  const std::wstring label = win32::to_wide(request.filter.name) + L" (" + pattern + L")";
  // Without an extension the pattern would be a bare "*.", so no filter is set.
  if (!extension.empty()) {
    const COMDLG_FILTERSPEC spec{label.c_str(), pattern.c_str()};
    dialog->SetFileTypes(1, &spec);
    // File type indexes count from 1.
    dialog->SetFileTypeIndex(1);
    dialog->SetDefaultExtension(extension.c_str());
  }
  if (request.saving && !request.default_name.empty()) dialog->SetFileName(request.default_name.c_str());

  // Cancelling answers HRESULT_FROM_WIN32(ERROR_CANCELLED); any failure means no file either.
  if (FAILED(dialog->Show(nullptr))) return std::nullopt;
  return chosen_path(*dialog.get());
}

}  // namespace

void Win32Dialogs::message(MessageKind kind, const std::string& title, const std::string& text) {
  message_box(kind, MB_OK, title, text);
}

bool Win32Dialogs::ask(MessageKind kind, const std::string& title, const std::string& text) {
  // A box that could not be shown returns 0, so failure reads as "no".
  return message_box(kind, MB_YESNO, title, text) == IDYES;
}

std::optional<std::filesystem::path> Win32Dialogs::save_file(const std::string& title,
                                                             const std::string& default_name,
                                                             const FileFilter& filter) {
  return show_file_dialog({true, win32::to_wide(title), win32::to_wide(default_name), filter});
}

std::optional<std::filesystem::path> Win32Dialogs::open_file(const std::string& title,
                                                             const FileFilter& filter) {
  return show_file_dialog({false, win32::to_wide(title), L"", filter});
}

}  // namespace wordloom::windows
