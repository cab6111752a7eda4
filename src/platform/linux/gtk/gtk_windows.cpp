/*
 * Keeps up to two GTK windows, floating and settings, each holding one web view, and finds them by
 * label. Public calls mostly go through run_on_main, so the window pointers are read and changed
 * on the main thread. A window's "destroy" signal clears its pointers, after which lookups give
 * null and the calls on that label do nothing or return an empty value. Positions and sizes cross
 * the interface in device pixels, while GTK works in logical ones, so the geometry methods
 * multiply or divide by the scale factor. Losing the focus and closing the settings window are
 * passed on to the callbacks focus_lost_ and settings_close_.
 */
#include "gtk_windows.h"

#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "build_config.h"
#include "main_thread.h"
#include "shell/window_specs.h"

namespace wordloom::gtk {

namespace {

GtkWindows* self_of(gpointer data) {
  return static_cast<GtkWindows*>(data);
}

int scale_of(GtkWidget* window) {
  return std::max(1, gtk_widget_get_scale_factor(window));
}

// The rounded rectangle of the floating card as a region of whole pixels.
cairo_region_t* rounded_region(int width, int height, int radius) {
  // A radius above half of either side would make the middle band negative: 10 on a 30 by 16
  // window becomes 8, and the middle band is then empty.
  radius = std::min({radius, width / 2, height / 2});
  cairo_region_t* region = cairo_region_create();
  const cairo_rectangle_int_t middle{0, radius, width, height - 2 * radius};
  cairo_region_union_rectangle(region, &middle);
  for (int row = 0; row < radius; ++row) {
    const double dy = radius - row - 0.5;
    // Measures from the centre of the pixel row and rounds up, so that no pixel crosses the curve.
    // With radius 10, row 0 has dy 9.5 and the root of 9.75 is about 3.12, so 6.88 becomes an
    // inset of 7 pixels on each side.
    const int inset = static_cast<int>(std::ceil(radius - std::sqrt(double(radius) * radius - dy * dy)));
    const cairo_rectangle_int_t top{inset, row, width - 2 * inset, 1};
    const cairo_rectangle_int_t bottom{inset, height - 1 - row, width - 2 * inset, 1};
    cairo_region_union_rectangle(region, &top);
    cairo_region_union_rectangle(region, &bottom);
  }
  return region;
}

// True for a focus change that only a keyboard grab causes (Wordloom's own hotkey among them, or
// another program's shortcut): the grab ends with the key, and the focus comes back. GTK hears of
// it through XInput 2 (a passive grab for a key grab) or, without XInput 2, through core events.
bool grab_focus_change(const XEvent& event) {
  // Core events carry the mode directly. Other modes, such as NotifyNormal when the user switches
  // windows, give false and so still reach GTK.
  if (event.type == FocusOut || event.type == FocusIn)
    return event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab;
  if (event.type != GenericEvent || !event.xcookie.data) return false;
  // Event type numbers belong to one extension and may repeat in another, so a match here proves
  // nothing until the opcode below is compared as well. Testing the type first spares most events
  // the query to the server.
  if (event.xcookie.evtype != XI_FocusOut && event.xcookie.evtype != XI_FocusIn) return false;
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(event.xcookie.display, "XInputExtension", &opcode, &first_event, &first_error) ||
      event.xcookie.extension != opcode)
    return false;
  // XInput 2 uses one struct for focus in and focus out, so this cast serves both.
  const int mode = static_cast<const XIFocusOutEvent*>(event.xcookie.data)->mode;
  return mode == XINotifyGrab || mode == XINotifyUngrab || mode == XINotifyPassiveGrab ||
         mode == XINotifyPassiveUngrab;
}

// Seen by GTK, a grab's focus change would hide the floating window before the hotkey's press that
// should hide it arrives; that press would then capture and show the window again.
GdkFilterReturn drop_grab_focus_changes(GdkXEvent* native, GdkEvent*, gpointer) {
  return grab_focus_change(*static_cast<const XEvent*>(native)) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// True while one of Wordloom's own dialogs for `window` is up (the page's alert or confirm).
bool has_visible_transient(GtkWidget* window) {
  GList* toplevels = gtk_window_list_toplevels();
  bool found = false;
  for (GList* at = toplevels; at && !found; at = at->next) {
    auto* candidate = GTK_WINDOW(at->data);
    // Hidden transients do not count: a dialog that is kept but not shown must not stop the window
    // from reacting to a lost focus.
    found = gtk_window_get_transient_for(candidate) == GTK_WINDOW(window) &&
            gtk_widget_get_visible(GTK_WIDGET(candidate));
  }
  g_list_free(toplevels);
  return found;
}

// Title, opening size and size limits of a new window.
void apply_spec(GtkWindow* window, const shell::WindowSpec& spec) {
  gtk_window_set_title(window, spec.title);
  gtk_window_set_default_size(window, spec.size.width, spec.size.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_size.width;
  hints.min_height = spec.min_size.height;
  // GTK reads only the fields whose bit is in the mask; without a maximum in the spec the zeros in
  // max_width and max_height are therefore ignored.
  int mask = GDK_HINT_MIN_SIZE;
  if (spec.max_size) {
    hints.max_width = spec.max_size->width;
    hints.max_height = spec.max_size->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

// The monitor that shows the window, or else the primary one, or else the first. A window that is
// not realized yet has no GdkWindow and goes straight to the fallbacks. Null only when the display
// has no monitors.
GdkMonitor* monitor_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (GdkWindow* gdk_window = gtk_widget_get_window(window))
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window)) return monitor;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

GtkWindows::GtkWindows(WebShell& web, PageBridge& bridge) : web_(web), bridge_(bridge) {}

GtkWidget* GtkWindows::window(std::string_view label) const {
  if (label == kFloatingLabel) return floating_;
  if (label == kSettingsLabel) return settings_;
  return nullptr;
}

GtkWidget* GtkWindows::view(std::string_view label) const {
  if (label == kFloatingLabel) return floating_view_;
  if (label == kSettingsLabel) return settings_view_;
  return nullptr;
}

bool GtkWindows::exists(std::string_view label) {
  return run_on_main([&] { return window(label) != nullptr; });
}

bool GtkWindows::is_visible(std::string_view label) {
  return run_on_main([&] {
    GtkWidget* w = window(label);
    return w && gtk_widget_get_visible(w);
  });
}

bool GtkWindows::create_floating_window() {
  // Calling it again is harmless to an existing window: it is kept, and the answer is true.
  return run_on_main([&] { return floating_ || build_floating(); });
}

bool GtkWindows::build_floating() {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w);
  apply_spec(win, shell::kFloatingWindow);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);

  // Transparent where a compositor blends it; elsewhere an opaque window shaped like the card.
  GdkScreen* screen = gtk_widget_get_screen(w);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  floating_transparent_ = rgba && gdk_screen_is_composited(screen);
  if (floating_transparent_) {
    // The visual has to be set before the window is realized further down, as it is fixed when the
    // native window is created. App-paintable keeps GTK from painting the theme's background
    // behind the transparent page.
    gtk_widget_set_visual(w, rgba);
    gtk_widget_set_app_paintable(w, TRUE);
  }

  floating_ = w;
  // A floating window built again while the settings window is open shares the settings page's
  // web process.
  auto* related = settings_view_ ? WEBKIT_WEB_VIEW(settings_view_) : nullptr;
  floating_view_ = GTK_WIDGET(web_.create_view(kFloatingLabel, related, floating_transparent_));
  gtk_container_add(GTK_CONTAINER(w), floating_view_);
  // Shows only the view inside the window; the window itself stays hidden until show() is called
  // for its label.
  gtk_widget_show(floating_view_);

  g_signal_connect(w, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     self_of(data)->on_floating_focus_out();
                     return FALSE;
                   }),
                   this);
  // The floating window is only ever hidden: the system's close key hides it too.
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     gtk_widget_hide(widget);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w, "destroy",
                   G_CALLBACK(+[](GtkWidget* widget, gpointer data) { self_of(data)->on_destroyed(widget); }),
                   this);
  g_signal_connect(w, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer data) {
                     self_of(data)->update_floating_shape();
                   }),
                   this);
  g_signal_connect_object(screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                            self_of(data)->update_floating_shape();
                          }),
                          w, G_CONNECT_SWAPPED);
  // Creates the native window without showing it, so that the event filter and the shape are in
  // place before it first appears.
  gtk_widget_realize(w);
  if (GdkWindow* gdk_window = gtk_widget_get_window(w); GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_window_add_filter(gdk_window, drop_grab_focus_changes, nullptr);
  }
  update_floating_shape();
  return true;
}

// Gives the floating window its outline: none while a compositor runs, the rounded card otherwise.
// The region is cut for one size, so each size allocation calls this again. Before the window is
// realized there is nothing to shape, and build_floating calls it once more after that step.
void GtkWindows::update_floating_shape() {
  if (!floating_ || !gtk_widget_get_realized(floating_)) return;
  if (gdk_screen_is_composited(gtk_widget_get_screen(floating_))) {
    gtk_widget_shape_combine_region(floating_, nullptr);
    return;
  }
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(floating_), &width, &height);
  cairo_region_t* region = rounded_region(width, height, shell::kFloatingCornerRadius);
  gtk_widget_shape_combine_region(floating_, region);
  cairo_region_destroy(region);
}

void GtkWindows::build_settings() {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w);
  apply_spec(win, shell::kSettingsWindow);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);

  settings_ = w;
  // Shares the floating page's web process: one process for both pages.
  auto* related = floating_view_ ? WEBKIT_WEB_VIEW(floating_view_) : nullptr;
  settings_view_ = GTK_WIDGET(web_.create_view(kSettingsLabel, related, false));
  gtk_container_add(GTK_CONTAINER(w), settings_view_);
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return self_of(data)->on_settings_delete();
                   }),
                   this);
  g_signal_connect(w, "destroy",
                   G_CALLBACK(+[](GtkWidget* widget, gpointer data) { self_of(data)->on_destroyed(widget); }),
                   this);
  gtk_widget_show_all(w);
  present(w);
}

// The view is a child of its window and goes down with it, so both pointers are cleared together.
// A pointer left behind would make exists() report a dead window and keep a new one from being
// built.
void GtkWindows::on_destroyed(GtkWidget* window) {
  if (window == floating_) floating_ = floating_view_ = nullptr;
  if (window == settings_) settings_ = settings_view_ = nullptr;
}

// Returning true stops GTK's default, which is to destroy the window. With a callback set, the
// window therefore stays open until something else hides or closes it.
bool GtkWindows::on_settings_delete() {
  if (!settings_close_) return false;  // GTK destroys the window
  settings_close_();
  return true;
}

// A dialog of the page takes the focus from its own window; that must not be reported as the user
// having gone elsewhere.
void GtkWindows::on_floating_focus_out() {
  if (!floating_ || has_visible_transient(floating_)) return;
  if (focus_lost_) focus_lost_();
}

// Window managers may refuse the focus to a request with an old or missing timestamp. A call that
// comes from no GTK event has no time of its own, so on X11 the server is asked for the current
// one.
void GtkWindows::present(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const guint32 time =
      gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window), time);
}

void GtkWindows::show_settings_window() {
  run_on_main([this] {
    if (!settings_) {
      build_settings();
      return;
    }
    // An existing window may be minimized, hidden or merely covered; the three calls deal with
    // these in turn, and the page keeps its state.
    gtk_window_deiconify(GTK_WINDOW(settings_));
    gtk_widget_show(settings_);
    present(settings_);
  });
}

// Does not switch threads itself, so it has to be called on the main thread. Building the settings
// window here also shows it.
GtkWidget* GtkWindows::settings_view_for_automation() {
  if (!settings_) build_settings();
  return settings_view_;
}

void GtkWindows::show(std::string_view label) {
  run_on_main([&] {
    if (GtkWidget* w = window(label)) gtk_widget_show(w);
  });
}

void GtkWindows::hide(std::string_view label) {
  run_on_main([&] {
    if (GtkWidget* w = window(label)) gtk_widget_hide(w);
  });
}

void GtkWindows::focus(std::string_view label) {
  run_on_main([&] {
    // Presenting a hidden window would show it, so focus() leaves hidden windows alone.
    if (GtkWidget* w = window(label); w && gtk_widget_get_visible(w)) present(w);
  });
}

void GtkWindows::close(std::string_view label) {
  run_on_main([&] {
    // Destroying sends no "delete-event", so neither settings_close_ nor the handler that merely
    // hides the floating window runs. The "destroy" handler still clears the pointers, and the
    // window can be built anew.
    if (GtkWidget* w = window(label)) gtk_widget_destroy(w);
  });
}

std::optional<Point> GtkWindows::cursor_position() {
  return run_on_main([]() -> std::optional<Point> {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The scale is that of the monitor under the pointer, looked up with the logical position: a
    // pointer at 400, 300 on a monitor of scale 2 is returned as 800, 600.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    return Point{x * scale, y * scale};
  });
}

std::optional<Rect> GtkWindows::current_monitor(std::string_view label) {
  return run_on_main([&]() -> std::optional<Rect> {
    GtkWidget* w = window(label);
    GdkMonitor* monitor = w ? monitor_of(w) : nullptr;
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    // This is the whole monitor, including the space panels take, in logical pixels: 1920 by 1080
    // at scale 2 is returned as 3840 by 2160.
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
  });
}

std::optional<Size> GtkWindows::inner_size(std::string_view label) {
  return run_on_main([&]() -> std::optional<Size> {
    GtkWidget* w = window(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w), &width, &height);
    const int scale = scale_of(w);
    return Size{width * scale, height * scale};
  });
}

void GtkWindows::set_position(std::string_view label, Point top_left) {
  run_on_main([&] {
    if (GtkWidget* w = window(label)) {
      const int scale = scale_of(w);  // GTK places windows in logical pixels
      // Integer division drops the remainder: at scale 2 an x of 301 becomes 150 logical pixels,
      // which is device pixel 300.
      gtk_window_move(GTK_WINDOW(w), top_left.x / scale, top_left.y / scale);
    }
  });
}

void GtkWindows::set_color_scheme(ColorScheme scheme) {
  run_on_main([&] {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
    // A negative value means the desktop's own preference has not been read yet. It must be read
    // before the first write below, because from then on the setting holds Wordloom's choice. With
    // a light desktop, going to Dark and back to System thus gives light again, not the dark just
    // written.
    if (system_prefers_dark_ < 0) {
      gboolean system = FALSE;
      g_object_get(settings, kPreferDark, &system, nullptr);
      system_prefers_dark_ = system ? 1 : 0;
    }
    const bool dark = scheme == ColorScheme::Dark || (scheme == ColorScheme::System && system_prefers_dark_ == 1);
    g_object_set(settings, kPreferDark, dark ? TRUE : FALSE, nullptr);
  });
}

bool GtkWindows::emit(std::string_view event, const nlohmann::json& payload) {
  // The bridge gets the event on the calling thread; unlike the window calls, nothing here moves
  // it to the main thread.
  return bridge_.emit(event, payload);
}

}  // namespace wordloom::gtk
