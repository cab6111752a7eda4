// check_for_updates and the tray's update flow.

#include "build_config.h"
#include "commands/open_url.h"
#include "commands/registry.h"
#include "commands/update_check.h"
#include "service_config.h"

namespace wordloom {

UpdateCheckResult run_update_check(AppContext& app) {
  const ServiceConfig services = ServiceConfig::from_environment();
  return check_for_updates(app.state.net_client(), services.update_url, build::kVersion,
                           app.platform.update_download_key(), kUpdateCheckTimeout, services.download_hosts);
}

// A download page opens only when the user says Yes; closing the dialog opens nothing.
void show_update_outcome(AppContext& app, const UpdateCheckResult& result) {
  const UpdateNotice notice = update_notice(result, build::kVersion);
  if (notice.download_url.empty()) {
    app.dialogs.message(notice.kind, notice.title, notice.text);
    return;
  }
  if (!app.dialogs.ask(notice.kind, notice.title, notice.text)) return;
  // The tray has no window to say it in: a failed open gets its own message.
  if (auto failure = open_checked_url(app, "tray_update_check", notice.download_url))
    app.dialogs.message(MessageKind::Error, notice.title, *failure);
}

void tray_update_check(AppContext& app, std::function<void()> checked) {
  app.tasks.post([&app, checked = std::move(checked)] {
    const UpdateCheckResult result = run_update_check(app);
    if (checked) checked();
    show_update_outcome(app, result);
  });
}

void add_update_commands(CommandTable& table, AppContext& app) {
  table.add({"check_for_updates", {}, [&app](const CommandArgs&) -> json {
               return run_update_check(app).to_json();
             }});
}

}  // namespace wordloom
