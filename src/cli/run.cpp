// wordloom run: reads its options, finds the prompt (a built-in action, a custom prompt or a
// one-time prompt), sends it through run_ai_action with a caller that echoes the streamed
// pieces, and records the run in the history when asked to.

#include "cli/run.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "action_catalogue.h"
#include "ai_request.h"
#include "app_core.h"
#include "cli/trimmed_echo.h"
#include "headless/headless_platform.h"
#include "json_lookup.h"
#include "settings_model.h"
#include "unicode_text.h"

namespace wordloom {

namespace {

// How the page names runs in the history: a one-time prompt, and a prompt it cannot name.
constexpr const char* kOneTimePromptLabel = "One-Time Prompt";
constexpr const char* kFallbackActionLabel = "AI Action";

struct RunOptions {
  std::vector<std::string> positional;  // ACTION and TEXT words (TEXT words only with --prompt)
  std::optional<std::string> prompt;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  bool history = false;
  bool list = false;
  bool help = false;
};

struct UsageError {
  std::string message;
};

using ValuedOption = std::pair<std::string_view, std::optional<std::string> RunOptions::*>;
constexpr ValuedOption kValuedOptions[] = {{"--prompt", &RunOptions::prompt},
                                           {"--provider", &RunOptions::provider},
                                           {"--model", &RunOptions::model}};

bool blank(std::string_view text) {
  return trim_white_space(text).empty();
}

// Options may come anywhere ("--name value" or "--name=value"); "--" ends them.
std::variant<RunOptions, UsageError> parse_options(const std::vector<std::string>& args) {
  RunOptions options;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.positional.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--history") {
      options.history = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      auto option = std::find_if(std::begin(kValuedOptions), std::end(kValuedOptions),
                                 [&](const ValuedOption& o) { return o.first == name; });
      if (option == std::end(kValuedOptions)) return UsageError{"unknown option " + name};
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      value = to_valid_utf8(value);
      if (blank(value)) return UsageError{name + " needs a value"};
      options.*(option->second) = std::move(value);
    }
  }
  return options;
}

// A custom prompt as the settings keep it; records that are not well-formed are skipped.
struct CustomPrompt {
  std::string id;
  std::string label;
  std::string prompt;
  bool enabled = false;
};

std::vector<CustomPrompt> custom_prompts(const json& record) {
  std::vector<CustomPrompt> prompts;
  const json& list = record.at("customPrompts");
  for (const json& entry : list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    auto label = entry.find("label");
    auto prompt = entry.find("prompt");
    auto enabled = entry.find("enabled");
    if (id == entry.end() || label == entry.end() || prompt == entry.end() || !id->is_string() ||
        !label->is_string() || !prompt->is_string())
      continue;
    // Only a real `true` enables a prompt, as in the floating window.
    prompts.push_back({id->get<std::string>(), label->get<std::string>(), prompt->get<std::string>(),
                       enabled != entry.end() && enabled->is_boolean() && enabled->get<bool>()});
  }
  return prompts;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Levenshtein distance of two names, letter case ignored (the names are ASCII ids).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      const std::size_t replaced = diagonal + (same ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
    }
  }
  return row[b.size()];
}

// The name `--list` shows that `name` most likely meant: one or two typing slips, and fewer than
// a third of its letters, so that a short word is not matched to anything at all.
std::optional<std::string> closest_action(const std::string& name, const json& record) {
  std::vector<std::string> names;
  for (const BuiltInAction& action : built_in_actions())
    if (action.is_ai()) names.push_back(action.id);
  for (const CustomPrompt& custom : custom_prompts(record))
    if (custom.enabled) names.push_back(custom.id);
  const std::size_t allowed = std::min<std::size_t>(2, name.size() / 3);
  std::optional<std::string> best;
  std::size_t best_distance = allowed + 1;
  for (const std::string& candidate : names) {
    const std::size_t distance = edit_distance(name, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

// The prompt of the action named on the command line: a built-in AI action by id, else an enabled
// custom prompt by id, else one by label.
std::variant<std::string, UsageError> action_prompt(const std::string& name, const json& record) {
  if (const BuiltInAction* action = find_built_in_action(name)) {
    if (!action->is_ai())
      return UsageError{"\"" + name + "\" is not an AI action; it runs in the floating window only"};
    return action->prompt;
  }
  const std::vector<CustomPrompt> prompts = custom_prompts(record);
  for (const CustomPrompt& custom : prompts)
    if (custom.enabled && custom.id == name) return custom.prompt;
  for (const CustomPrompt& custom : prompts)
    if (custom.enabled && equal_ignoring_case(custom.label, name)) return custom.prompt;
  std::string message = "no action \"" + name + "\" (wordloom run --list shows them)";
  if (auto meant = closest_action(name, record)) message += "\nDid you mean \"" + *meant + "\"?";
  return UsageError{message};
}

// The name of a run in the history, as the floating window gives it: the first built-in action
// with this prompt, else the first custom prompt (enabled or not) with it.
std::string history_label(const std::string& prompt, bool one_time, const json& record) {
  if (one_time) return kOneTimePromptLabel;
  for (const BuiltInAction& action : built_in_actions())
    if (action.prompt == prompt) return action.label;
  for (const CustomPrompt& custom : custom_prompts(record))
    if (custom.prompt == prompt) return custom.label;
  return kFallbackActionLabel;
}

// `text` with each CRLF line end as LF, the line end the rest of Wordloom works with.
std::string with_lf_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The words joined by spaces, or standard input (read as bytes: a Ctrl+Z byte is text like any
// other) with LF line ends and without its final line break.
std::variant<std::string, UsageError> input_text(const std::vector<std::string>& words, std::istream& in) {
  std::string text;
  if (!words.empty()) {
    for (const std::string& word : words) {
      if (!text.empty()) text += ' ';
      text += word;
    }
  } else {
    text = with_lf_line_ends({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    if (text.ends_with('\n')) text.pop_back();
  }
  text = to_valid_utf8(text);
  if (blank(text)) return UsageError{words.empty() ? "standard input holds no text" : "no text given"};
  return text;
}

void print_actions(const json& record, std::ostream& out) {
  for (const BuiltInAction& action : built_in_actions())
    if (action.is_ai()) out << action.id << '\t' << action.label << '\n';
  for (const CustomPrompt& custom : custom_prompts(record))
    if (custom.enabled) out << custom.id << '\t' << custom.label << '\n';
}

int usage_error(std::ostream& err, const std::string& message) {
  err << "wordloom run: " << message << "\nTry 'wordloom run --help'.\n";
  return kRunUsageError;
}

// The caller run_ai_action sees: its streamed pieces go to the echo; Ctrl+C cancels it.
class EchoingCall final : public CallControl {
 public:
  EchoingCall(TrimmedEcho& echo, const std::atomic<bool>& interrupted)
      : echo_(echo), interrupted_(interrupted) {}

  void progress(const json& piece) override {
    if (!piece.is_object()) return;
    auto text = piece.find("text");
    if (text == piece.end() || !text->is_string()) return;
    std::lock_guard lock(mutex_);
    echo_.add(text->get_ref<const std::string&>());
  }
  bool cancelled() const override { return interrupted_.load(); }

 private:
  TrimmedEcho& echo_;
  const std::atomic<bool>& interrupted_;
  std::mutex mutex_;
};

void record_history(AppCore& core, const std::string& input, const std::string& output,
                    const std::string& label, std::ostream& err) {
  const json item = {
      {"inputText", input}, {"outputText", output}, {"actionLabel", label}, {"isFavorite", false}};
  CommandOutcome outcome = core.table.run("add_history_item", {{"item", item}});
  if (!outcome.ok) err << "wordloom run: the run was not recorded in the history: " << outcome.error << "\n";
}

// The prompt to send and the words of the text: --prompt's, or the named action's (the first
// word) followed by the rest.
struct PlannedPrompt {
  std::string prompt;
  std::vector<std::string> words;
};

std::variant<PlannedPrompt, UsageError> plan_prompt(const RunOptions& options, const json& record) {
  if (options.prompt) return PlannedPrompt{*options.prompt, options.positional};
  if (options.positional.empty())
    return UsageError{"name an action (wordloom run --list shows them) or give --prompt"};
  auto found = action_prompt(options.positional.front(), record);
  if (auto* problem = std::get_if<UsageError>(&found)) return *problem;
  return PlannedPrompt{std::get<std::string>(std::move(found)),
                       {options.positional.begin() + 1, options.positional.end()}};
}

// Ends the run after run_ai_action answered: the rest of the answer and its line break, or the
// reason it has none on standard error (what was written stays; its line is ended first).
int report_answer(const json& answer, TrimmedEcho& echo, std::ostream& out, std::ostream& err,
                  const std::atomic<bool>& interrupted) {
  auto end_line = [&] {
    if (!echo.written().empty()) out << "\n" << std::flush;
  };
  if (interrupted.load() || json_text_member(answer, "errorKind") == kStoppedKind) {
    end_line();
    err << kStoppedMessage << "\n";
    return kRunStopped;
  }
  if (const std::string error = json_text_member(answer, "error"); !error.empty()) {
    end_line();
    err << error << "\n";
    if (const std::string hint = json_text_member(answer, "errorHint"); !hint.empty()) err << hint << "\n";
    return kRunFailed;
  }
  echo.finish(json_text_member(answer, "result"));
  out << "\n" << std::flush;
  return kRunAnswered;
}

}  // namespace

int run_action(const std::vector<std::string>& args, AppCore& core, std::istream& in, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& interrupted) {
  auto parsed = parse_options(args);
  if (auto* problem = std::get_if<UsageError>(&parsed)) return usage_error(err, problem->message);
  const RunOptions& options = std::get<RunOptions>(parsed);
  if (options.help) {
    print_run_help(out);
    return kRunAnswered;
  }
  if (options.provider && *options.provider != "openai" && *options.provider != "anthropic")
    return usage_error(err, "--provider must be openai or anthropic");

  std::string store_error;
  std::shared_ptr<JsonStore> store = core.app.settings_store(&store_error);
  if (!store) {
    err << "wordloom run: " << store_error << "\n";
    return kRunFailed;
  }
  const json record = read_settings_record(*store);

  if (options.list) {
    if (!options.positional.empty() || options.prompt)
      return usage_error(err, "--list takes no action or text");
    print_actions(record, out);
    return kRunAnswered;
  }

  auto planned = plan_prompt(options, record);
  if (auto* problem = std::get_if<UsageError>(&planned)) return usage_error(err, problem->message);
  const PlannedPrompt& plan = std::get<PlannedPrompt>(planned);
  auto read = input_text(plan.words, in);
  // Ctrl+C while standard input is read ends the read early: stop before anything is sent.
  if (interrupted.load()) {
    err << kStoppedMessage << "\n";
    return kRunStopped;
  }
  if (auto* problem = std::get_if<UsageError>(&read)) return usage_error(err, problem->message);
  const std::string& text = std::get<std::string>(read);

  json request = {
      {"prompt", plan.prompt},
      {"text", text},
      {"provider", options.provider ? *options.provider : json_text_member(record, "defaultProvider")}};
  if (options.model) request["model"] = *options.model;

  TrimmedEcho echo(out);
  EchoingCall call(echo, interrupted);
  CommandOutcome outcome = core.table.run("run_ai_action", {{"request", request}}, call);
  if (!outcome.ok) {
    err << "wordloom run: " << outcome.error << "\n";
    return kRunFailed;
  }
  const int status = report_answer(outcome.value, echo, out, err, interrupted);
  if (status == kRunAnswered && options.history) {
    record_history(core, text, json_text_member(outcome.value, "result"),
                   history_label(plan.prompt, options.prompt.has_value(), record), err);
  }
  return status;
}

int run_action(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const std::atomic<bool>& interrupted) {
  std::unique_ptr<Platform> platform = headless::make_platform();
  AppCore core(*platform);
  return run_action(args, core, in, out, err, interrupted);
}

void print_run_help(std::ostream& out) {
  out << "Usage:\n"
         "  wordloom run ACTION [TEXT...]\n"
         "  wordloom run --prompt PROMPT [TEXT...]\n"
         "  wordloom run --list\n"
         "\n"
         "Runs one AI action on TEXT (its words joined by spaces), or on standard input when no\n"
         "TEXT is given, and writes the answer to standard output as it arrives.\n"
         "\n"
         "ACTION is a built-in action (";
  const char* separator = "";
  for (const BuiltInAction& action : built_in_actions()) {
    if (!action.is_ai()) continue;
    out << separator << action.id;
    separator = ", ";
  }
  out << ")\n"
         "or an enabled custom prompt of the settings, named by its id or its label (any letter case).\n"
         "\n"
         "Options:\n"
         "  --prompt PROMPT   run this prompt instead of an action; \"{{text}}\" stands for the text,\n"
         "                    which otherwise follows the prompt after a blank line\n"
         "  --provider NAME   openai or anthropic instead of the default provider of the settings\n"
         "  --model NAME      this model instead of the provider's model of the settings\n"
         "  --history         record the run in the history (it is not recorded otherwise)\n"
         "  --list            list the actions: id, a tab, label\n"
         "  --                what follows is text, even where it starts with \"-\"\n"
         "\n"
         "Exit status: 0 answered; 1 the provider failed (its error on standard error);\n"
         "64 a usage error; 130 stopped with Ctrl+C (the text received until then stays).\n"
         "\n"
         "Example:\n"
         "  printf 'teh text' | wordloom run fix-grammar\n";
}

}  // namespace wordloom
