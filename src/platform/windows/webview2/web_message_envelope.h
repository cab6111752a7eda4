#pragma once
// WebView2 has no reply channel for the page's messages, so each message travels in an envelope:
// the page posts {replyId: <number>, message: {...}} (as an object, or as its JSON text) and the
// host answers with {replyId, ok, text}, which the page matches to its waiting call.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wordloom::windows {

struct PageEnvelope {
  nlohmann::json reply_id;  // a number, handed back unchanged
  nlohmann::json message;   // the protocol message (whatever the page sent; the protocol judges it)
};

// The envelope in a web message's text, or nothing when there is no numeric replyId to answer.
std::optional<PageEnvelope> open_page_envelope(std::string_view text);

// The answer to the envelope with `reply_id`, as JSON text for PostWebMessageAsJson.
std::string reply_envelope(const nlohmann::json& reply_id, bool ok, std::string_view text);

}  // namespace wordloom::windows
