// The window shell, the web views and the bridge in this process, with the real embedded page:
// events reach every page (from any thread), concurrent calls get their own answers, the page's
// alert and confirm become native dialogs answered later, and links keep to the rules.

#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>

#include "command_table.h"
#include "fake/fake_platform.h"
#include "global_shortcut.h"
#include "gtk_windows.h"
#include "hotkey.h"
#include "main_thread.h"
#include "page_bridge.h"
#include "page_scheme.h"
#include "task_runner.h"
#include "web_shell.h"

namespace wordloom::gtk {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Turns the default GLib main context by hand, since no `gtk_main` runs in these tests: page
// loads, script answers and dialogs make progress while this iterates. The condition is checked
// before the deadline, so one that already holds returns at once without dispatching anything. A
// condition that is always false turns the call into a plain timed wait, as in `pump_until([] {
// return false; }, 300ms)`; its false result is then expected and ignored.
bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration non-blocking: it dispatches what is ready and reports whether
    // there was anything. A blocking iteration could sleep past the deadline with no event to wake
    // it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Runs the body of an async function in the page; the promise's value comes back as JSON.
struct ScriptRun {
  // Set last by the callback, on success and on failure alike, so a waiter that sees it can read
  // the other fields.
  bool done = false;
  bool failed = false;
  // Stays null when the script returns nothing or fails; `failed` tells the two apart.
  json value;
  std::string error;
};

// Returns before the script has finished, which lets a test act while the page is still waiting,
// for example on a dialog. `run` is handed over as a raw pointer, so it must stay alive until
// `done` is set.
void start_script(WebKitWebView* view, const std::string& body, ScriptRun* run) {
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<ScriptRun*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // No value means that the script threw or its promise was rejected; the message is in
        // `error`.
        if (!value) {
          r->failed = true;
          r->error = error ? error->message : "";
          if (error) g_error_free(error);
        } else {
          // `undefined` has no JSON form, so it is mapped to a null json instead of being parsed.
          // The text and the value both belong to the caller here and are released below.
          char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          r->value = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        }
        r->done = true;
      },
      run);
}

// The blocking form of `start_script`, with the default limit of 10 s. Both checks are non-fatal:
// after a failed script the caller gets a null json and goes on. It cannot be used for a script
// that opens a dialog, because the test would wait here for an answer that it has to give itself.
json run_script(WebKitWebView* view, const std::string& body) {
  ScriptRun run;
  start_script(view, body, &run);
  EXPECT_TRUE(pump_until([&] { return run.done; })) << body;
  EXPECT_FALSE(run.failed) << run.error;
  return run.value;
}

// Looks for a visible message dialog whose main text matches exactly, and returns nullptr when
// there is none yet, so that callers can poll it. The result is borrowed from GTK.
GtkMessageDialog* find_message_dialog(const std::string& text) {
  GtkMessageDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next) {
    if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
    char* shown = nullptr;
    // `g_object_get` hands out a copy of the string, hence the `g_free` for each dialog looked at.
    g_object_get(at->data, "text", &shown, nullptr);
    if (shown && text == shown) found = GTK_MESSAGE_DIALOG(at->data);
    g_free(shown);
  }
  // Frees the list alone; the windows in it are not referenced by it.
  g_list_free(toplevels);
  return found;
}

class WebShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come before `gtk_init_check`, which opens the display. The tests below send pointer
    // events through GDK's Xlib display, so another backend would not do.
    setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run inside scripts/with-test-session";
    mark_main_thread();
  }

  // Leaves both windows with a loaded page and a working bridge, so a test can run scripts at
  // once. The checks are EXPECT_ because the fatal ASSERT_ macros cannot be used in a constructor.
  WebShellTest() {
    bridge.serve(table);
    table.add({"echo", {args::any("value")}, [](const CommandArgs& a) -> json { return a.value("value"); }});
    // Sleeps for value % 7 milliseconds, so later calls can overtake earlier ones: value 6 takes 6
    // ms while value 7 does not sleep at all.
    table.add({"slow_echo", {args::any("value")}, [](const CommandArgs& a) -> json {
                 std::this_thread::sleep_for(std::chrono::milliseconds(a.value("value").get<int>() % 7));
                 return a.value("value");
               }});
    // Hides the window on a lost focus; FloatingWindowStaysWhileItsOwnDialogHasTheFocus depends on
    // this handler being in place.
    windows.set_floating_focus_lost_handler([this] { windows.hide(kFloatingLabel); });
    EXPECT_TRUE(windows.create_floating_window());
    windows.show_settings_window();
    for (auto label : {kFloatingLabel, kSettingsLabel})
      EXPECT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view(label)); })) << label;
    // A finished load does not yet mean that the page's own script has set up `electronAPI`, so
    // each page polls for it: at most 200 rounds of 25 ms, about 5 s, which stays inside the 10 s
    // of `run_script`.
    for (auto label : {kFloatingLabel, kSettingsLabel})
      EXPECT_EQ(run_script(view(label), R"(
        for (let i = 0; i < 200 && !window.electronAPI; i++) await new Promise((r) => setTimeout(r, 25));
        return typeof window.electronAPI;)"),
                "object")
          << label;
  }

  ~WebShellTest() override {
    windows.close(kSettingsLabel);
    windows.close(kFloatingLabel);
    // Gives the events caused by closing the windows 50 ms to run while the members they may use
    // still exist; the members are destroyed after this body.
    pump_until([] { return false; }, 50ms);
  }

  WebKitWebView* view(std::string_view label) { return WEBKIT_WEB_VIEW(windows.view(label)); }

  // The order of these members matters: each one is built from those above it, and destruction
  // runs the other way, so `windows` goes before the `web` and `bridge` it was given.
  TaskRunner tasks;
  CommandTable table{tasks};
  fake::Opener opener;
  PageBridge bridge;
  WebShell web{bridge, opener, false};
  GtkWindows windows{web, bridge};
};

TEST_F(WebShellTest, EventsReachEveryPageFromAnyThread) {
  // Wraps the page's event entry point to record the payloads, then passes each event on so that
  // the page still handles it.
  for (auto label : {kFloatingLabel, kSettingsLabel})
    run_script(view(label), R"(
      window.__received = [];
      const dispatch = window.__wordloomEvent;
      window.__wordloomEvent = (event, payload) => {
        if (event === "show-floating") window.__received.push(payload);
        dispatch(event, payload);
      };)");

  // Characters that would end or break a script if the payload were pasted into it unescaped: both
  // quotes, a closing script tag and a line separator.
  const std::string text = "quotes \" and ' and </script> and \u2028 line separator, ünïcødé";
  std::thread worker([&] { windows.emit("show-floating", text); });
  // The main loop is not turning during this join, so `emit` has to return on the worker without
  // waiting for the main thread; otherwise the test would hang here.
  worker.join();
  for (auto label : {kFloatingLabel, kSettingsLabel}) {
    json received;
    // Delivery needs the main loop, so the page is asked again until exactly one payload is there.
    // On a timeout the comparison below shows what did arrive.
    pump_until([&] {
      received = run_script(view(label), "return window.__received;");
      return received.size() == 1;
    });
    EXPECT_EQ(received, json::array({text})) << label;
  }
}

TEST_F(WebShellTest, ConcurrentCallsGetTheirOwnAnswers) {
  // The 40 calls are posted without waiting for one another. `Promise.all` keeps the order of the
  // calls, not of the answers, so the result must be 0 to 39 however they finish; an answer given
  // to the wrong call shows up as a misplaced number.
  json answers = run_script(view(kSettingsLabel), R"(
    const post = (command, args) =>
      window.webkit.messageHandlers.wordloom.postMessage({ type: "invoke", command, args });
    const calls = [];
    for (let i = 0; i < 40; i++) calls.push(post("slow_echo", { value: i }).then(JSON.parse));
    const unknown = await post("no_such_command", {}).then(() => "answered", (e) => e.message);
    return { values: await Promise.all(calls), unknown };)");
  json expected = json::array();
  for (int i = 0; i < 40; ++i) expected.push_back(i);
  EXPECT_EQ(answers["values"], expected);
  EXPECT_NE(answers["unknown"], "answered");
}

TEST_F(WebShellTest, MalformedBridgeMessagesAreAnsweredWithAnError) {
  // Each is rejected with a message; the process and the bridge carry on.
  json outcomes = run_script(view(kFloatingLabel), R"(
    const post = (message) =>
      window.webkit.messageHandlers.wordloom.postMessage(message).then(() => "answered", (e) => e.message);
    return [
      await post("just text"),
      await post({ type: 5 }),
      await post({ type: "listen", event: { name: "x" } }),
      await post({ type: "invoke", command: 7 }),
      await post({ type: "teleport" }),
    ];)");
  // Fatal, because `outcomes[4]` is indexed below.
  ASSERT_EQ(outcomes.size(), 5u);
  for (const auto& outcome : outcomes) EXPECT_NE(outcome, "answered") << outcome;
  EXPECT_EQ(outcomes[4], "unknown bridge message \"teleport\"");
  // A valid call after the bad ones shows that the bridge still answers. The result is the string
  // "3", not a number, because answers travel as JSON text and this script does not parse it.
  EXPECT_EQ(run_script(view(kFloatingLabel), R"(
    return window.webkit.messageHandlers.wordloom.postMessage({ type: "invoke", command: "echo", args: { value: 3 } });)"),
            "3");
}

TEST_F(WebShellTest, ConfirmIsANativeDialogAnsweredLater) {
  struct Case {
    int response;
    bool confirmed;
  };
  for (Case c : {Case{GTK_RESPONSE_OK, true}, Case{GTK_RESPONSE_CANCEL, false}}) {
    ScriptRun run;
    // `confirm` holds the script until the dialog is answered, so it is only started here and the
    // test then plays the user.
    start_script(view(kSettingsLabel), "return window.confirm('Clear all history?');", &run);
    GtkMessageDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = find_message_dialog("Clear all history?")) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Wordloom");
    EXPECT_FALSE(run.done) << "the page waits for the user";
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(pump_until([&] { return run.done; }));
    EXPECT_EQ(run.value, c.confirmed);
  }

  ScriptRun alert;
  // 'closed' can come back only after `alert` has returned, that is, after the dialog was
  // answered.
  start_script(view(kSettingsLabel), "window.alert('Saved.'); return 'closed';", &alert);
  GtkMessageDialog* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = find_message_dialog("Saved.")) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(pump_until([&] { return alert.done; }));
  EXPECT_EQ(alert.value, "closed");
}

TEST_F(WebShellTest, FloatingWindowStaysWhileItsOwnDialogHasTheFocus) {
  windows.show(kFloatingLabel);
  windows.focus(kFloatingLabel);
  GtkWidget* floating = windows.window(kFloatingLabel);
  // The window must really have the focus first, or opening the dialog would not take it away and
  // the test would prove nothing.
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(floating)); }));

  ScriptRun run;
  start_script(view(kFloatingLabel), "return window.confirm('Remove this prompt?');", &run);
  GtkMessageDialog* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = find_message_dialog("Remove this prompt?")) != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
  // Leaves time for a late reaction to the focus change; checking straight away could pass just
  // before the window is hidden.
  pump_until([] { return false; }, 300ms);
  EXPECT_TRUE(gtk_widget_get_visible(floating)) << "its own dialog does not count as losing the focus";
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(pump_until([&] { return run.done; }));
}

// Clicks the settings page at (20, 20) with the real pointer, as a user does.
void click_page(WebKitWebView* view, unsigned button, bool ctrl) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  int x = 0, y = 0;
  // XTest moves the pointer in root coordinates, so the view's origin on the screen is added to
  // the point in the page.
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &x, &y);
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  XTestFakeMotionEvent(display, -1, x + 20, y + 20, CurrentTime);
  // Control goes down before the button and comes up after it, so the click carries the modifier
  // and the key is not left down for the next case.
  if (ctrl) XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

TEST_F(WebShellTest, LinksKeepToTheirRules) {
  struct Case {
    const char* href;
    const char* target;
    unsigned button;
    bool ctrl;
    const char* opened;  // what the default handler receives, or nullptr
  };
  const Case cases[] = {
      {"https://example.org/a", "_blank", 1, false, "https://example.org/a"},
      {"mailto:someone@example.org", "_blank", 1, false, "mailto:someone@example.org"},
      {"tel:+123", "_blank", 1, false, "tel:+123"},
      {"http://example.org/b", "", 1, true, "http://example.org/b"},
      {"https://example.org/c", "", 1, false, nullptr},        // would navigate away: refused
      {"https://example.org/d", "_blank", 2, false, nullptr},  // not the primary button
      {"file:///etc/passwd", "_blank", 1, false, nullptr},
      {"ftp://example.org/", "_blank", 1, false, nullptr},
  };
  windows.show_settings_window();
  for (const Case& c : cases) {
    {
      // The lock is confined to this block, so it is not held while the main loop runs and the
      // opener may record a link.
      std::lock_guard lock(opener.mutex);
      opener.urls.clear();
    }
    // Replaces the link of the previous case with one that covers the top left 200 by 100 pixels
    // above everything else, so the click at (20, 20) hits it. The address is placed between
    // quotes without escaping, so a case must not contain a double quote. The final wait lets the
    // link be drawn before the click.
    run_script(view(kSettingsLabel), std::string(R"(
      document.getElementById("test-link")?.remove();
      const a = document.createElement("a");
      a.id = "test-link";
      a.href = ")") + c.href + R"(";
      a.target = ")" + c.target + R"(";
      a.textContent = "link";
      a.style.cssText = "position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:99999;background:#fff";
      document.body.appendChild(a);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));)");
    click_page(view(kSettingsLabel), c.button, c.ctrl);
    // A refused link gives no signal to wait for, so every case gets the same fixed time.
    pump_until([] { return false; }, 400ms);
    std::lock_guard lock(opener.mutex);
    if (c.opened) {
      EXPECT_EQ(opener.urls, std::vector<std::string>{c.opened}) << c.href;
    } else {
      EXPECT_TRUE(opener.urls.empty()) << c.href;
    }
  }
  // None of the clicks may have moved the page itself, the plain link without a target included.
  EXPECT_EQ(webkit_web_view_get_uri(view(kSettingsLabel)), std::string("wordloom://app/index.html#settings"));
}

// Drags with the real pointer from `from` (root coordinates) by `by`, in small steps.
void drag_pointer(GdkPoint from, GdkPoint by) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, from.x, from.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  // Lets the press be handled before the first motion arrives.
  pump_until([] { return false; }, 150ms);
  for (int step = 1; step <= 10; ++step) {
    // Multiplying before dividing keeps the last step exact: for a distance of 120 the steps are
    // 12, 24 and so on up to 120.
    XTestFakeMotionEvent(display, -1, from.x + by.x * step / 10, from.y + by.y * step / 10, CurrentTime);
    XFlush(display);
    pump_until([] { return false; }, 20ms);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  pump_until([] { return false; }, 300ms);
}

TEST_F(WebShellTest, FloatingWindowMovesByItsHeaderOnly) {
  struct Case {
    const char* where;
    const char* point_script;  // the press point inside the page, as [x, y]
    bool moves;
  };
  const Case cases[] = {
      {"the header's title", R"(
        const r = [...document.querySelectorAll("[data-drag-region] span")].find((s) => s.textContent === "Wordloom")
          .getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];)",
       true},
      {"a header button", R"(
        const r = document.querySelector("[data-drag-region] button").getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];)",
       false},
      {"below the header", R"(
        const r = document.querySelector("[data-drag-region]").getBoundingClientRect();
        return [r.left + 20, r.bottom + 60];)",
       false},
  };
  GtkWidget* floating = windows.window(kFloatingLabel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Every case starts from the same place, since a successful drag leaves the window elsewhere.
    windows.set_position(kFloatingLabel, {200, 150});
    windows.show(kFloatingLabel);
    windows.focus(kFloatingLabel);
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(floating)); }));
    pump_until([] { return false; }, 200ms);
    const json point = run_script(view(kFloatingLabel), c.point_script);
    ASSERT_TRUE(point.is_array()) << point;
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view(kFloatingLabel))), &left, &top);
    // The script's point is relative to the page; adding the view's origin turns it into root
    // coordinates.
    drag_pointer({left + point[0].get<int>(), top + point[1].get<int>()}, {120, 80});
    int moved_left = 0, moved_top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view(kFloatingLabel))), &moved_left, &moved_top);
    if (c.moves) {
      // The view's origin is compared before and after, so window decorations cancel out and the
      // shift must equal the drag exactly.
      EXPECT_EQ(std::pair(moved_left - left, moved_top - top), std::pair(120, 80));
    } else {
      EXPECT_EQ(std::pair(moved_left, moved_top), std::pair(left, top));
    }
  }
}

TEST(GlobalShortcutKeys, EveryKeyOfTheGrammarHasAnXKey) {
  // Every named key, and every printable ASCII character as the grammar reads it.
  std::vector<std::string> keys = hotkey_key_names();
  // Keeps the loop below from passing on an empty or shortened list.
  ASSERT_GT(keys.size(), 60u);
  // '!' to '~' are the 94 printable ASCII characters other than the space.
  for (char c = '!'; c <= '~'; ++c) {
    const HotkeyParse parsed = parse_hotkey(std::string("Ctrl+Alt+") + c);  // Ctrl alone: editing keys
    ASSERT_TRUE(parsed.hotkey) << c << ": " << parsed.error;
    keys.push_back(parsed.hotkey->key);
  }
  for (const std::string& key : keys) {
    const std::optional<unsigned long> keysym = keysym_for_key(key);
    EXPECT_TRUE(keysym && *keysym != NoSymbol) << key;
  }
  // Spot checks of the mapping itself.
  const std::pair<const char*, const char*> samples[] = {
      {"Space", "space"},   {"A", "a"},
      {"!", "exclam"},      {"+", "plus"},
      {"F24", "F24"},       {"Enter", "Return"},
      {"PageUp", "Prior"},  {"Num5", "KP_5"},
      {"NumAdd", "KP_Add"}, {"VolumeUp", "XF86AudioRaiseVolume"},
      {"É", "eacute"},      {"ContextMenu", "Menu"},
  };
  // Expected values are looked up by X's own key names, so the table needs no numeric codes.
  for (const auto& [key, x_name] : samples) EXPECT_EQ(keysym_for_key(key), XStringToKeysym(x_name)) << key;
}

}  // namespace
}  // namespace wordloom::gtk
