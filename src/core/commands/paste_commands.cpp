// The result view's clipboard commands: paste as text, HTML or formatted text, copy, and
// whether pasting is possible.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "commands/registry.h"
#include "flows/paste_engine.h"

namespace wordloom {

namespace {

// Markdown links "[label](target)" become "label: target". "." stops at a line feed, so a link
// split across lines stays as it is; each match is as short as possible.
class MarkdownLinkRewrite {
 public:
  MarkdownLinkRewrite() {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, context.get());
  }
  ~MarkdownLinkRewrite() { pcre2_code_free(code_); }
  MarkdownLinkRewrite(const MarkdownLinkRewrite&) = delete;
  MarkdownLinkRewrite& operator=(const MarkdownLinkRewrite&) = delete;

  // The rewritten text; the text unchanged if the engine gives up (for example on its match limit).
  std::string apply(const std::string& text) const {
    if (!code_) return text;
    std::string out(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      PCRE2_SIZE length = out.size();
      const int rc =
          pcre2_substitute(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                           PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                           reinterpret_cast<PCRE2_SPTR>(kReplacement), PCRE2_ZERO_TERMINATED,
                           reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
      if (rc >= 0) {
        out.resize(length);
        return out;
      }
      if (rc != PCRE2_ERROR_NOMEMORY) return text;
      out.assign(length, '\0');  // `length` now holds the size needed
    }
    return text;
  }

 private:
  static constexpr const char* kPattern = R"(\[(.+?)\]\((.+?)\))";
  static constexpr const char* kReplacement = "$1: $2";
  pcre2_code* code_ = nullptr;
};

std::string rewrite_markdown_links(const std::string& text) {
  static const MarkdownLinkRewrite rewrite;
  return rewrite.apply(text);
}

bool rewrites_markdown_links(const std::string& mode) {
  return mode == "markdown" || mode == "auto";
}

json pasted() {
  return {{"success", true}};
}

}  // namespace

void add_paste_commands(CommandTable& table, AppContext& app, Pace& pace) {
  table.add({"paste_text", {args::string("text")}, [&app, &pace](const CommandArgs& a) -> json {
               const std::string text = a.string("text");
               app.log.write("paste_text: text_len=" + std::to_string(text.size()));
               app.clipboard.write_text(text);
               do_paste(app, pace);
               app.log.write("paste_text: DONE");
               return pasted();
             }});
  table.add({"paste_html",
             {args::string("html"), args::string("text")},
             [&app, &pace](const CommandArgs& a) -> json {
               const std::string html = a.string("html");
               const std::string text = a.string("text");
               app.log.write("paste_html: html_len=" + std::to_string(html.size()) +
                             " text_len=" + std::to_string(text.size()));
               app.clipboard.write_html(html, text);
               do_paste(app, pace);
               app.log.write("paste_html: DONE");
               return pasted();
             }});
  table.add({"paste_formatted_text",
             {args::string("text"), args::string("formattingMode")},
             [&app, &pace](const CommandArgs& a) -> json {
               std::string text = a.string("text");
               const std::string mode = a.string("formattingMode");
               app.log.write("paste_formatted_text: text_len=" + std::to_string(text.size()) +
                             " mode=" + mode);
               if (rewrites_markdown_links(mode)) text = rewrite_markdown_links(text);
               app.clipboard.write_text(text);
               do_paste(app, pace);
               app.log.write("paste_formatted_text: DONE");
               return pasted();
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
