// The result view's clipboard commands: paste as text, HTML or formatted text, copy, and
// whether pasting is possible.

#include <functional>

#include "commands/registry.h"
#include "flows/paste_engine.h"
#include "pcre_regex.h"
#include "settings_model.h"

namespace wordloom {

namespace {

// Markdown links "[label](target)" become "label: target". "." stops at a line feed, so a link
// split across lines stays as it is; each match is as short as possible.
std::string rewrite_markdown_links(const std::string& text) {
  static const Regex markdown_link(
      R"(\[(.+?)\]\((.+?)\))", {.flags = PCRE2_MATCH_INVALID_UTF, .line_feed_newline = true, .jit = false});
  // The text unchanged if the engine gives up (for example on its match limit).
  return markdown_link.replace_all(text, "$1: $2").value_or(text);
}

bool rewrites_markdown_links(const std::string& mode) {
  return mode == "markdown" || mode == "auto";
}

constexpr const char* kClipboardRefused = "The clipboard refused the answer, so nothing was pasted.";

// Puts the result on the clipboard with `write` (which offers `plain_text` among its formats) and
// types the paste. With "restoreClipboardAfterPaste" on, the user's clipboard is read first and
// comes back once the target has read the paste. When the clipboard refuses the result, nothing is
// typed: Ctrl+V would paste whatever the clipboard holds instead.
json paste_result(AppContext& app, Pace& pace, const std::string& plain_text,
                  const std::function<bool()>& write, const char* command) {
  std::optional<ClipboardGiveBack> give_back;
  if (auto store = app.settings_store(); store && stored_switch(*store, "restoreClipboardAfterPaste"))
    give_back = ClipboardGiveBack{app.clipboard.snapshot(), plain_text};
  if (!write()) {
    app.log.write(std::string(command) + ": clipboard write FAILED, nothing pasted");
    return {{"success", false}, {"error", kClipboardRefused}};
  }
  if (do_paste(app, pace, give_back)) return {{"success", true}};
  // The result waits on the clipboard for the user to paste it.
  return {{"success", true}, {"typed", false}};
}

}  // namespace

void add_paste_commands(CommandTable& table, AppContext& app, Pace& pace) {
  table.add({"paste_text", {args::string("text")}, [&app, &pace](const CommandArgs& a) -> json {
               const std::string text = a.string("text");
               app.log.write("paste_text: text_len=" + std::to_string(text.size()));
               json answer = paste_result(
                   app, pace, text, [&] { return app.clipboard.write_text(text); }, "paste_text");
               app.log.write("paste_text: DONE");
               return answer;
             }});
  table.add({"paste_html",
             {args::string("html"), args::string("text")},
             [&app, &pace](const CommandArgs& a) -> json {
               const std::string html = a.string("html");
               const std::string text = a.string("text");
               app.log.write("paste_html: html_len=" + std::to_string(html.size()) +
                             " text_len=" + std::to_string(text.size()));
               json answer = paste_result(
                   app, pace, text, [&] { return app.clipboard.write_html(html, text); }, "paste_html");
               app.log.write("paste_html: DONE");
               return answer;
             }});
  table.add({"paste_formatted_text",
             {args::string("text"), args::string("formattingMode")},
             [&app, &pace](const CommandArgs& a) -> json {
               std::string text = a.string("text");
               const std::string mode = a.string("formattingMode");
               app.log.write("paste_formatted_text: text_len=" + std::to_string(text.size()) +
                             " mode=" + mode);
               if (rewrites_markdown_links(mode)) text = rewrite_markdown_links(text);
               json answer = paste_result(
                   app, pace, text, [&] { return app.clipboard.write_text(text); }, "paste_formatted_text");
               app.log.write("paste_formatted_text: DONE");
               return answer;
             }});
  table.add({"copy_to_clipboard", {args::string("text")}, [&app](const CommandArgs& a) -> json {
               app.clipboard.write_text(a.string("text"));
               return nullptr;
             }});
  table.add({"check_pasteable", {}, [](const CommandArgs&) -> json {
               return {{"pasteable", true}, {"reason", "always"}};
             }});
}

}  // namespace wordloom
