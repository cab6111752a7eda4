#pragma once
// A private Xlib connection of one service (clipboard, keyboard, window query), and the
// property reading they share. X errors on these connections (a window that vanished
// mid-request) are recorded instead of ending the process; errors on other connections go
// to whichever handler was installed before.

#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wordloom::x11 {

class Connection {
 public:
  // Nothing when the display cannot be opened (no X session).
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
  std::string atom_name(Atom atom) const;

  // Waits for the server to process every request, then reports whether any of them (since the
  // last call) failed.
  bool sync_failed();

 private:
  explicit Connection(Display* display) : display_(display) {}
  Display* display_;
};

struct Property {
  Atom type = None;
  int format = 0;                   // 8, 16 or 32
  std::vector<unsigned char> data;  // format 8: the bytes
  std::vector<long> items;          // format 16/32: one value per item (Xlib hands them over as longs)
};

// A bound on how much of a property is read; `exceeded` tells that a read gave up because of it.
struct ReadBound {
  std::size_t max_bytes;
  bool exceeded = false;
};

// The whole property, or nothing when it is absent or cannot be read. With a bound, a property
// that holds more than its bytes is not read (and with `remove`, deleted all the same).
std::optional<Property> read_property(Display* display, Window window, Atom property, bool remove = false,
                                      ReadBound* bound = nullptr);

// Bytes of a format-8 property, or nothing.
std::optional<std::string> read_bytes(Display* display, Window window, Atom property);

// The first item of a format-32 property, or nothing.
std::optional<long> read_number(Display* display, Window window, Atom property);

// ISO 8859-1 text as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace wordloom::x11
