/*
 * Creates and runs two native windows, a floating card and a settings window, each holding a web
 * view that the WebView2 host makes inside it. Callers name a window by its label; most calls move
 * to the UI thread, look up the handle there and change the native window and its view together.
 * Messages come back through a static procedure, which finds the owning object in the window's
 * user data and passes them to its handler. A null handle member means that the window does not
 * exist: WM_DESTROY clears it, whichever way the window was destroyed.
 */
#include "windows/win32_windows.h"

#include <shellscalingapi.h>

#include "shell/window_specs.h"
#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

constexpr wchar_t kWindowClass[] = L"WordloomWindow";

// Logical units to device pixels, rounded to the nearest: 15 at 120 DPI is 15 * 120 / 96 = 18.75,
// so 19.
int scaled(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// Falls back to 96 DPI (scale 1) when there is no window or the system gives no value, so callers
// never scale by zero.
UINT dpi_of(HWND window) {
  const UINT dpi = window ? GetDpiForWindow(window) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The monitor under the cursor, where a new window opens: its work area and scale.
struct CursorMonitor {
  RECT work_area{};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
};

CursorMonitor cursor_monitor() {
  POINT cursor{};
  GetCursorPos(&cursor);
  HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  CursorMonitor result{info.rcWork};
  UINT dpi_x = 0, dpi_y = 0;
  // The effective DPI is the same on both axes, so one is enough. If the query fails, the default
  // of 96 stays.
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x) result.dpi = dpi_x;
  return result;
}

void register_window_class() {
  // A static local's initializer runs once, so later windows reuse the class instead of
  // registering its name again.
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its owner
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    window_class.hbrBackground = nullptr;  // the view paints everything
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
}

// Sizes the window for the target monitor's DPI and centres it in the work area. For a work area
// from 0 to 1920 at 144 DPI, a logical width of 400 becomes 600 pixels and x is (1920 - 600) / 2 =
// 660. The style decides whether it starts visible; neither caller passes WS_VISIBLE.
HWND create_window(DWORD ex_style, DWORD style, const shell::WindowSpec& spec, const RECT& area, UINT dpi,
                   void* owner, WNDPROC procedure) {
  register_window_class();
  const int width = scaled(spec.size.width, dpi);
  const int height = scaled(spec.size.height, dpi);
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  HWND window = CreateWindowExW(ex_style, kWindowClass, win32::to_wide(spec.title).c_str(), style, x, y,
                                width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return nullptr;
  // The owner is stored before the procedure is switched, so the procedure finds it from its first
  // message on. Messages sent during creation still went to DefWindowProcW.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  return window;
}

}  // namespace

Win32Windows::Win32Windows(UiThread& ui, WebView2Host& host) : ui_(ui), host_(host) {}

Win32Windows::~Win32Windows() {
  // DestroyWindow works only on the thread that created the window. It sends WM_DESTROY before it
  // returns, so this object must still be whole here.
  ui_.invoke(
      [this] {
        if (floating_) DestroyWindow(floating_);
        if (settings_) DestroyWindow(settings_);
      },
      kUiAnswerLimit);
}

// Unknown labels and windows not yet made both give null, which the public calls treat as nothing
// to do.
HWND Win32Windows::window(std::string_view label) const {
  if (label == kFloatingLabel) return floating_;
  if (label == kSettingsLabel) return settings_;
  return nullptr;
}

std::string_view Win32Windows::label_of(HWND window) const {
  // Without the null test, a null handle would match a window that has not been created.
  if (window && window == floating_) return kFloatingLabel;
  if (window && window == settings_) return kSettingsLabel;
  return {};
}

LRESULT CALLBACK Win32Windows::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Windows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(window, message, wparam, lparam);
}

LRESULT Win32Windows::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::string_view label = label_of(window);
  switch (message) {
    case WM_SIZE:
      // The rounded region is cut for one size, so it is made again whenever the size changes.
      if (label == kFloatingLabel) shape_floating();
      host_.fit_to_parent(label);
      return 0;
    case WM_GETMINMAXINFO: {
      const shell::WindowSpec& spec =
          label == kFloatingLabel ? shell::kFloatingWindow : shell::kSettingsWindow;
      const UINT dpi = dpi_of(window);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {scaled(spec.min_size.width, dpi), scaled(spec.min_size.height, dpi)};
      // Without a maximum in the spec, the limit the system filled in stays.
      if (spec.max_size)
        limits->ptMaxTrackSize = {scaled(spec.max_size->width, dpi), scaled(spec.max_size->height, dpi)};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: take the size the system suggests for it.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // A changed size brings WM_SIZE, which reshapes the floating window and refits the view at
      // the new scale.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      // Focus lost to another program: a window of this process (a dialog, the settings window)
      // does not count.
      if (label == kFloatingLabel && LOWORD(wparam) == WA_INACTIVE) {
        // Stays 0 when Windows names no other window, as it may when another program takes over. 0
        // is not this process's id, so that counts as focus lost.
        DWORD other_process = 0;
        if (lparam) GetWindowThreadProcessId(reinterpret_cast<HWND>(lparam), &other_process);
        if (other_process != GetCurrentProcessId() && focus_lost_) focus_lost_();
      }
      return 0;
    case WM_SETFOCUS:
      host_.focus(label);
      return 0;
    case WM_CLOSE:
      // The floating window only hides; the settings window goes away when its handler says so.
      if (label == kFloatingLabel) {
        // Window and view are kept, so the next show() needs no rebuild.
        ShowWindow(window, SW_HIDE);
        host_.set_visible(label, false);
      } else if (settings_close_) {
        settings_close_();
      } else {
        // The view is closed while its parent window still exists.
        host_.close_view(label);
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      // Every DestroyWindow call ends up here, so no stale handle is left and the window can be
      // built again later.
      if (window == floating_) floating_ = nullptr;
      if (window == settings_) settings_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The card's rounded corners: where the view is transparent the desktop shows through, and the
// region keeps the window's own edges round where nothing composites.
void Win32Windows::shape_floating() {
  if (!floating_) return;
  RECT client{};
  GetClientRect(floating_, &client);
  // CreateRoundRectRgn takes the full width and height of the corner ellipse, hence twice the
  // radius: 12 at 144 DPI is 18 pixels, so 36.
  const int diameter = 2 * scaled(shell::kFloatingCornerRadius, dpi_of(floating_));
  // The region leaves out its right and bottom edges; the added 1 keeps the last pixel column and
  // row.
  HRGN region = CreateRoundRectRgn(0, 0, client.right + 1, client.bottom + 1, diameter, diameter);
  if (region && !SetWindowRgn(floating_, region, TRUE))
    DeleteObject(region);  // owned by the window on success
}

bool Win32Windows::build_floating() {
  const CursorMonitor monitor = cursor_monitor();
  // A tool window stays out of the taskbar and Alt+Tab; WS_POPUP gives it no frame, so its client
  // area is the whole window.
  floating_ = create_window(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_POPUP, shell::kFloatingWindow,
                            monitor.work_area, monitor.dpi, this, &Win32Windows::procedure);
  if (!floating_) return false;
  // Needed here because the WM_SIZE of creation came before the window had its own procedure.
  shape_floating();
  host_.create_view(floating_, kFloatingLabel, /*transparent=*/true, nullptr);
  return true;
}

void Win32Windows::build_settings() {
  const CursorMonitor monitor = cursor_monitor();
  settings_ = create_window(0, WS_OVERLAPPEDWINDOW, shell::kSettingsWindow, monitor.work_area, monitor.dpi,
                            this, &Win32Windows::procedure);
  if (settings_) host_.create_view(settings_, kSettingsLabel, /*transparent=*/false, nullptr);
}

bool Win32Windows::exists(std::string_view label) {
  return on_ui([this, label] { return window(label) != nullptr; }, false);
}

bool Win32Windows::is_visible(std::string_view label) {
  return on_ui(
      [this, label] {
        HWND w = window(label);
        // Tells whether the window is shown, not whether it can be seen: one covered by other
        // windows still counts.
        return w && IsWindowVisible(w);
      },
      false);
}

bool Win32Windows::create_floating_window() {
  // Calling it again is harmless: an existing window counts as success and is left as it is.
  return on_ui([this] { return floating_ != nullptr || build_floating(); }, false);
}

void Win32Windows::show_settings_window() {
  ui_.post([this] {
    if (!settings_) build_settings();
    // Still null when creation failed; there is nothing to show then.
    if (!settings_) return;
    // SW_SHOW would leave a minimized window minimized, so that one is restored.
    ShowWindow(settings_, IsIconic(settings_) ? SW_RESTORE : SW_SHOW);
    host_.set_visible(kSettingsLabel, true);
    SetForegroundWindow(settings_);
  });
}

void Win32Windows::show(std::string_view label) {
  run_on_ui([this, label] {
    if (HWND w = window(label)) {
      ShowWindow(w, SW_SHOW);
      host_.set_visible(label, true);
    }
  });
}

void Win32Windows::hide(std::string_view label) {
  run_on_ui([this, label] {
    if (HWND w = window(label)) {
      ShowWindow(w, SW_HIDE);
      host_.set_visible(label, false);
    }
  });
}

void Win32Windows::focus(std::string_view label) {
  run_on_ui([this, label] {
    if (HWND w = window(label)) {
      // Two steps: the window comes to the foreground, then the host moves focus to the view
      // inside it.
      SetForegroundWindow(w);
      host_.focus(label);
    }
  });
}

void Win32Windows::close(std::string_view label) {
  run_on_ui([this, label] {
    if (HWND w = window(label)) {
      host_.close_view(label);
      // Destroys the window without sending WM_CLOSE, so the settings close handler is not called
      // again from here.
      DestroyWindow(w);
    }
  });
}

// Screen coordinates, which are negative on a monitor to the left of or above the primary one.
// Needs no window, so it does not go through the UI thread.
std::optional<Point> Win32Windows::cursor_position() {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return std::nullopt;
  return Point{cursor.x, cursor.y};
}

std::optional<Rect> Win32Windows::current_monitor(std::string_view label) {
  return on_ui(
      [this, label]() -> std::optional<Rect> {
        HWND w = window(label);
        if (!w) return std::nullopt;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
        // The whole monitor including the taskbar, unlike the work area used to place new windows.
        // Edges become a size: left 1920 and right 3840 give a width of 1920.
        const RECT& r = info.rcMonitor;
        return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
      },
      std::optional<Rect>{});
}

std::optional<Size> Win32Windows::inner_size(std::string_view label) {
  return on_ui(
      [this, label]() -> std::optional<Size> {
        HWND w = window(label);
        RECT client{};
        // The client area in device pixels, without frame and title bar.
        if (!w || !GetClientRect(w, &client)) return std::nullopt;
        return Size{client.right - client.left, client.bottom - client.top};
      },
      std::optional<Size>{});
}

void Win32Windows::set_position(std::string_view label, Point top_left) {
  // SWP_NOSIZE and SWP_NOZORDER make the zero size and the null handle ignored, and SWP_NOACTIVATE
  // lets the window move without taking focus from the program in use.
  run_on_ui([this, label, top_left] {
    if (HWND w = window(label))
      SetWindowPos(w, nullptr, top_left.x, top_left.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

bool Win32Windows::emit(std::string_view event, const nlohmann::json& payload) {
  return host_.emit(event, payload);
}

}  // namespace wordloom::windows
