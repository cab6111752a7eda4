// Opening the page's message envelopes and sealing the answers.

#include "windows/webview2/web_message_envelope.h"

namespace wordloom::windows {

using nlohmann::json;

std::optional<PageEnvelope> open_page_envelope(std::string_view text) {
  json envelope = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!envelope.is_object()) return std::nullopt;
  auto reply_id = envelope.find("replyId");
  if (reply_id == envelope.end() || !reply_id->is_number()) return std::nullopt;
  auto message = envelope.find("message");
  return PageEnvelope{*reply_id, message != envelope.end() ? std::move(*message) : json()};
}

std::string reply_envelope(const json& reply_id, bool ok, std::string_view text) {
  const json answer = {{"replyId", reply_id}, {"ok", ok}, {"text", std::string(text)}};
  // Invalid UTF-8 in an error text is replaced rather than failing the answer.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wordloom::windows
