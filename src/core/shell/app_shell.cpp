/*
 * Connects the core's services to the desktop's signals and decides what each signal sets off.
 * start() comes first: it installs the handlers, builds the floating window, registers the stored
 * hotkey and works out what start_message and start_notice later say. After that, tray choices,
 * repeated launches and window signals are passed on to the flow functions. The shell keeps only a
 * reference to the core, so the core must outlive it.
 */
#include "shell/app_shell.h"

#include <algorithm>

#include "commands/desktop_shortcut.h"
#include "commands/display_mode.h"
#include "commands/hotkey_status.h"
#include "commands/update_check.h"
#include "flows/hotkey_flow.h"
#include "hotkey.h"
#include "providers.h"
#include "service_config.h"
#include "settings_model.h"
#include "window_rules.h"

namespace wordloom::shell {

namespace {

// What the start line and the start notification say while no AI provider is usable.
constexpr const char* kConnectTitle = "Connect an AI provider";
constexpr const char* kConnectFirst = "No AI provider is usable yet: ";
constexpr const char* kInTheSettings =
    "launch Wordloom again for its settings and connect one under Providers.";
// Follows a sentence that has already sent the user to the settings, which is what "there" refers
// to.
constexpr const char* kThere = "connect one there under Providers.";
constexpr const char* kFromTheTray = "Choose Open Settings in its tray menu and connect one under Providers.";
constexpr const char* kWithoutATray =
    "Launch Wordloom again for its settings and connect one under Providers (this desktop shows no tray "
    "icon).";

// Settings another process wrote, already taken into this process's store.
void follow_outside_settings(AppContext& app, const std::vector<std::string>& keys) {
  std::string names;
  for (const std::string& key : keys) names += (names.empty() ? "" : ", ") + key;
  app.log.write("Settings changed by another process: " + names);
  if (std::find(keys.begin(), keys.end(), "hotkey") != keys.end()) {
    auto store = app.settings_store();
    const std::string hotkey = startup_hotkey(store.get());
    const ShortcutResult registered = app.shortcut.replace(hotkey);
    if (!registered.ok) app.log.write("Hotkey registration FAILED: " + registered.error);
    drop_stale_desktop_shortcut(app, hotkey);
  }
  if (std::find(keys.begin(), keys.end(), "theme") != keys.end()) apply_stored_display_mode(app);
  // Sent last, after the hotkey request and the display mode call. The payload becomes a JSON
  // array such as ["hotkey","theme"].
  app.windows.emit(kSettingsChangedEvent, keys);
}

}  // namespace

AppShell::AppShell(AppCore& core, std::function<void()> quit) : core_(core), quit_(std::move(quit)) {}

AppShell::~AppShell() {
  // The stores belong to the core, which outlives the shell, so the callback would otherwise stay
  // installed and go on posting tasks.
  core_.stores.on_outside_change(nullptr);
}

bool AppShell::start(std::string* error) {
  AppContext& app = core_.app;
  // Set before the hotkey is registered below: notify_pressed drops a press that finds no handler.
  app.shortcut.set_press_handler([&app] { on_hotkey_pressed(app); });
  follow_hotkey_status(app);
  // The task captures the keys by value because it may run after the callback, and the list it was
  // given, are gone.
  core_.stores.on_outside_change([&app](const std::string& file, const std::vector<std::string>& keys) {
    // Off the store's thread: registering a hotkey waits for the toolkit.
    if (file == kSettingsFile) app.tasks.post([&app, keys] { follow_outside_settings(app, keys); });
  });
  // This is the only failure that stops start-up; a hotkey that cannot be registered just changes
  // the start message.
  if (!app.windows.create_floating_window()) {
    if (error) *error = "the floating window cannot be created";
    return false;
  }
  apply_stored_display_mode(app);
  auto store = app.settings_store();
  const std::string stored = startup_hotkey(store.get());
  const ShortcutResult registered = app.shortcut.replace(stored);  // a failure leaves no hotkey
  const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(stored));
  // Without a store provider_usable_ keeps its initial true, so neither the message nor the notice
  // asks for a provider.
  if (store) {
    ProviderKeys keys = app.provider_keys(*store);
    provider_usable_ = default_provider_usable(*store, keys, ServiceConfig::from_environment());
  }
  // Both tests are needed, since an empty text asks for no registration and so need not fail
  // there, yet it names no keys to press. When only the parsing fails, the message gives the
  // parser's error as the reason.
  if (registered.ok && parsed.hotkey) {
    hotkey_shown_ = hotkey_text(*parsed.hotkey);
    start_message_ =
        "Wordloom is running; press " + hotkey_shown_ + " with text selected in any application.";
    start_message_ += provider_usable_ ? " Launch Wordloom again for its settings."
                                       : " " + std::string(kConnectFirst) + kInTheSettings;
  } else {
    start_message_ = "Wordloom is running without a hotkey (" +
                     (registered.ok ? parsed.error : registered.error) +
                     "); launch Wordloom again for its settings to choose one.";
    if (!provider_usable_) start_message_ += " " + std::string(kConnectFirst) + kThere;
  }
  return true;
}

std::optional<AppShell::Notice> AppShell::start_notice(bool tray_shown) const {
  // An unusable provider goes before a missing tray icon; kWithoutATray then covers both in the
  // one notice.
  if (!provider_usable_) {
    return Notice{kConnectTitle, "Wordloom is running, but no AI provider is usable yet. " +
                                     std::string(tray_shown ? kFromTheTray : kWithoutATray)};
  }
  if (tray_shown) return std::nullopt;
  // hotkey_shown_ is empty when registration or parsing failed, and the sentence about pressing it
  // is then left out.
  const std::string use = hotkey_shown_.empty() ? "" : "Select text and press " + hotkey_shown_ + ". ";
  return Notice{"Wordloom is running",
                use + "This desktop shows no tray icon: launch Wordloom again to open its settings."};
}

void AppShell::on_tray_action(TrayAction action) {
  AppContext& app = core_.app;
  switch (action) {
    case TrayAction::ProcessSelection:
      // Posted rather than run here, so that the tray's callback returns at once.
      app.tasks.post([&app] { trigger_process_selected_text(app); });
      break;
    case TrayAction::OpenSettings:
      open_settings_window(app);
      break;
    case TrayAction::CheckForUpdates:
      // exchange tests and sets in one step: the first choice sees false and starts a check, and a
      // second one during the check sees true and stops here. The callback below clears the flag
      // from a worker, so the item works again only once the answer is in. It captures this, so
      // the shell must outlive a running check.
      if (checking_updates_.exchange(true)) break;
      if (show_update_check_) show_update_check_(true);
      tray_update_check(app, [this] {
        checking_updates_ = false;
        if (show_update_check_) show_update_check_(false);
      });
      break;
    case TrayAction::Quit:
      if (quit_) quit_();
      break;
  }
}

void AppShell::on_second_launch() {
  open_settings_window(core_.app);
}

void AppShell::on_trigger_request() {
  core_.app.log.write("trigger requested by another program");
  on_hotkey_pressed(core_.app);
}

void AppShell::on_floating_focus_lost() {
  // The namespace prefix is needed: inside the class the bare name finds this member, which takes
  // no arguments.
  wordloom::on_floating_focus_lost(core_.app);
}

void AppShell::on_settings_close_requested() {
  wordloom::on_settings_close_requested(core_.app);
}

bool AppShell::on_page_listening(std::string_view label, std::string_view event) {
  // A tab sent before the page listens would reach nobody, so it is held until now. This runs each
  // time a settings page starts listening, as the window can be closed and opened again.
  if (label == kSettingsLabel && event == kNavigateToTabEvent) deliver_pending_settings_tab(core_.app);
  // Once floating_ready_ is set, a page that is reloaded and listens again gets false.
  if (floating_ready_ || label != kFloatingLabel || event != "show-floating") return false;
  floating_ready_ = true;
  return true;
}

}  // namespace wordloom::shell
