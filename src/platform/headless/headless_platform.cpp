/*
 * Builds the platform for runs without a desktop session: the real services come from the
 * host_system.h factories, the inert desktop ones are plain members. Constructing the object in
 * make_platform() creates them all, and the accessors then hand out what it holds.
 */
#include "headless/headless_platform.h"

#include "build_config.h"
#include "host_system.h"

namespace wordloom::headless {

namespace {

class HeadlessPlatform final : public Platform {
 public:
  Paths& paths() override { return *paths_; }
  FileIo& files() override { return *files_; }
  // Shared ownership: a caller that keeps this pointer can use the client after the platform is
  // gone, while the references from the other accessors end with it.
  std::shared_ptr<HttpClient> http() override { return http_; }
  WindowShell& windows() override { return windows_; }
  Shortcut& shortcut() override { return shortcut_; }
  Clipboard& clipboard() override { return clipboard_; }
  Keyboard& keyboard() override { return keyboard_; }
  ForegroundWindow& foreground() override { return foreground_; }
  Dialogs& dialogs() override { return dialogs_; }
  Opener& opener() override { return opener_; }
  SecretStore& secrets() override { return *secrets_; }
  std::string_view update_download_key() const override { return system_update_download_key(); }

 private:
  // The id names the folder, so another id here would lead to a different settings store and log.
  std::unique_ptr<Paths> paths_ = make_system_paths(build::kAppId);
  std::unique_ptr<FileIo> files_ = make_system_files();
  std::shared_ptr<HttpClient> http_ = make_http_client();
  std::unique_ptr<SecretStore> secrets_ = make_secret_store();
  HeadlessWindows windows_;
  // Reports Unavailable from construction on, before any replace() call.
  HeadlessShortcut shortcut_;
  HeadlessClipboard clipboard_;
  HeadlessKeyboard keyboard_;
  HeadlessForegroundWindow foreground_;
  HeadlessDialogs dialogs_;
  HeadlessOpener opener_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<HeadlessPlatform>();
}

}  // namespace wordloom::headless
