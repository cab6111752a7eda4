// get_selected_text: the selection capture without the floating window (for the command line).

#include "commands/registry.h"
#include "flows/selection_capture.h"

namespace wordloom {

void add_capture_commands(CommandTable& table, AppContext& app, Pace& pace) {
  table.add({"get_selected_text", {}, [&app, &pace](const CommandArgs&) -> json {
               // One capture at a time: while another runs, nothing is captured here.
               CaptureClaim capturing(app.state);
               if (!capturing) {
                 app.log.write("get_selected_text: a capture is running already: nothing captured");
                 return "";
               }
               // The source window is not recorded here; its class only picks the copy keys.
               const auto focused = app.foreground.query();
               return capture_selected_text(
                   app, focused && focused->is_terminal ? KeyTarget::Terminal : KeyTarget::Application, pace);
             }});
}

}  // namespace wordloom
