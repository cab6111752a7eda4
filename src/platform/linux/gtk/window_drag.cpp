#include "window_drag.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace wordloom::gtk {

namespace {

// Runs in every page of the view before the page's own scripts; the capture phase sees the
// press before the page's handlers could stop it.
constexpr const char* kPressScript = R"JS(
document.addEventListener("mousedown", (event) => {
  if (event.button !== 0 || event.detail > 1 || !(event.target instanceof Element)) return;
  if (!event.target.closest("[data-drag-region]")) return;
  if (event.target.closest("button, a, input, textarea, select, [contenteditable=''], [contenteditable='true']")) return;
  event.preventDefault();
  window.webkit.messageHandlers.wordloomDrag.postMessage(null);
}, true);
)JS";

// One move in progress: the window follows the pointer while the pointer is grabbed. Done here
// rather than by the window manager's move request so that it behaves the same under every
// window manager (some refuse a move they did not start themselves).
struct MoveDrag {
  GtkWidget* window;
  GdkSeat* seat;
  int pointer_x, pointer_y;
  int window_x, window_y;
  gulong handlers[3];
};

constexpr const char* kMoveKey = "wordloom-move-drag";

void end_move(MoveDrag* move) {
  g_object_set_data(G_OBJECT(move->window), kMoveKey, nullptr);
  for (gulong handler : move->handlers) g_signal_handler_disconnect(move->window, handler);
  gdk_seat_ungrab(move->seat);
  g_object_unref(move->window);
  delete move;
}

gboolean on_move_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* move = static_cast<MoveDrag*>(data);
  gtk_window_move(GTK_WINDOW(move->window),
                  move->window_x + static_cast<int>(event->x_root) - move->pointer_x,
                  move->window_y + static_cast<int>(event->y_root) - move->pointer_y);
  return TRUE;
}

gboolean on_move_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->button == 1) end_move(static_cast<MoveDrag*>(data));
  return TRUE;
}

gboolean on_move_grab_broken(GtkWidget*, GdkEvent*, gpointer data) {
  end_move(static_cast<MoveDrag*>(data));
  return FALSE;
}

void on_drag_message(WebKitUserContentManager*, JSCValue*, gpointer data) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(data));
  if (!GTK_IS_WINDOW(toplevel) || !gtk_widget_get_visible(toplevel)) return;
  if (g_object_get_data(G_OBJECT(toplevel), kMoveKey)) return;  // one move at a time
  GdkWindow* window = gtk_widget_get_window(toplevel);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!window || !pointer) return;
  GdkModifierType buttons{};
  gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &buttons);
  // The message arrives a moment after the press: if the button is already up, it was a click.
  if (!(buttons & GDK_BUTTON1_MASK)) return;

  auto* move = new MoveDrag{toplevel, seat, 0, 0, 0, 0, {}};
  gdk_device_get_position(pointer, nullptr, &move->pointer_x, &move->pointer_y);
  gtk_window_get_position(GTK_WINDOW(toplevel), &move->window_x, &move->window_y);
  if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    delete move;
    return;
  }
  g_object_ref(toplevel);
  g_object_set_data(G_OBJECT(toplevel), kMoveKey, move);
  move->handlers[0] = g_signal_connect(toplevel, "motion-notify-event", G_CALLBACK(on_move_motion), move);
  move->handlers[1] = g_signal_connect(toplevel, "button-release-event", G_CALLBACK(on_move_release), move);
  move->handlers[2] = g_signal_connect(toplevel, "grab-broken-event", G_CALLBACK(on_move_grab_broken), move);
}

}  // namespace

void enable_window_drag(WebKitWebView* view, WebKitUserContentManager* manager) {
  WebKitUserScript* script =
      webkit_user_script_new(kPressScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(manager, kDragHandlerName);
  // The manager belongs to the view; the handler goes with it.
  g_signal_connect_object(manager, "script-message-received::wordloomDrag", G_CALLBACK(on_drag_message), view,
                          GConnectFlags(0));
}

}  // namespace wordloom::gtk
