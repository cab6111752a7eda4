#pragma once
// What the Win32 desktop tests share: the fixture programs beside the tests (an editor window to
// copy from and paste into, another program at the clipboard), the clipboard as other programs
// set it, and the core wired to the real clipboard, keyboard and foreground window.

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_app.h"
#include "win32/wide_text.h"
#include "windows/send_input_keyboard.h"
#include "windows/win32_clipboard.h"
#include "windows/win32_foreground_window.h"

namespace wordloom::testing {

// A registered format of the tests, with data that no text conversion would leave alone.
inline constexpr char kBinaryFormatName[] = "Wordloom Test Binary";
inline const UINT kBinaryFormat = RegisterClipboardFormatW(L"Wordloom Test Binary");
inline const std::string kBinaryData("\x00\x01\xff\xfe zero \x00 inside\x80", 19);

// Waits until `ready` holds, at most `limit`.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Wine answers for Windows here; it tells itself apart by an export of its own.
inline bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// What Windows reports by itself whenever `window` comes to the front, and wine does not: under
// wine the tests send it after each change they make, so the waits on it run as on Windows.
inline void report_foreground_change(HWND window) {
  // From a thread of its own: wine keeps, per thread, which hooks exist, and a thread that has
  // taken messages before a hook was set may not learn of it; a new thread asks afresh.
  std::thread([window] {
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
  }).join();
}

inline std::filesystem::path fixture_program(const std::string& name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, length)).parent_path() / (name + ".exe");
}

// One argument quoted so that the C runtime's splitting gives it back unchanged.
inline std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// A fixture program started with arguments (UTF-8); ended when the object goes, if still running.
class FixtureProcess {
 public:
  FixtureProcess(const std::string& name, const std::vector<std::string>& arguments)
      : program_(fixture_program(name)) {
    std::wstring line = quoted(program_.wstring());
    for (const std::string& argument : arguments) line += L" " + quoted(win32::to_wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_))
      process_ = {};
    if (process_.hThread) CloseHandle(process_.hThread);
  }
  ~FixtureProcess() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
  }
  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  DWORD pid() const { return process_.dwProcessId; }
  const std::filesystem::path& program() const { return program_; }
  // The exit code, or nothing while it still runs after `limit`.
  std::optional<DWORD> wait(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const {
    if (!started() ||
        WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  std::filesystem::path program_;
  PROCESS_INFORMATION process_{};
};

// A format's data as another program reads it (fixture_clipboard_reader): CF_UNICODETEXT as
// UTF-8, "HTML Format" up to its zero, other formats byte for byte; nothing when not offered.
inline std::optional<std::string> read_elsewhere(const TempDir& dir, const std::string& format) {
  static std::atomic<int> reads{0};
  const auto out = dir.path() / ("read-" + std::to_string(++reads) + ".bin");
  FixtureProcess reader("fixture_clipboard_reader",
                        {"--read", format, "--out", win32::to_utf8(out.wstring())});
  const auto code = reader.wait();
  EXPECT_TRUE(code && *code <= 1) << "the reader could not read the clipboard: "
                                  << (code ? std::to_string(*code) : "still running");
  if (code != 0u) return std::nullopt;
  return read_file(out);
}

// Another program that keeps the clipboard open while the object lives.
class ClipboardHeldElsewhere {
 public:
  ClipboardHeldElsewhere() {
    static std::atomic<int> holds{0};
    const std::wstring name =
        L"Local\\wordloom-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++holds);
    held_ = CreateEventW(nullptr, TRUE, FALSE, (name + L".held").c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, (name + L".release").c_str());
    holder_ = std::make_unique<FixtureProcess>("fixture_clipboard_reader",
                                               std::vector<std::string>{"--hold", win32::to_utf8(name)});
    holding_ = holder_->started() && WaitForSingleObject(held_, 10000) == WAIT_OBJECT_0;
  }
  ~ClipboardHeldElsewhere() {
    release();
    CloseHandle(held_);
    CloseHandle(release_);
  }
  bool holding() const { return holding_; }
  // Lets go of the clipboard and waits until the holder has ended.
  void release() {
    SetEvent(release_);
    holder_->wait();
  }

 private:
  HANDLE held_ = nullptr;
  HANDLE release_ = nullptr;
  std::unique_ptr<FixtureProcess> holder_;
  bool holding_ = false;
};

// The clipboard as a program sets it: emptied, then `formats` placed by a window of this thread.
inline bool put_on_clipboard(const std::vector<std::pair<UINT, std::string>>& formats) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  bool placed = false;
  if (window && eventually([&] { return OpenClipboard(window) != 0; }, std::chrono::milliseconds(2000))) {
    placed = EmptyClipboard() != 0;
    for (const auto& [format, bytes] : formats) {
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      if (memory && !bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
      }
      placed = memory && SetClipboardData(format, memory) && placed;
    }
    CloseClipboard();
  }
  if (window) DestroyWindow(window);
  return placed;
}

inline std::string unicode_text_bytes(const std::string& text) {
  const std::wstring wide = win32::to_wide(text);
  return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

// The fixture editor (fixtures/fixture_edit.cpp), started with a text and a selection, and the
// foreground window once it is ready.
class FixtureEdit {
 public:
  struct Options {
    std::string title;
    std::string text;
    std::string select;      // "FROM:TO", "none", or "" for all of it
    std::string class_name;  // "" for the fixture's own
  };

  FixtureEdit(const TempDir& dir, const Options& options) {
    static std::atomic<int> editors{0};
    out_ = dir.path() / ("edit-" + std::to_string(++editors) + ".txt");
    std::vector<std::string> arguments{"--title",    options.title, "--text",
                                       options.text, "--out",       win32::to_utf8(out_.wstring())};
    if (!options.select.empty()) arguments.insert(arguments.end(), {"--select", options.select});
    if (!options.class_name.empty()) arguments.insert(arguments.end(), {"--class", options.class_name});
    process_ = std::make_unique<FixtureProcess>("fixture_edit", arguments);
    pid_ = process_->pid();
    program_ = process_->program();
    ready_ = process_->started() &&
             eventually([&] { return std::filesystem::exists(out_.wstring() + L".ready"); }) &&
             bring_to_front();
  }

  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }
  const std::filesystem::path& program() const { return program_; }
  std::string text() const { return read_file(out_); }
  std::string keys() const { return read_file(out_.wstring() + L".keys"); }

  // The fixture's window, as the user switching to it would; true once it is the foreground window.
  bool bring_to_front() {
    if (!eventually([&] { return ask_for_front(); })) return false;
    if (under_wine()) report_foreground_change(window());
    return true;
  }
  HWND window() const { return top_level_window(); }
  // The user closing the editor: its program ends and the window goes with it.
  void close() {
    process_.reset();
    eventually([&] { return !window(); });
  }

 private:
  // Asks for the fixture's window to be the foreground window; true once it is.
  bool ask_for_front() {
    HWND foreground = GetForegroundWindow();
    DWORD owner = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &owner);
    if (owner == pid_) return true;
    if (HWND window = top_level_window()) SetForegroundWindow(window);
    return false;
  }

  HWND top_level_window() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{pid_, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* s = reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != s->pid || !IsWindowVisible(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::filesystem::path out_;
  std::unique_ptr<FixtureProcess> process_;
  DWORD pid_ = 0;
  std::filesystem::path program_;
  bool ready_ = false;
};

// The core on the real Win32 clipboard, keyboard and foreground window; windows stay fake.
struct DesktopApp : RealInputApp {
  DesktopApp()
      : RealInputApp(std::make_unique<windows::Win32Clipboard>(),
                     std::make_unique<windows::SendInputKeyboard>(),
                     std::make_unique<windows::Win32ForegroundWindow>()) {}
};

}  // namespace wordloom::testing
