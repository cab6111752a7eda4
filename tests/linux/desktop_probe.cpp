// Measures the desktop application from outside, for bench/desktop_bench.sh:
//   - launch -> tray item registered, and launch -> floating page ready (the application stops
//     being busy once its floating page listens for captures), over several launches;
//   - idle memory: total PSS of the application and its WebKit processes, with the floating page
//     only and with the settings window open too.
// Prints one JSON object. Run it inside scripts/with-test-session.
//
//   desktop_probe [--runs N] [--settle-ms MS] [--out FILE]

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "build_config.h"
#include "desktop_harness.h"

using namespace wordloom::desktop_test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The application and every process below it (WebKit's web and network processes).
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parent_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    parent_of[std::stoi(name)] = parent;
  }
  std::vector<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parent_of)
      if (std::find(tree.begin(), tree.end(), parent) != tree.end() &&
          std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
  }
  return tree;
}

// CPU time (user + system) the tree has used so far, in ms.
double cpu_ms_of_tree(pid_t root, json* parts = nullptr) {
  double ticks = 0;
  for (pid_t pid : process_tree(root)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) rest >> field;  // up to utime (field 14)
    double user = 0, system = 0;
    rest >> user >> system;
    ticks += user + system;
    if (parts) {
      const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
      (*parts)[comm] =
          parts->value(comm, 0.0) + (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Memory of the tree in MiB: total PSS (what the processes cost the machine, shared pages split
// among their users), its anonymous and file-backed parts, the private (unshared) total, and PSS
// by process name.
json pss_of_tree(pid_t root) {
  std::map<std::string, double> total_kib;
  json parts = json::object();
  for (pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    std::map<std::string, double> kib;
    while (rollup >> key) {
      double value = 0;
      if (key.back() == ':' && (rollup >> value)) kib[key] = value;
      rollup.ignore(4096, '\n');
    }
    std::ifstream comm_file("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    std::getline(comm_file, comm);
    for (const char* field : {"Pss:", "Pss_Anon:", "Pss_File:", "Private_Clean:", "Private_Dirty:"})
      total_kib[field] += kib[field];
    parts[comm] = parts.value(comm, 0.0) + kib["Pss:"] / 1024;
  }
  return {{"total_mib", total_kib["Pss:"] / 1024},
          {"anonymous_mib", total_kib["Pss_Anon:"] / 1024},
          {"file_mib", total_kib["Pss_File:"] / 1024},
          {"private_mib", (total_kib["Private_Clean:"] + total_kib["Private_Dirty:"]) / 1024},
          {"by_process_mib", parts}};
}

// The machine's 1-minute load average: the figures mean little on a busy machine.
double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

struct BusyWatch {
  std::optional<Clock::time_point> ready_at;
};

void on_properties_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* parameters, gpointer data) {
  const char* interface = nullptr;
  GVariant* changed = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  gboolean busy = TRUE;
  if (std::strcmp(interface, "org.gtk.Application") == 0 && g_variant_lookup(changed, "Busy", "b", &busy) &&
      !busy) {
    auto* watch = static_cast<BusyWatch*>(data);
    if (!watch->ready_at) watch->ready_at = Clock::now();
  }
  g_variant_unref(changed);
}

std::string application_object_path() {
  std::string path = "/" + std::string(wordloom::build::kAppId);
  std::replace(path.begin(), path.end(), '.', '/');
  return path;
}

void pump(Millis duration) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  int settle_ms = 4000;
  std::string out_file;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--settle-ms") == 0) settle_ms = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--out") == 0) out_file = argv[i + 1];
  }

  TrayHost host;
  XSession x;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const std::string object_path = application_object_path();

  std::vector<double> tray_ms, ready_ms, cpu_ms;
  json cpu_parts = json::object();  // summed over the runs
  json memory;
  for (int run = 0; run < runs; ++run) {
    TestHome home;
    BusyWatch watch;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", object_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, &watch, nullptr);

    const auto started = Clock::now();
    AppProcess app(home);
    std::optional<double> tray_at;
    while (ms_since(started) < 30000 && !(tray_at && watch.ready_at)) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (!tray_at && host.wait_for_item(app.pid(), 0ms)) tray_at = ms_since(started);
      std::this_thread::sleep_for(1ms);
    }
    cpu_ms.push_back(cpu_ms_of_tree(app.pid(), &cpu_parts));
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (!tray_at || !watch.ready_at) {
      std::cerr << "run " << run << ": the application did not become ready\n" << app.output();
      return 1;
    }
    tray_ms.push_back(*tray_at);
    ready_ms.push_back(std::chrono::duration<double, std::milli>(*watch.ready_at - started).count());

    if (run == runs - 1) {  // memory once, on the last launch
      pump(Millis(settle_ms));
      memory["floating_page_only"] = pss_of_tree(app.pid());
      auto item = host.wait_for_item(app.pid(), 1s);
      auto open_settings = item ? host.entry_id(*item, "Open Settings") : std::nullopt;
      if (open_settings) host.click(*item, *open_settings);
      wait_until([&] { return x.viewable(app.pid(), "Wordloom Settings"); }, 10s);
      pump(Millis(settle_ms));
      memory["both_windows"] = pss_of_tree(app.pid());
    }
  }

  const char* composited = std::getenv("WORDLOOM_BENCH_COMPOSITOR");
  json report = {
      {"runs", runs},
      {"compositor", composited ? composited : "unknown"},
      {"tray_registered_ms", {{"median", median(tray_ms)}, {"all", tray_ms}}},
      {"floating_page_ready_ms", {{"median", median(ready_ms)}, {"all", ready_ms}}},
      {"cpu_ms_until_ready", {{"median", median(cpu_ms)}, {"all", cpu_ms}, {"by_process_total", cpu_parts}}},
      {"load_average", load_average()},
      {"idle_pss", memory}};
  // Daemons of the session bus may write to the same terminal: a file keeps the report clean.
  if (out_file.empty())
    std::cout << report.dump(2) << "\n";
  else
    std::ofstream(out_file) << report.dump(2) << "\n";
  g_object_unref(bus);
  return 0;
}
