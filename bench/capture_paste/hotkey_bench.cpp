// Hotkey press → floating window on screen, with the whole application: the fixture editor holds
// a selection, the hotkey (Ctrl+Shift+Space, the default) is typed through XTest, and the time
// until the floating window is mapped and until it is the active window is taken from X events.
// Run under scripts/with-test-session (see ../README.md).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "bench_support.h"

namespace {

using bench::Clock;

Display* display = nullptr;
Atom net_active_window, net_client_list, net_wm_name, utf8_string;

// Reads the UTF-8 title of a window. The length 1024 counts 32-bit units, so at most 4096 bytes
// come back; a window without the property, or with one of another type, gives an empty name.
std::string window_name(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8_string, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// Reads a property that is a list of window ids; an absent property gives an empty list, which
// client_named and active_window rely on.
std::vector<Window> property_windows(Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Window> out;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits, so
    // the cast must stay long and not a 32-bit type.
    auto* items = reinterpret_cast<long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Window>(items[i]));
    XFree(data);
  }
  return out;
}

// Looks only at the windows the window manager lists as its clients, and needs the exact title;
// the first match wins.
std::optional<Window> client_named(const std::string& name) {
  for (Window w : property_windows(DefaultRootWindow(display), net_client_list))
    if (window_name(w) == name) return w;
  return std::nullopt;
}

Window active_window() {
  auto active = property_windows(DefaultRootWindow(display), net_active_window);
  return active.empty() ? None : active.front();
}

// Asks the window manager for the focus instead of setting it directly: the message goes to the
// root window with the substructure masks, where the window manager listens. The change comes
// later, so callers follow up with active_is.
void activate(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = net_active_window;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // a pager's request: always honoured
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(display);
}

// Whether `window` is `client` or has it among its descendants (the window manager's frame).
bool contains(Window window, Window client) {
  if (window == client) return true;
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) found = contains(children[i], client);
  // XQueryTree allocates the list on each level of the recursion, and leaves it null for a window
  // without children.
  if (children) XFree(children);
  return found;
}

// Handles X events until `done` says so or the time is up.
bool wait_for_event(std::chrono::milliseconds limit, const std::function<bool(const XEvent&)>& done) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Events that Xlib has already read into its queue no longer make the socket readable, so the
    // queue must be emptied before poll, or the wait could sleep on an event that is already here.
    // XPending also flushes pending requests.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (done(event)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

// Both modifiers go down before the space and come up after it, so the key press is seen with Ctrl
// and Shift held. Releasing them also leaves no modifier stuck for the next run.
void type_hotkey() {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode space = XKeysymToKeycode(display, XK_space);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, space, True, CurrentTime);
  XTestFakeKeyEvent(display, space, False, CurrentTime);
  XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

// Polls the root property rather than waiting for an event, and throws away the X events that
// arrive meanwhile. A caller that needs an event, such as the MapNotify in main, must take it
// before calling this.
bool active_is(Window window, std::chrono::milliseconds limit) {
  return bench::wait_until(
      [&] {
        while (XPending(display)) {
          XEvent e;
          XNextEvent(display, &e);
        }
        return active_window() == window;
      },
      limit);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::cerr << "hotkey_bench: needs an X session (run it under scripts/with-test-session)\n";
    return 2;
  }
  net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  net_client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  utf8_string = XInternAtom(display, "UTF8_STRING", False);

  // A private home: default settings, the default hotkey, a log of its own.
  char pattern[] = "/tmp/wordloom-hotkey-bench-XXXXXX";
  const std::string home = mkdtemp(pattern);
  // Child passes on the environment of this process, so these variables must be set before the
  // editor and the application are started.
  setenv("HOME", home.c_str(), 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(variable, (home + "/" + variable).c_str(), 1);

  const std::string out = home + "/editor.txt";
  bench::Child editor({WORDLOOM_FIXTURE_EDITOR, "--title", "Hotkey bench", "--text", "hello world",
                       "--select", "0:5", "--out", out});
  // Declared after the editor, so on return the application is ended first.
  bench::Child app({WORDLOOM_BINARY});
  std::optional<Window> source;
  if (!bench::wait_until([&] { return (source = client_named("Hotkey bench")).has_value(); },
                         std::chrono::seconds(20))) {
    std::cerr << "hotkey_bench: the fixture editor did not come up\n";
    return 1;
  }
  // On the root this mask reports only its direct children. A window inside a window manager's
  // frame is therefore announced through the frame, which is why the MapNotify check below uses
  // contains.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  // Until the first press shows the window, the app is still starting (page, hotkey).
  std::optional<Window> floating;
  // Each attempt gives the focus back to the editor and presses again. It waits up to 2 s for the
  // editor and 2 s for the floating window, so 30 attempts take about two minutes at most.
  for (int attempt = 0; attempt < 30 && !floating; ++attempt) {
    activate(*source);
    active_is(*source, std::chrono::seconds(2));
    type_hotkey();
    bench::wait_until(
        [&] { return (floating = client_named("Wordloom")).has_value() && active_window() == *floating; },
        std::chrono::seconds(2));
    // A window that is listed but not active does not count as shown; clearing it keeps the loop
    // going.
    if (floating && active_window() != *floating) floating.reset();
  }
  if (!floating) {
    std::cerr << "hotkey_bench: the floating window never appeared\n";
    return 1;
  }

  std::vector<double> mapped, active;
  for (int i = 0; i < runs; ++i) {
    // The source window takes the focus back: the floating window hides (focus-loss rule).
    activate(*source);
    // Without the focus on the editor the press would start from another state, so the run is left
    // out and the median covers fewer runs.
    if (!active_is(*source, std::chrono::seconds(2))) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Drained after the pause, so that a MapNotify from an earlier showing cannot be taken for the
    // answer to the next press.
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
    }

    // The clock starts before the keys are sent, so the cost of typing the hotkey is part of both
    // figures.
    const auto pressed = Clock::now();
    type_hotkey();
    Clock::time_point map_time{};
    const bool shown = wait_for_event(std::chrono::seconds(3), [&](const XEvent& e) {
      if (e.type == MapNotify && contains(e.xmap.window, *floating)) {
        map_time = Clock::now();
        return true;
      }
      return false;
    });
    if (!shown) {
      std::cerr << "hotkey_bench: run " << i << " showed no window\n";
      continue;
    }
    mapped.push_back(bench::ms(map_time - pressed));
    // Counted from the same press, so this time includes the mapping. A run that maps the window
    // but does not get the focus within 2 s adds to mapped only; the printed run count is that of
    // mapped.
    if (active_is(*floating, std::chrono::seconds(2))) active.push_back(bench::ms(Clock::now() - pressed));
  }

  std::printf("\nhotkey press → floating window, median of %zu runs\n\n", mapped.size());
  std::printf("| %-44s | %11s |\n|---|---|\n", "moment", "median");
  std::printf("| %-44s | %8.1f ms |\n", "window mapped", bench::median(mapped));
  std::printf("| %-44s | %8.1f ms |\n", "window active (has the focus)", bench::median(active));
  XCloseDisplay(display);
  std::filesystem::remove_all(home);
  return 0;
}
