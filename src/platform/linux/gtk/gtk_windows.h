#pragma once
// The window shell on GTK: the floating window (undecorated, on top, no taskbar entry,
// transparent where a compositor runs) and the settings window (created centred on demand,
// destroyed when the shell closes it). Every method may be called from any thread; work runs on the main thread.

#include <functional>
#include <string_view>

#include "services/window_shell.h"
#include "web_shell.h"

typedef struct _GtkWidget GtkWidget;

namespace wordloom::gtk {

class GtkWindows final : public WindowShell {
 public:
  GtkWindows(WebShell& web, PageBridge& bridge);
  ~GtkWindows() override = default;

  // Called on the main thread when the floating window loses the keyboard focus to another
  // program (not to one of its own dialogs).
  void set_floating_focus_lost_handler(std::function<void()> handler) { focus_lost_ = std::move(handler); }
  // Called on the main thread when the user asks to close the settings window; the handler decides
  // (and closes it through close()). Without one the window closes at once.
  void set_settings_close_handler(std::function<void()> handler) { settings_close_ = std::move(handler); }

  bool exists(std::string_view label) override;
  bool is_visible(std::string_view label) override;
  bool create_floating_window() override;
  void show_settings_window() override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void focus(std::string_view label) override;
  void close(std::string_view label) override;
  std::optional<Point> cursor_position() override;
  std::optional<Rect> current_monitor(std::string_view label) override;
  std::optional<Size> inner_size(std::string_view label) override;
  void set_position(std::string_view label, Point top_left) override;
  bool emit(std::string_view event, const nlohmann::json& payload) override;
  // Through GTK's gtk-application-prefer-dark-theme, which WebKit's select lists follow too.
  void set_color_scheme(ColorScheme scheme) override;

  // Main thread only (tests, automation).
  GtkWidget* window(std::string_view label) const;
  GtkWidget* view(std::string_view label) const;
  // Builds the settings window if needed and returns its view (for a WebDriver session).
  GtkWidget* settings_view_for_automation();

  // Signal plumbing (main thread).
  void on_floating_focus_out();
  bool on_settings_delete();
  void on_destroyed(GtkWidget* window);
  void update_floating_shape();

 private:
  bool build_floating();
  void build_settings();
  void present(GtkWidget* window);

  WebShell& web_;
  PageBridge& bridge_;
  std::function<void()> focus_lost_;
  std::function<void()> settings_close_;
  GtkWidget* floating_ = nullptr;
  GtkWidget* floating_view_ = nullptr;
  GtkWidget* settings_ = nullptr;
  GtkWidget* settings_view_ = nullptr;
  bool floating_transparent_ = false;
  int system_prefers_dark_ = -1;  // GTK's own choice before Wordloom set one; -1: not read yet
};

}  // namespace wordloom::gtk
