// The clipboard owner thread and the formats Wordloom reads and offers. The thread's message-only
// window opens the clipboard for every call and owns what Wordloom puts there; data is placed
// at once (no delayed rendering), so it outlives the window and the thread: at the end there is
// nothing to hand over. Reads take in at most kClipboardSnapshotLimit bytes in all. The window is
// a clipboard format listener that counts the changes made by anyone but itself.

#include "windows/win32_clipboard.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "win32/wide_text.h"
#include "windows/ui_thread.h"

namespace wordloom::windows {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a call keeps trying to open the clipboard while another program has it open.
constexpr milliseconds kOpenLimit{500};
constexpr DWORD kOpenRetryMs = 10;
// A snapshot stops asking for further formats after this long: a program that renders its
// formats on demand may answer slowly.
constexpr milliseconds kSnapshotTimeLimit{2000};
// A caller gives up on a call that the clipboard thread has not finished by then.
constexpr milliseconds kJobLimit{10000};

// Posted to the owner window: jobs are waiting, or the thread is to end.
constexpr UINT kRunJobs = WM_APP + 1;
constexpr UINT kStop = WM_APP + 2;
constexpr wchar_t kOwnerClass[] = L"Wordloom.ClipboardOwner";

constexpr wchar_t kHtmlFormatName[] = L"HTML Format";

struct StandardFormat {
  UINT id;
  std::string_view name;
};

// The predefined formats whose data is plain memory, under the names a snapshot keeps them by.
// The others hold handles (bitmaps, metafiles, palettes) or are drawn by their owner: their
// bytes mean nothing once copied.
constexpr StandardFormat kStandardFormats[] = {
    {CF_TEXT, "CF_TEXT"},   {CF_SYLK, "CF_SYLK"},       {CF_DIF, "CF_DIF"},
    {CF_TIFF, "CF_TIFF"},   {CF_OEMTEXT, "CF_OEMTEXT"}, {CF_DIB, "CF_DIB"},
    {CF_RIFF, "CF_RIFF"},   {CF_WAVE, "CF_WAVE"},       {CF_UNICODETEXT, "CF_UNICODETEXT"},
    {CF_HDROP, "CF_HDROP"}, {CF_LOCALE, "CF_LOCALE"},   {CF_DIBV5, "CF_DIBV5"},
};

// Registered formats that refer to a live object of the program that copied: OLE reads them as
// such, so a copy put back later would point at nothing.
constexpr std::wstring_view kLiveObjectFormats[] = {L"DataObject", L"Ole Private Data"};

// The first registered format; lower numbers are predefined, private or GDI formats.
constexpr UINT kFirstRegisteredFormat = 0xC000;

// The name a snapshot keeps `format` by; "" for a format whose data cannot be kept as bytes.
std::string snapshot_name(UINT format) {
  for (const StandardFormat& standard : kStandardFormats)
    if (standard.id == format) return std::string(standard.name);
  if (format < kFirstRegisteredFormat) return "";
  wchar_t name[256];
  const int length = GetClipboardFormatNameW(format, name, static_cast<int>(std::size(name)));
  if (length <= 0) return "";
  const std::wstring_view wide(name, static_cast<std::size_t>(length));
  if (std::find(std::begin(kLiveObjectFormats), std::end(kLiveObjectFormats), wide) !=
      std::end(kLiveObjectFormats))
    return "";
  return win32::to_utf8(wide);
}

// The format a snapshot name stands for; 0 when it cannot be registered.
UINT format_of(const std::string& name) {
  for (const StandardFormat& standard : kStandardFormats)
    if (standard.name == name) return standard.id;
  return RegisterClipboardFormatW(win32::to_wide(name).c_str());
}

// The system derives CF_TEXT, CF_OEMTEXT and CF_LOCALE from CF_UNICODETEXT, and each of CF_DIB
// and CF_DIBV5 from the other (it lists what it derives after what was placed): a snapshot
// keeps only what brings the others back.
bool derived_by_the_system(UINT format, bool has_unicode_text, bool kept_bitmap) {
  switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_LOCALE:
      return has_unicode_text;
    case CF_DIB:
    case CF_DIBV5:
      return kept_bitmap;
    default:
      return false;
  }
}

// ---- global memory ----

// A movable memory block holding `bytes`, as SetClipboardData takes it; null when out of memory.
HGLOBAL global_copy(std::string_view bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<std::size_t>(bytes.size(), 1));
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  return memory;
}

// The bytes of clipboard data; nothing when it is no memory block or larger than `limit`.
std::optional<std::string> global_bytes(HANDLE data, std::size_t limit) {
  const SIZE_T size = GlobalSize(data);
  if (size == 0 || size > limit) return std::nullopt;
  const void* source = GlobalLock(data);
  if (!source) return std::nullopt;
  std::string bytes(static_cast<const char*>(source), size);
  GlobalUnlock(data);
  return bytes;
}

// UTF-8 as CF_UNICODETEXT: UTF-16 with its terminating zero.
std::string unicode_text_bytes(const std::string& text) {
  const std::wstring wide = win32::to_wide(text);
  return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

// ---- HTML Format ----

constexpr std::string_view kFragmentStart = "<!--StartFragment-->";
constexpr std::string_view kFragmentEnd = "<!--EndFragment-->";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct BodyBounds {
  std::size_t inner_start;  // just after the opening tag's '>'
  std::size_t inner_end;    // at the closing tag's '<'
};

// Where the body's content lies in a whole document; nothing for a fragment.
std::optional<BodyBounds> body_of(std::string_view html) {
  const std::string lower = ascii_lower(html);
  std::size_t open = 0;
  for (;; open += 5) {
    open = lower.find("<body", open);
    if (open == std::string::npos) return std::nullopt;
    const char next = open + 5 < lower.size() ? lower[open + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n') break;
  }
  const std::size_t open_end = lower.find('>', open);
  const std::size_t close = lower.rfind("</body");
  if (open_end == std::string::npos || close == std::string::npos || close <= open_end) return std::nullopt;
  return BodyBounds{open_end + 1, close};
}

// Ten digits: every offset has the same width, so the header's size is known before its values.
std::string ten_digits(std::size_t value) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

// `html` as the "HTML Format" payload (UTF-8): the header with the byte offsets of the document
// and of the fragment, then the document with the fragment's markers. A whole document (one with
// a <body>) keeps its markup and its body is the fragment; anything else is the fragment of a
// minimal document.
std::string html_format_payload(std::string_view html) {
  std::string document;
  std::size_t fragment_start = 0;
  std::size_t fragment_length = html.size();
  if (const auto body = body_of(html)) {
    fragment_length = body->inner_end - body->inner_start;
    document.append(html.substr(0, body->inner_start)).append(kFragmentStart);
    fragment_start = document.size();
    document.append(html.substr(body->inner_start, fragment_length))
        .append(kFragmentEnd)
        .append(html.substr(body->inner_end));
  } else {
    document.append("<html><body>").append(kFragmentStart);
    fragment_start = document.size();
    document.append(html).append(kFragmentEnd).append("</body></html>");
  }

  const auto header = [](std::size_t start_html, std::size_t end_html, std::size_t start_fragment,
                         std::size_t end_fragment) {
    return "Version:0.9\r\nStartHTML:" + ten_digits(start_html) + "\r\nEndHTML:" + ten_digits(end_html) +
           "\r\nStartFragment:" + ten_digits(start_fragment) + "\r\nEndFragment:" + ten_digits(end_fragment) +
           "\r\n";
  };
  const std::size_t header_size = header(0, 0, 0, 0).size();
  return header(header_size, header_size + document.size(), header_size + fragment_start,
                header_size + fragment_start + fragment_length) +
         document;
}

// The clipboard, open for `owner` while the object lives. Another program that holds it open is
// waited for, at most kOpenLimit; messages sent to the owner meanwhile (another program emptying
// the clipboard Wordloom owns) are served, so that program does not wait for Wordloom in turn.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    const auto deadline = Clock::now() + kOpenLimit;
    while (!(open_ = OpenClipboard(owner) != 0) && Clock::now() < deadline) {
      MsgWaitForMultipleObjectsEx(0, nullptr, kOpenRetryMs, QS_SENDMESSAGE, 0);
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

struct Offered {
  UINT format;
  std::string bytes;
};

// Empties the clipboard and offers `formats`; false unless every one was placed.
bool place(HWND owner, const std::vector<Offered>& formats) {
  OpenedClipboard clipboard(owner);
  if (!clipboard || !EmptyClipboard()) return false;
  bool placed = true;
  for (const Offered& offered : formats) {
    HGLOBAL memory = global_copy(offered.bytes);
    if (memory && SetClipboardData(offered.format, memory)) continue;
    if (memory) GlobalFree(memory);  // still ours when the clipboard did not take it
    placed = false;
  }
  return placed;
}

std::optional<std::string> read_text_now(HWND owner) {
  OpenedClipboard clipboard(owner);
  if (!clipboard || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return std::nullopt;
  const SIZE_T size = GlobalSize(data);
  if (size > kClipboardSnapshotLimit) return std::nullopt;
  const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
  if (!chars) return std::nullopt;
  std::wstring_view wide(chars, size / sizeof(wchar_t));
  wide = wide.substr(0, wide.find(L'\0'));
  std::string text = win32::to_utf8(wide);
  GlobalUnlock(data);
  return text;
}

ClipboardSnapshot snapshot_now(HWND owner) {
  ClipboardSnapshot snapshot;
  OpenedClipboard clipboard(owner);
  if (!clipboard) return snapshot;
  const auto deadline = Clock::now() + kSnapshotTimeLimit;
  const bool has_unicode_text = IsClipboardFormatAvailable(CF_UNICODETEXT);
  bool kept_bitmap = false;
  std::size_t budget = kClipboardSnapshotLimit;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (Clock::now() >= deadline) break;
    if (derived_by_the_system(format, has_unicode_text, kept_bitmap)) continue;
    std::string name = snapshot_name(format);
    if (name.empty() || snapshot.count(name)) continue;
    HANDLE data = GetClipboardData(format);
    if (!data) continue;
    auto bytes = global_bytes(data, budget);
    if (!bytes) continue;
    budget -= bytes->size();
    kept_bitmap = kept_bitmap || format == CF_DIB || format == CF_DIBV5;
    snapshot.emplace(std::move(name), std::move(*bytes));
  }
  return snapshot;
}

bool restore_now(HWND owner, const ClipboardSnapshot& snapshot) {
  std::vector<Offered> formats;
  for (const auto& [name, bytes] : snapshot) {
    const UINT format = format_of(name);
    if (format == 0) return false;
    formats.push_back({format, bytes});
  }
  return place(owner, formats);
}

}  // namespace

// The thread that owns the clipboard window and runs the calls of other threads as jobs.
class Win32Clipboard::OwnerThread {
 public:
  OwnerThread() {
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    thread_ = std::thread([this, &created] { loop(created); });
    window_ = window.get();
  }

  ~OwnerThread() {
    if (window_) PostMessageW(window_, kStop, 0, 0);
    thread_.join();
  }

  OwnerThread(const OwnerThread&) = delete;
  OwnerThread& operator=(const OwnerThread&) = delete;

  // Counts the changes other programs make, while the window is a clipboard format listener.
  const EventCount* changes_elsewhere() const { return listening_ ? &changes_elsewhere_ : nullptr; }

  // Runs `job` with the owner window on the thread; nothing when it failed or took too long.
  template <class T>
  std::optional<T> run(std::function<T(HWND)> job) {
    if (!window_) return std::nullopt;
    auto task = std::make_shared<std::packaged_task<T()>>(
        [job = std::move(job), window = window_] { return job(window); });
    std::future<T> result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([task] { (*task)(); });
    }
    PostMessageW(window_, kRunJobs, 0, 0);
    if (result.wait_for(kJobLimit) != std::future_status::ready) return std::nullopt;
    try {
      return result.get();
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  void loop(std::promise<HWND>& created) {
    std::unique_ptr<HandlerWindow> window;
    try {
      window = std::make_unique<HandlerWindow>(
          HandlerWindow::Kind::MessageOnly, kOwnerClass,
          [this, &window](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_CLIPBOARDUPDATE) return std::nullopt;
            note_change(window->handle());
            return 0;
          });
    } catch (const std::exception&) {
      created.set_value(nullptr);
      return;
    }
    const HWND own = window->handle();
    listening_ = AddClipboardFormatListener(own) != 0;
    created.set_value(own);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == own && message.message == kStop) break;
      if (message.hwnd == own && message.message == kRunJobs) {
        run_waiting_jobs();
        continue;
      }
      DispatchMessageW(&message);
    }
    if (listening_) RemoveClipboardFormatListener(own);
  }

  // The clipboard changed. The notice of Wordloom's own write is taken up on this thread when the
  // write is done: the clipboard is then still this window's unless another program took it
  // since, which counts as it should. (A copy elsewhere that Wordloom overwrites before its notice
  // is taken up goes uncounted; no flow writes while it waits for a copy.)
  void note_change(HWND own) {
    if (GetClipboardOwner() != own) changes_elsewhere_.add();
  }

  void run_waiting_jobs() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  EventCount changes_elsewhere_;
  bool listening_ = false;  // set on the thread before the constructor returns
  HWND window_ = nullptr;
  std::thread thread_;
};

Win32Clipboard::Win32Clipboard() : owner_(std::make_unique<OwnerThread>()) {}

Win32Clipboard::~Win32Clipboard() = default;

std::optional<std::string> Win32Clipboard::read_text() {
  return owner_->run<std::optional<std::string>>(read_text_now).value_or(std::nullopt);
}

bool Win32Clipboard::write_text(const std::string& text) {
  return owner_
      ->run<bool>([bytes = unicode_text_bytes(text)](HWND owner) {
        return place(owner, {{CF_UNICODETEXT, bytes}});
      })
      .value_or(false);
}

bool Win32Clipboard::write_html(const std::string& html, const std::string& text) {
  // The payload ends with a zero byte, as readers of the format expect.
  std::string payload = html_format_payload(html);
  payload.push_back('\0');
  return owner_
      ->run<bool>([payload = std::move(payload), bytes = unicode_text_bytes(text)](HWND owner) {
        const UINT html_format = RegisterClipboardFormatW(kHtmlFormatName);
        if (html_format == 0) return false;
        return place(owner, {{html_format, payload}, {CF_UNICODETEXT, bytes}});
      })
      .value_or(false);
}

const EventCount* Win32Clipboard::changes_elsewhere() {
  return owner_->changes_elsewhere();
}

ClipboardSnapshot Win32Clipboard::snapshot() {
  return owner_->run<ClipboardSnapshot>(snapshot_now).value_or(ClipboardSnapshot{});
}

bool Win32Clipboard::restore(const ClipboardSnapshot& snapshot) {
  return owner_->run<bool>([snapshot](HWND owner) { return restore_now(owner, snapshot); }).value_or(false);
}

}  // namespace wordloom::windows
