// The foreground window's title, class and process, and whether it is a terminal: console hosts
// and terminal programs copy with Ctrl+Shift+C and paste with Ctrl+Shift+V, as on X11. A thread
// with a message loop receives the system's foreground events (an out-of-context WinEvent hook is
// called on the thread that set it, from its message loop).

#include "windows/win32_foreground_window.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <string_view>
#include <thread>

#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

constexpr std::size_t kTitleCharacters = 255;
// Enough UTF-16 units for kTitleCharacters characters outside the Basic Multilingual Plane.
constexpr int kTitleUnits = 2 * kTitleCharacters;
// The longest class name Windows registers.
constexpr int kClassNameUnits = 256;
// The longest path QueryFullProcessImageNameW gives (with the \\?\ form).
constexpr DWORD kPathUnits = 32768;

// Terminals, by the lower-cased class of their window (console host, Windows Terminal, mintty
// of Git Bash, MSYS2 and Cygwin, WezTerm) ...
constexpr std::array<std::wstring_view, 4> kTerminalClasses = {
    L"consolewindowclass",
    L"cascadia_hosting_window_class",
    L"mintty",
    L"org.wezfurlong.wezterm",
};

// ... or, where the class is a toolkit's generic one, by the lower-cased file name of their program.
constexpr std::array<std::wstring_view, 4> kTerminalPrograms = {
    L"wezterm-gui.exe",
    L"alacritty.exe",
    L"tabby.exe",
    L"hyper.exe",
};

std::wstring lower(std::wstring_view text) {
  std::wstring out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  });
  return out;
}

template <std::size_t N>
bool listed(const std::array<std::wstring_view, N>& names, std::wstring_view name) {
  return !name.empty() && std::find(names.begin(), names.end(), lower(name)) != names.end();
}

bool is_terminal(std::wstring_view class_name, std::wstring_view program_path) {
  const std::size_t slash = program_path.find_last_of(L"\\/");
  const std::wstring_view program =
      slash == std::wstring_view::npos ? program_path : program_path.substr(slash + 1);
  return listed(kTerminalClasses, class_name) || listed(kTerminalPrograms, program);
}

// At most `count` UTF-8 characters of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == count) return text.substr(0, i);
  }
  return text;
}

std::wstring title_of(HWND window) {
  std::wstring title(kTitleUnits, L'\0');
  const int length = GetWindowTextW(window, title.data(), kTitleUnits + 1);
  title.resize(static_cast<std::size_t>(std::max(length, 0)));
  return title;
}

std::wstring class_of(HWND window) {
  std::wstring name(kClassNameUnits, L'\0');
  const int length = GetClassNameW(window, name.data(), kClassNameUnits + 1);
  name.resize(static_cast<std::size_t>(std::max(length, 0)));
  return name;
}

// The program's file; "" when the process is gone or protected from this one.
std::wstring program_path(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return L"";
  std::wstring path(kPathUnits, L'\0');
  DWORD size = kPathUnits;
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) size = 0;
  CloseHandle(process);
  path.resize(size);
  return path;
}

std::uintptr_t handle_of(HWND window) {
  return reinterpret_cast<std::uintptr_t>(window);
}

}  // namespace

class Win32ForegroundWindow::ForegroundWatch {
 public:
  ForegroundWatch() {
    std::promise<DWORD> started;
    std::future<DWORD> thread_id = started.get_future();
    thread_ = std::thread([this, &started] { loop(started); });
    thread_id_ = thread_id.get();
  }
  ~ForegroundWatch() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  ForegroundWatch(const ForegroundWatch&) = delete;
  ForegroundWatch& operator=(const ForegroundWatch&) = delete;

  const EventCount* changes() const { return reported_ ? &changes_ : nullptr; }

 private:
  // The watch whose hook runs on this thread: a WinEvent procedure is told no context of its own.
  static thread_local ForegroundWatch* current_;

  static void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
    if (event != EVENT_SYSTEM_FOREGROUND || !current_) return;
    current_->reported_ = true;
    current_->changes_.add();
  }

  void loop(std::promise<DWORD>& started) {
    current_ = this;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue PostThreadMessageW needs
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_event,
                                         0, 0, WINEVENT_OUTOFCONTEXT);
    started.set_value(GetCurrentThreadId());
    if (hook) {
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      UnhookWinEvent(hook);
    }
    current_ = nullptr;
  }

  EventCount changes_;
  std::atomic<bool> reported_{false};
  DWORD thread_id_ = 0;
  std::thread thread_;
};

thread_local Win32ForegroundWindow::ForegroundWatch* Win32ForegroundWindow::ForegroundWatch::current_ =
    nullptr;

Win32ForegroundWindow::Win32ForegroundWindow() : watch_(std::make_unique<ForegroundWatch>()) {}

Win32ForegroundWindow::~Win32ForegroundWindow() = default;

const EventCount* Win32ForegroundWindow::focus_changes() {
  return watch_->changes();
}

bool Win32ForegroundWindow::window_exists(std::uint64_t handle) {
  return handle == 0 || IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle))) != 0;
}

std::optional<ForegroundInfo> Win32ForegroundWindow::query() {
  HWND window = GetForegroundWindow();
  if (!window) return std::nullopt;

  ForegroundInfo info;
  info.window.handle = handle_of(window);
  info.window.title = first_characters(win32::to_utf8(title_of(window)), kTitleCharacters);
  const std::wstring class_name = class_of(window);
  info.window_class = win32::to_utf8(class_name);
  DWORD pid = 0;
  std::wstring path;
  if (GetWindowThreadProcessId(window, &pid) != 0 && pid != 0) {
    info.window.pid = std::to_string(pid);
    path = program_path(pid);
    info.window.path = win32::to_utf8(path);
  }
  info.is_terminal = is_terminal(class_name, path);
  return info;
}

}  // namespace wordloom::windows
