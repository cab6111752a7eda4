/*
 * Opens private Xlib connections, turns X errors on them into a flag that can be asked for, and
 * reads window properties whole. Xlib has a single error handler per process, so `record_error`
 * looks the display up in sets shared under `registry_mutex`: it marks a registered display as
 * failed and passes other displays on to the earlier handler. `sync_failed` later collects and
 * clears that mark. `read_bytes` and `read_number` build on `read_property` and turn down a
 * property of another format.
 */
#include "x11_connection.h"

#include <X11/Xatom.h>

#include <mutex>
#include <set>

namespace wordloom::x11 {

namespace {

// Displays of this module whose errors are recorded, not fatal. Guarded by `registry_mutex`.
std::mutex registry_mutex;
std::set<Display*>& own_displays() {
  static std::set<Display*> displays;
  return displays;
}
std::set<Display*>& failed_displays() {
  static std::set<Display*> displays;
  return displays;
}
XErrorHandler previous_handler = nullptr;

// The lock ends before the earlier handler is called, so foreign code never runs while
// `registry_mutex` is held.
int record_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(registry_mutex);
    if (own_displays().count(display)) {
      failed_displays().insert(display);
      return 0;
    }
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

void register_display(Display* display) {
  static std::once_flag installed;
  // Installed once only: a second call would get `record_error` back as the previous handler, and
  // an error on a foreign display would then recurse without end.
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(record_error); });
  std::lock_guard lock(registry_mutex);
  own_displays().insert(display);
}

void unregister_display(Display* display) {
  std::lock_guard lock(registry_mutex);
  own_displays().erase(display);
  failed_displays().erase(display);
}

}  // namespace

std::unique_ptr<Connection> Connection::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  register_display(display);
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::~Connection() {
  // Closing still syncs with the server, which can deliver late errors, so the display stays
  // registered until that is over.
  XCloseDisplay(display_);
  unregister_display(display_);
}

std::string Connection::atom_name(Atom atom) const {
  if (atom == None) return "";
  char* name = XGetAtomName(display_, atom);
  if (!name) return "";
  std::string out(name);
  XFree(name);
  return out;
}

bool Connection::sync_failed() {
  // Must run before the lock is taken: the error handler is called from inside XSync and locks the
  // same non-recursive mutex. False keeps the queued events.
  XSync(display_, False);
  std::lock_guard lock(registry_mutex);
  return failed_displays().erase(display_) > 0;
}

std::optional<Property> read_property(Display* display, Window window, Atom property, bool remove,
                                      ReadBound* bound) {
  Property out;
  long offset = 0;           // in 32-bit units
  std::size_t received = 0;  // bytes as the server holds them
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* chunk = nullptr;
    // Reads up to 4 MiB per request; deletes the property only with the final piece.
    constexpr long kChunkUnits = 1 << 20;
    if (XGetWindowProperty(display, window, property, offset, kChunkUnits, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &chunk) != Success) {
      return std::nullopt;
    }
    if (type == None) {
      if (chunk) XFree(chunk);
      return std::nullopt;
    }
    // The size is checked before the piece is kept: a property that an owner keeps appending
    // to never makes this loop run away.
    received += count * static_cast<unsigned long>(format / 8);
    // `remaining` is what the server still holds, so an oversized property is given up early. With
    // a bound of 32 MiB, a 40 MiB property stops at the first piece: 4 received + 36 remaining >
    // 32.
    if (bound && received + remaining > bound->max_bytes) {
      if (chunk) XFree(chunk);
      bound->exceeded = true;
      if (remove) XDeleteProperty(display, window, property);
      return std::nullopt;
    }
    out.type = type;
    out.format = format;
    if (format == 8) {
      out.data.insert(out.data.end(), chunk, chunk + count);
      // While more is left a piece is a full 4 MiB, so the division is exact: 4194304 bytes move
      // the offset by 1048576 units. Only the last piece can round down, and the loop ends there.
      offset += static_cast<long>(count / 4);
    } else if (format == 16) {
      auto* items = reinterpret_cast<short*>(chunk);
      out.items.insert(out.items.end(), items, items + count);
      offset += static_cast<long>(count / 2);
    } else {
      auto* items = reinterpret_cast<long*>(chunk);
      out.items.insert(out.items.end(), items, items + count);
      offset += static_cast<long>(count);
    }
    if (chunk) XFree(chunk);
    if (remaining == 0) break;
  }
  if (remove) XDeleteProperty(display, window, property);
  return out;
}

std::optional<std::string> read_bytes(Display* display, Window window, Atom property) {
  auto value = read_property(display, window, property);
  if (!value || value->format != 8) return std::nullopt;
  return std::string(value->data.begin(), value->data.end());
}

std::optional<long> read_number(Display* display, Window window, Atom property) {
  auto value = read_property(display, window, property);
  if (!value || value->format != 32 || value->items.empty()) return std::nullopt;
  return value->items.front();
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // 0xE9 (é) becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
      // continuation byte.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace wordloom::x11
