// run_ai_action: one chat request to the chosen provider, answered as an AIResponse. The answer
// streams: its caller receives each new piece as progress ({"text": piece}) before the answer, and
// cancelling the call closes the connection (the answer then holds the text received so far).

#include "ai_request.h"
#include "commands/registry.h"

namespace wordloom {

void add_ai_commands(CommandTable& table, AppContext& app) {
  table.add({"run_ai_action",
             {args::object("request", {{"prompt", args::is_string()},
                                       {"text", args::is_string()},
                                       {"provider", args::is_string()},
                                       {"model", args::is_string_or_null(), /*required=*/false}})},
             [&app](const CommandArgs& a) -> json {
               const json& request = a.value("request");
               std::string store_error;
               auto store = app.settings_store(&store_error);
               if (!store) return AiResponse::failure(store_error).to_json();

               AiRequest ai{request.at("prompt").get_ref<const std::string&>(),
                            request.at("text").get_ref<const std::string&>(),
                            request.at("provider").get_ref<const std::string&>(), std::nullopt};
               auto model = request.find("model");
               if (model != request.end() && model->is_string())
                 ai.model = model->get_ref<const std::string&>();

               AiEngineOptions options{ServiceConfig::from_environment()};
               ProviderKeys keys = app.provider_keys(*store);
               CallControl& call = a.call();
               const AiStream stream{[&call](std::string_view piece) {
                                       call.progress(json{{"text", piece}});
                                     },
                                     [&call] { return call.cancelled(); }};
               return run_ai_request(ai, *store, keys, app.state.net_client(), options, &stream).to_json();
             }});
}

}  // namespace wordloom
