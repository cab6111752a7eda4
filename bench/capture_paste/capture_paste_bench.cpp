// Where the time of a capture and of a paste goes, on a real X session with the fixture editor
// as the source application. Run under scripts/with-test-session (see ../README.md).
//
// Capture: prepare (read the previous clipboard, keep its formats, write and check the sentinel),
// settle (none where the clipboard reports its changes), keys (wait for released keys, Ctrl+C),
// wait for the copy (until the application's copy is read), rest (restore the previous clipboard,
// trim).
// Paste: `paste_text` called → the text is in the fixture's buffer, the fixture recorded as the
// source window as the hotkey does. Before each paste a stand-in floating window (an X window of
// the benchmark's own) has the focus; the paste unmaps it and the window manager gives the focus
// back to the editor, as it does when Wordloom's floating window hides.

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>

#include "app_core.h"
#include "bench_support.h"
#include "fake/fake_platform.h"
#include "flows/selection_capture.h"
#include "host_system.h"
#include "linux/x11/x11_services.h"

namespace {

using bench::Clock;
using namespace wordloom;

struct Marks {
  Clock::time_point started, sentinel_checked, keys_started, keys_ended, copy_seen, ended;
  std::string sentinel;
};

// Notes the moments of the capture's steps as it goes through the clipboard and the keyboard.
class TimedClipboard final : public Clipboard {
 public:
  TimedClipboard(Clipboard& inner, Marks*& marks) : inner_(inner), marks_(marks) {}
  std::optional<std::string> read_text() override {
    auto text = inner_.read_text();
    const auto now = Clock::now();
    if (marks_ && !marks_->sentinel.empty()) {
      if (marks_->sentinel_checked == Clock::time_point{})
        marks_->sentinel_checked = now;
      else if (marks_->keys_ended != Clock::time_point{} && marks_->copy_seen == Clock::time_point{} &&
               text && !text->empty() && *text != marks_->sentinel)
        marks_->copy_seen = now;
    }
    return text;
  }
  bool write_text(const std::string& text) override {
    if (marks_ && text.rfind(kSentinelPrefix, 0) == 0) marks_->sentinel = text;
    return inner_.write_text(text);
  }
  bool write_html(const std::string& html, const std::string& text) override {
    return inner_.write_html(html, text);
  }
  ClipboardSnapshot snapshot() override { return inner_.snapshot(); }
  bool restore(const ClipboardSnapshot& snapshot) override { return inner_.restore(snapshot); }
  const EventCount* changes_elsewhere() override { return inner_.changes_elsewhere(); }
  std::optional<std::uint64_t> reads_served() override { return inner_.reads_served(); }
  bool wait_for_read_after(std::uint64_t count, std::chrono::milliseconds limit) override {
    return inner_.wait_for_read_after(count, limit);
  }

 private:
  Clipboard& inner_;
  Marks*& marks_;
};

class TimedKeyboard final : public Keyboard {
 public:
  TimedKeyboard(Keyboard& inner, Marks*& marks) : inner_(inner), marks_(marks) {}
  bool any_key_down() override {
    if (marks_ && marks_->keys_started == Clock::time_point{}) marks_->keys_started = Clock::now();
    return inner_.any_key_down();
  }
  void release_modifiers() override { inner_.release_modifiers(); }
  bool send(Key key, KeyDirection direction) override {
    const bool sent = inner_.send(key, direction);
    if (marks_ && key == Key::Control && direction == KeyDirection::Release)
      marks_->keys_ended = Clock::now();
    return sent;
  }

 private:
  Keyboard& inner_;
  Marks*& marks_;
};

class StubHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { return {0, "", "", "no network in the benchmark"}; }
};

std::string make_temp_dir() {
  char pattern[] = "/tmp/wordloom-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

void print_row(const char* name, const std::vector<double>& values, const char* note = "") {
  std::printf("| %-44s | %8.1f ms | %s\n", name, bench::median(values), note);
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  if (!std::getenv("DISPLAY")) {
    std::cerr << "capture_paste_bench: needs an X session (run it under scripts/with-test-session)\n";
    return 2;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string dir = make_temp_dir();

  fake::Paths paths{dir};
  std::unique_ptr<FileIo> system_files = make_system_files();
  FileIo& files = *system_files;
  fake::Windows windows;
  fake::Shortcut shortcut;
  fake::Dialogs dialogs;
  fake::Opener opener;
  auto real_clipboard = x11::make_x11_clipboard();
  auto real_keyboard = x11::make_x11_keyboard();
  auto foreground = x11::make_x11_foreground_window(/*wayland_session=*/false);
  Marks* marks = nullptr;
  TimedClipboard clipboard(*real_clipboard, marks);
  TimedKeyboard keyboard(*real_keyboard, marks);
  fake::Platform platform({&paths, &files, std::make_shared<StubHttpClient>(), &windows, &shortcut,
                           &clipboard, &keyboard, foreground.get(), &dialogs, &opener});
  AppCore core(platform);
  AppContext& app = core.app;
  CommandTable& table = core.table;

  const std::string out = dir + "/editor.txt";
  bench::Child editor({WORDLOOM_FIXTURE_EDITOR, "--title", "Capture bench", "--text", "hello world",
                       "--select", "0:5", "--out", out});
  if (!bench::wait_until([&] { return bench::exists(out + ".ready"); }, std::chrono::seconds(20))) {
    std::cerr << "capture_paste_bench: the fixture editor did not start\n";
    return 1;
  }
  bench::run(
      "timeout 5 xdotool search --sync --all --onlyvisible --name '^Capture bench$' windowactivate --sync "
      ">/dev/null 2>&1");

  // The previous clipboard, put there by another program before every run.
  const std::string previous_text = dir + "/previous.txt";
  const std::string previous_image = dir + "/previous.png";
  {
    std::ofstream(previous_text) << "abc";
    std::ofstream image(previous_image, std::ios::binary);
    for (unsigned i = 0; i < (1u << 20); ++i) image.put(static_cast<char>(i * 2654435761u >> 24));
  }

  struct Column {
    std::vector<double> prepare, settle, keys, copy, rest, total;
  };
  auto capture_runs = [&](const std::string& file, const char* type) {
    Column c;
    for (int i = 0; i < runs; ++i) {
      bench::run(std::string("xclip -selection clipboard -t ") + type + " -i " + file + " >/dev/null 2>&1");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Marks m;
      marks = &m;
      m.started = Clock::now();
      const std::string text = capture_selected_text(app, KeyTarget::Application);
      m.ended = Clock::now();
      marks = nullptr;
      if (text != "hello" || m.copy_seen == Clock::time_point{}) {
        std::cerr << "capture_paste_bench: run " << i << " captured '" << text << "'\n";
        continue;
      }
      c.prepare.push_back(bench::ms(m.sentinel_checked - m.started));
      c.settle.push_back(bench::ms(m.keys_started - m.sentinel_checked));
      c.keys.push_back(bench::ms(m.keys_ended - m.keys_started));
      c.copy.push_back(bench::ms(m.copy_seen - m.keys_ended));
      c.rest.push_back(bench::ms(m.ended - m.copy_seen));
      c.total.push_back(bench::ms(m.ended - m.started));
    }
    return c;
  };

  for (const auto& [label, file, type] :
       {std::tuple{"previous clipboard: 3 bytes of text", previous_text, "UTF8_STRING"},
        std::tuple{"previous clipboard: 1 MiB image/png", previous_image, "image/png"}}) {
    const Column c = capture_runs(file, type);
    std::printf("\ncapture_selected_text, %s, median of %zu runs\n\n", label, c.total.size());
    std::printf("| %-44s | %11s |\n|---|---|\n", "step", "median");
    print_row("prepare (previous clipboard, sentinel)", c.prepare);
    print_row("settle (none: the clipboard is watched)", c.settle);
    print_row("keys (released-key check, Ctrl+C)", c.keys);
    print_row("wait for the copy (clipboard change)", c.copy);
    print_row("rest (restore, trim)", c.rest);
    print_row("total", c.total);
  }

  // The editor is the source window, as a hotkey press would have recorded it.
  if (auto source = foreground->query()) app.state.set_target_window(source->window);
  Display* x = XOpenDisplay(nullptr);
  const Window stand_in = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 360, 200, 0, 0, 0);
  XStoreName(x, stand_in, "Floating stand-in");
  windows.create_floating_window();
  windows.on_hide = [&](std::string_view) {
    XUnmapWindow(x, stand_in);
    XFlush(x);
  };
  std::vector<double> paste;
  for (int i = 0; i < runs; ++i) {
    const std::string marker = "pasted" + std::to_string(i);
    XMapRaised(x, stand_in);
    XSync(x, False);
    bench::run(
        "timeout 5 xdotool search --sync --all --onlyvisible --name '^Floating stand-in$' windowactivate "
        "--sync "
        ">/dev/null 2>&1");
    const auto started = Clock::now();
    table.run("paste_text", {{"text", marker}});
    if (!bench::wait_until([&] { return bench::read_file(out).find(marker) != std::string::npos; },
                           std::chrono::seconds(3))) {
      std::cerr << "capture_paste_bench: paste " << i << " did not arrive\n";
      continue;
    }
    paste.push_back(bench::ms(Clock::now() - started));
  }
  std::printf("\npaste_text → text in the editor, median of %zu runs\n\n", paste.size());
  std::printf("| %-44s | %11s |\n|---|---|\n", "step", "median");
  print_row("total", paste);

  XDestroyWindow(x, stand_in);
  XCloseDisplay(x);
  std::filesystem::remove_all(dir);
  return 0;
}
