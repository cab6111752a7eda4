#pragma once
// The windows of Wordloom as the core sees them: two windows by label ("floating", "settings"),
// the cursor and monitor geometry used to place the floating window, and events to the page.
// Implementations marshal to the UI thread themselves; every call may be made from any thread.
// Geometry is in physical pixels; the implementation converts for its toolkit.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wordloom {

inline constexpr std::string_view kFloatingLabel = "floating";
inline constexpr std::string_view kSettingsLabel = "settings";
// The event that tells the settings page which tab to show (the payload: the tab id).
inline constexpr std::string_view kNavigateToTabEvent = "navigate-to-tab";
// Settings were changed by another process; the payload lists the changed keys.
inline constexpr std::string_view kSettingsChangedEvent = "settings-changed";
// The user asked to close the settings window while its page holds unsaved changes: the page asks
// what to do with them (and closes the window itself, or keeps it).
inline constexpr std::string_view kSettingsCloseRequestedEvent = "settings-close-requested";

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The colours the toolkit draws its own parts in (dialogs, file choosers, menus, select lists):
// the system's choice, or light or dark as the user set Wordloom's display mode.
enum class ColorScheme { System, Light, Dark };

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual bool exists(std::string_view label) = 0;
  virtual bool is_visible(std::string_view label) = 0;
  // Builds the hidden floating window if it does not exist yet; false when it cannot be built.
  virtual bool create_floating_window() = 0;
  // Brings the settings window up, creating it centred when missing. Failures are ignored.
  virtual void show_settings_window() = 0;

  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  // Destroys the window (only the settings window is ever closed).
  virtual void close(std::string_view label) = 0;

  virtual std::optional<Point> cursor_position() = 0;
  virtual std::optional<Rect> current_monitor(std::string_view label) = 0;
  virtual std::optional<Size> inner_size(std::string_view label) = 0;
  virtual void set_position(std::string_view label, Point top_left) = 0;

  // Draws the toolkit's own parts in `scheme` from now on. A toolkit whose parts always follow
  // the system keeps the default.
  virtual void set_color_scheme(ColorScheme /*scheme*/) {}

  // Delivers an event to every page; failures are ignored. True when a page that listens for
  // `event` was there to receive it.
  virtual bool emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace wordloom
