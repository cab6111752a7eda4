/*
 * Runs the application in a real desktop session and watches it from outside: through its process,
 * the session bus and the X server. A TestHome supplies throwaway directories and the environment
 * that points at them, and AppProcess or CopyElsewhere starts the program there. The process id
 * then ties the parts together, since TrayHost picks out tray items by it and XSession picks out
 * windows by it. Readiness is mostly found by polling with wait_until. TrayHost answers the bus on
 * a thread of its own, so what its callbacks record is shared with the test thread under mutex_.
 */
#include "desktop_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "build_config.h"

extern char** environ;

namespace wordloom::desktop_test {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once even with a zero limit, and
// once more after the last sleep. With a limit of 25 ms and a step of 10 ms the tests fall at
// about 0, 10, 20 and 30 ms, so the call can overrun by a step plus the condition's own time.
bool wait_until(const std::function<bool()>& condition, Millis limit, Millis step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

// ---- TestHome ----

TestHome::TestHome() {
  std::random_device random;
  // Two random numbers go into the name so that test processes running side by side do not share a
  // home.
  root_ =
      fs::temp_directory_path() / ("wordloom-desktop-" + std::to_string(random()) + std::to_string(random()));
  for (const char* dir : {"config", "state", "cache", "data"}) fs::create_directories(root_ / dir);
}

TestHome::~TestHome() {
  // The overload with an error code keeps the destructor from throwing when something in the tree
  // cannot be removed.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// The first part has to stay the directory that environment() hands out as XDG_CONFIG_HOME.
fs::path TestHome::settings_file() const {
  return root_ / "config" / build::kAppId / "wordloom-settings.json";
}

void TestHome::write_settings(const nlohmann::json& settings) const {
  fs::create_directories(settings_file().parent_path());
  // The temporary stream is closed at the end of this statement, so a process started after the
  // call reads the whole text. Earlier contents are replaced.
  std::ofstream(settings_file()) << settings.dump();
}

// Inherited variables pass through except those the home sets itself. The old ones are dropped,
// not just followed by new ones, because with two HOME entries it would depend on the reader which
// one counts.
std::vector<std::string> TestHome::environment() const {
  std::vector<std::string> env;
  const std::vector<std::pair<std::string, fs::path>> own = {
      {"HOME", root_},
      {"XDG_CONFIG_HOME", root_ / "config"},
      {"XDG_STATE_HOME", root_ / "state"},
      {"XDG_CACHE_HOME", root_ / "cache"},
      {"XDG_DATA_HOME", root_ / "data"},
  };
  for (char** at = environ; *at; ++at) {
    const std::string entry = *at;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : own) replaced = replaced || key == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : own) env.push_back(key + "=" + value.string());
  return env;
}

// ---- AppProcess ----

AppProcess::AppProcess(const TestHome& home, std::vector<std::string> arguments) {
  // The counter is shared by all instances in the test process, so two applications in one home
  // log to app-output-1.log and app-output-2.log and do not overwrite each other.
  static int counter = 0;
  output_file_ = home.root() / ("app-output-" + std::to_string(++counter) + ".log");
  std::vector<std::string> env = home.environment();
  arguments.insert(arguments.begin(), WORDLOOM_BINARY);

  // The pointer arrays borrow from `arguments` and `env`, which must not change until the fork.
  // They are built beforehand because the test process may have other threads, such as TrayHost's,
  // and a child forked from it must not allocate: another thread could have held the heap's lock.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The descriptor itself closes on exec, while the copies made by dup2 do not inherit that flag
  // and stay open as the child's stdout and stderr.
  const int out = open(output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. The constructor does not throw then; the failure shows up as
    // exit status 127. Using _exit keeps the child from running the parent's exit handlers and
    // flushing its buffers a second time.
    _exit(127);
  }
  close(out);
  if (pid_ < 0) throw std::runtime_error("cannot start the application");
}

// A process that has already been reaped must not be signalled, as its id may belong to another
// one by now. Otherwise it gets five seconds to end by itself before SIGKILL, and the second wait
// collects it so that no zombie stays behind.
AppProcess::~AppProcess() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  if (!wait_exit(5s)) {
    kill(pid_, SIGKILL);
    wait_exit(5s);
  }
}

// waitpid reports an exit only once, so the result is kept in status_ and later calls answer from
// there. A death by signal is stored the way shells do it: SIGTERM, number 15, gives 143.
bool AppProcess::running() {
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Gives an empty result when the process is still running at the limit; it is left running and can
// be waited for again.
std::optional<int> AppProcess::wait_exit(Millis limit) {
  wait_until([this] { return !running(); }, limit, 10ms);
  return status_;
}

std::string AppProcess::output() const {
  std::ifstream in(output_file_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Finds processes the harness did not fork itself, such as the application below dbus-run-session.
// Both the executable and the HOME entry must match, so the same program running in another home
// is not counted.
std::vector<pid_t> processes_in_home(const fs::path& executable, const TestHome& home) {
  std::vector<pid_t> found;
  std::error_code ec;
  // The exe links in /proc name the resolved file, so the wanted path has to be resolved too
  // before the two can be compared.
  const fs::path wanted = fs::canonical(executable, ec);
  const std::string home_entry = "HOME=" + home.root().string();
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process can end between the listing and this read; it is then skipped like one that may
    // not be looked at.
    std::error_code link_error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", link_error);
    if (link_error || exe != wanted) continue;
    // The environment it started with; another user's processes cannot be read, and are not ours.
    std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
    std::string variable;
    // Entries in environ are separated by NUL bytes, not line breaks.
    while (std::getline(environ_file, variable, '\0')) {
      if (variable == home_entry) {
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

// ---- CopyElsewhere ----

namespace {

// Starts `argv` with `env` (this process's environment when empty); -1 when it cannot start.
// `keep_fd` stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep_fd = -1) {
  // exec wants writable strings, hence the copies. As in AppProcess, everything that allocates is
  // done before the fork.
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> arg_pointers, env_pointers;
  for (auto& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  for (auto& e : vars) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Clearing close-on-exec here, after the fork, affects the child's descriptor only; the
    // parent's stays closed to whatever it starts later.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    // The variant that searches PATH is needed because callers pass bare names such as "Xvfb".
    execvpe(arg_pointers[0], arg_pointers.data(), env.empty() ? environ : env_pointers.data());
    _exit(127);
  }
  return pid;
}

// The guard matters because kill treats 0 and -1 as whole groups of processes, and -1 is what a
// failed fork leaves. While polling, any result but 0 ends the wait: the child was collected, or
// there is none to collect.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!wait_until([pid] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 5s)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

CopyElsewhere::CopyElsewhere() {
  // Xvfb chooses a free display number and writes it to the pipe.
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for Xvfb");
  x_server_ = spawn({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-nolisten", "tcp", "-screen", "0",
                     "1024x768x24"},
                    {}, display_pipe[1]);
  // The parent's write end must be closed before reading. Otherwise the read would never see the
  // end of the pipe if Xvfb died without writing. When it writes "99" and a line break, `display`
  // becomes "99" and the copy gets DISPLAY=:99.
  close(display_pipe[1]);
  std::string display;
  char c = 0;
  while (read(display_pipe[0], &c, 1) == 1 && c != '\n') display += c;
  close(display_pipe[0]);
  if (display.empty()) throw std::runtime_error("Xvfb did not start for the other copy");

  std::vector<std::string> env;
  for (auto& variable : home_.environment()) {
    // The home's environment still carries the test session's display and bus. Left in, they would
    // lead the second copy back to the very session it is meant to be apart from; dbus-run-session
    // sets the address of its own bus.
    if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) continue;
    env.push_back(variable);
  }
  env.push_back("DISPLAY=:" + display);
  session_ = spawn({"dbus-run-session", "--", WORDLOOM_BINARY}, env);
  // A timeout is not reported here; running() tells whether the copy came up.
  wait_until([this] { return running(); }, 20s);
}

CopyElsewhere::~CopyElsewhere() {
  // The application first (dbus-run-session ends with it, taking its bus along), then the X server.
  for (pid_t pid : processes_in_home(WORDLOOM_DESKTOP_BINARY, home_)) kill(pid, SIGTERM);
  stop(session_);
  stop(x_server_);
}

// session_ is the id of dbus-run-session, not of the application, so the question is answered by
// searching /proc.
bool CopyElsewhere::running() const { return !processes_in_home(WORDLOOM_DESKTOP_BINARY, home_).empty(); }

// ---- TrayHost ----

namespace {

// GDBus checks incoming calls against this description before it hands them on, so watcher_method
// can unpack a single string without testing the type.
constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Runs on the serve() thread, with the TrayHost as `data`. The service string is borrowed from
// `parameters`, and on_register makes its own copy. Registering a host is answered too, but
// nothing is recorded for it.
void watcher_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    static_cast<TrayHost*>(data)->on_register(sender, service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* watcher_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                           GError**, gpointer) {
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (std::strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

// Two connections are used: bus_ is the shared one, for blocking calls made by the tests, and
// watcher_ is a private one served by the thread. The watcher can therefore answer the application
// while a test waits on a call of its own.
TrayHost::TrayHost() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) throw std::runtime_error(std::string("no session bus: ") + error->message);
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  watcher_ = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!watcher_) throw std::runtime_error(std::string("cannot connect the tray host: ") + error->message);
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { serve(); });
  // Returning only once the name is owned means that an application started afterwards finds a
  // watcher on the bus.
  if (!wait_until(
          [this] {
            std::lock_guard lock(mutex_);
            return ready_;
          },
          5s))
    throw std::runtime_error("the tray host did not get its bus name");
}

void TrayHost::serve() {
  // This must come first: GDBus delivers callbacks to the context that is the thread's default
  // when the object is registered and the name requested. Without it they would go to the global
  // context, which loop_ does not run.
  g_main_context_push_thread_default(context_);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {watcher_method, watcher_property, nullptr, {}};
  // The object is put in place before the name is requested, so whoever sees the name appear can
  // already call it.
  g_dbus_connection_register_object(watcher_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                    nullptr, nullptr);
  g_bus_own_name_on_connection(
      watcher_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer data) { static_cast<TrayHost*>(data)->on_ready(); }, nullptr,
      this, nullptr);
  g_main_loop_run(loop_);
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context_);
}

// The thread is joined before anything is released, because serve() uses the loop, the context and
// the watcher connection until it returns.
TrayHost::~TrayHost() {
  g_main_loop_quit(loop_);
  g_main_context_wakeup(context_);
  thread_.join();
  g_dbus_connection_close_sync(watcher_, nullptr, nullptr);
  g_object_unref(watcher_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_object_unref(bus_);
}

void TrayHost::on_ready() {
  std::lock_guard lock(mutex_);
  ready_ = true;
}

// Called on the serve() thread. From sender ":1.7", the service "/Item" is stored as ":1.7" with
// "/Item", while "org.example.Item" is stored as that name with the path "/StatusNotifierItem".
void TrayHost::on_register(const std::string& sender, const std::string& service) {
  std::lock_guard lock(mutex_);
  // Items give either their object path (on their own connection) or a bus name.
  if (!service.empty() && service[0] == '/')
    registrations_.push_back({sender, service});
  else
    registrations_.push_back({service, "/StatusNotifierItem"});
}

// Asks the bus itself who owns the name, so the item need not cooperate. A name without an owner
// gives -1, which matches no real process.
pid_t TrayHost::pid_of(const std::string& bus_name) {
  GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return -1;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

// The list is copied under the lock and examined without it, since pid_of can block for up to two
// seconds and on_register needs the same lock. The loop does not stop at a match, so if a process
// registered more than once, the latest entry wins.
std::optional<TrayItem> TrayHost::wait_for_item(pid_t pid, Millis limit) {
  std::optional<TrayItem> found;
  wait_until(
      [&] {
        std::vector<Registration> seen;
        {
          std::lock_guard lock(mutex_);
          seen = registrations_;
        }
        for (const auto& r : seen)
          if (pid_of(r.sender) == pid) found = TrayItem{r.sender, r.path};
        return found.has_value();
      },
      limit);
  return found;
}

namespace {
// Properties.Get wraps its answer in a variant, which is unpacked here. The caller owns the value
// and must unref it; null means the call failed or timed out.
GVariant* get_property(GDBusConnection* bus, const TrayItem& item, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, item.bus_name.c_str(), item.object_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}
}  // namespace

std::optional<std::string> TrayHost::title(const TrayItem& item) {
  GVariant* value = get_property(bus_, item, "Title");
  if (!value) return std::nullopt;
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return text;
}

std::optional<std::string> TrayHost::menu_path(const TrayItem& item) {
  GVariant* value = get_property(bus_, item, "Menu");
  if (!value) return std::nullopt;
  // g_variant_get_string also accepts object paths, so the value may be of either type. The text
  // is copied before the variant that holds it is released.
  std::string path = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return path;
}

// Asks for the layout below id 0, the root, with depth -1 for no limit and an empty name list for
// all properties. The reply holds a revision and the root node, and a node is an id, its
// properties and its children. Only the root's direct children become entries; submenus are not
// descended into. If the item or its menu does not answer, the list is empty.
std::vector<MenuEntry> TrayHost::menu(const TrayItem& item) {
  std::vector<MenuEntry> entries;
  auto path = menu_path(item);
  if (!path) return entries;
  const char* no_names[] = {nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, item.bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii^as)", 0, -1, no_names), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, nullptr);
  if (!reply) return entries;
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
    GVariantDict dict;
    g_variant_dict_init(&dict, properties);
    const char* text = nullptr;
    if (g_variant_dict_lookup(&dict, "label", "&s", &text)) entry.label = text;
    if (g_variant_dict_lookup(&dict, "type", "&s", &text))
      entry.separator = std::strcmp(text, "separator") == 0;
    // A failed lookup leaves the variable and the entry's field alone, so a property the menu does
    // not send keeps the field's initial value.
    gboolean flag = TRUE;
    if (g_variant_dict_lookup(&dict, "visible", "b", &flag)) entry.visible = flag;
    if (g_variant_dict_lookup(&dict, "enabled", "b", &flag)) entry.enabled = flag;
    g_variant_dict_clear(&dict);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(entry);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return entries;
}

// The first entry with exactly this label wins, whether or not it is visible or enabled. An
// unreadable menu looks the same as a missing label.
std::optional<int> TrayHost::entry_id(const TrayItem& item, const std::string& label) {
  for (const MenuEntry& entry : menu(item))
    if (entry.label == label) return entry.id;
  return std::nullopt;
}

// Waits for the reply but does not report failure, so a test has to look for the click's effect.
void TrayHost::click(const TrayItem& item, int entry_id) {
  auto path = menu_path(item);
  if (!path) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, item.bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

// ---- XSession ----

bool WindowInfo::has_state(const std::string& name) const {
  for (const auto& s : states)
    if (s == name) return true;
  return false;
}

namespace {
// An X error handler gets no user pointer, so the code is left in a global. It keeps its value
// until grab_key resets it.
int last_x_error = 0;
// Windows of other clients come and go while the tests look at them: errors are expected.
int note_x_error(Display*, XErrorEvent* event) {
  last_x_error = event->error_code;
  return 0;
}
}  // namespace

XSession::XSession() {
  // Xlib's default handler ends the process on an error, which a window vanishing in the middle of
  // a query would be enough to cause.
  XSetErrorHandler(note_x_error);
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("no X display (run the tests inside scripts/with-test-session)");
}

XSession::~XSession() {
  for (Window w : own_windows_) XDestroyWindow(display_, w);
  XCloseDisplay(display_);
}

int XSession::screen_width() const {
  return DisplayWidth(display_, DefaultScreen(display_));
}
int XSession::screen_height() const {
  return DisplayHeight(display_, DefaultScreen(display_));
}

// The length counts 32-bit units, so at most 16384 bytes are read. Any type is accepted because
// titles come both as plain and as UTF-8 strings. A missing property is not an X error: the call
// succeeds with null data, hence the second test.
std::optional<std::string> XSession::text_property(Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom atom = XInternAtom(display_, name, False);
  if (XGetWindowProperty(display_, window, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data)
    return std::nullopt;
  std::string text(reinterpret_cast<char*>(data), count);
  XFree(data);
  return text;
}

std::optional<long> XSession::cardinal(Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success ||
      !data || count == 0) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib returns 32-bit items as C longs, which take eight bytes each on 64-bit Linux, so the
  // buffer must be read as long and not as a 32-bit type.
  const long value = *reinterpret_cast<long*>(data);
  XFree(data);
  return value;
}

// The window may disappear between any two requests. Each part is filled in only if its own
// request succeeds, and the other fields keep their initial values.
WindowInfo XSession::describe(Window window) {
  WindowInfo info;
  info.id = window;
  info.title = text_property(window, "_NET_WM_NAME").value_or(text_property(window, "WM_NAME").value_or(""));
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes)) {
    info.viewable = attributes.map_state == IsViewable;
    info.width = attributes.width;
    info.height = attributes.height;
    info.depth = attributes.depth;
    Window child;
    // The position in the attributes is relative to the parent, which is often the window
    // manager's frame. A window at 4,24 inside a frame at 100,50 is reported at 104,74.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &info.x, &info.y, &child);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display_, atoms[i]);
      info.states.push_back(name);
      XFree(name);
    }
    XFree(data);
  }
  // The old pointer has just been freed; without the reset, a failed request below could leave it
  // to be freed again.
  data = nullptr;
  const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  if (XGetWindowProperty(display_, window, motif, 0, 5, False, motif, &type, &format, &count, &after,
                         &data) == Success &&
      data && count >= 3) {
    auto* hints = reinterpret_cast<long*>(data);
    // The first item is a set of flags, and the third counts only when the flag with value 2 is
    // set, which is why at least three items are required.
    if (hints[0] & 2) info.motif_decorations = hints[2];
  }
  if (data) XFree(data);
  XSizeHints size;
  long supplied = 0;
  if (XGetWMNormalHints(display_, window, &size, &supplied)) {
    if (size.flags & PMinSize) info.min_width = size.min_width, info.min_height = size.min_height;
    if (size.flags & PMaxSize) info.max_width = size.max_width, info.max_height = size.max_height;
  }
  return info;
}

// A match needs WM_CLASS as well as the process id, and ends the descent, so windows inside it are
// not listed separately. From windows_of the root has depth 3, so windows up to three levels below
// it are examined, which reaches through the frames of a window manager.
void XSession::collect(Window window, int depth, pid_t pid, std::vector<WindowInfo>& found) {
  if (auto owner = cardinal(window, "_NET_WM_PID");
      owner && *owner == pid && text_property(window, "WM_CLASS")) {
    found.push_back(describe(window));
    return;
  }
  if (depth == 0) return;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) collect(children[i], depth - 1, pid, found);
  if (children) XFree(children);
}

std::vector<WindowInfo> XSession::windows_of(pid_t pid) {
  std::vector<WindowInfo> found;
  collect(DefaultRootWindow(display_), 3, pid, found);
  return found;
}

std::optional<WindowInfo> XSession::window_of(pid_t pid, const std::string& title) {
  for (auto& w : windows_of(pid))
    if (w.title == title) return w;
  return std::nullopt;
}

// A missing window and an unmapped one both give false, so this can be polled before the window
// exists.
bool XSession::viewable(pid_t pid, const std::string& title) {
  auto w = window_of(pid, title);
  return w && w->viewable;
}

std::vector<WindowInfo> XSession::viewable_windows_of(pid_t pid) {
  std::vector<WindowInfo> shown;
  for (auto& w : windows_of(pid))
    if (w.viewable) shown.push_back(w);
  return shown;
}

// Gives 0 when the property is absent or empty, which is no valid window id.
Window XSession::active_window() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                         XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) != Success ||
      !data || count == 0) {
    if (data) XFree(data);
    return 0;
  }
  const Window active = *reinterpret_cast<Window*>(data);
  XFree(data);
  return active;
}

// This is a request to the window manager, sent to the root window with the masks it listens on.
// Focus changes later, if at all, so callers poll active_window().
void XSession::activate(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // a pager's request: always honoured
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(display_);
}

void XSession::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  // Here the time comes first and the source second, the reverse of the order in activate().
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(display_);
}

// The window manager gets 200 ms to focus the new window by itself, then is asked outright. The
// result of neither is checked. The window stays open until the session's destructor.
Window XSession::open_focus_thief() {
  const int screen = DefaultScreen(display_);
  Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 20, 20, 200, 120, 0,
                                 BlackPixel(display_, screen), WhitePixel(display_, screen));
  XStoreName(display_, w, "focus thief");
  XMapWindow(display_, w);
  XSync(display_, False);
  own_windows_.push_back(w);
  wait_until([&] { return active_window() == w; }, 200ms);
  activate(w);
  return w;
}

// The sync makes sure the server has handled this event before the next step, so chords arrive in
// order.
void XSession::key(KeySym keysym, bool down) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
  XSync(display_, False);
}

void XSession::press_chord(const std::vector<KeySym>& keys) {
  for (KeySym k : keys) key(k, true);
}

// Takes the same list as press_chord and goes through it backwards: Control, Shift, A is released
// as A, Shift, Control, so the modifiers are still down when the main key goes up.
void XSession::release_chord(const std::vector<KeySym>& keys) {
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, false);
}

bool XSession::num_lock_on() {
  unsigned state = 0;
  XkbGetIndicatorState(display_, XkbUseCoreKbd, &state);
  // NumLock is the second indicator on a standard keyboard map; ask the map to be sure.
  Atom num_lock = XInternAtom(display_, "Num Lock", False);
  int index = -1;
  Bool on = False;
  if (XkbGetNamedIndicator(display_, num_lock, &index, &on, nullptr, nullptr)) return on;
  // Used only when the keyboard map names no such indicator; the value 2 is the bit of the second
  // one.
  return state & 2;
}

// The key toggles, so pressing it when the state is already right would undo it.
void XSession::set_num_lock(bool on) {
  if (num_lock_on() == on) return;
  key(XStringToKeysym("Num_Lock"), true);
  key(XStringToKeysym("Num_Lock"), false);
  wait_until([&] { return num_lock_on() == on; }, 1s);
}

// X errors arrive asynchronously. The first sync brings in those of earlier requests before the
// code is reset, and the second waits for the outcome of this grab. False usually means another
// client already holds the same key with the same modifiers.
bool XSession::grab_key(KeySym keysym, unsigned modifiers) {
  XSync(display_, False);
  last_x_error = 0;
  XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), False,
           GrabModeAsync, GrabModeAsync);
  XSync(display_, False);
  return last_x_error == 0;
}

void XSession::ungrab_key(KeySym keysym, unsigned modifiers) {
  XUngrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_));
  // After the sync the combination is free for another client to grab.
  XSync(display_, False);
}

}  // namespace wordloom::desktop_test
