/*
 * Turns page messages into command calls, listener changes and cancellations, and sends answers,
 * events and progress back. on_message reads the type and hands invoke messages on; a call with a
 * request id is stored under its page until finish_call removes it, so a later cancel message or
 * page_closed can reach it. mutex_ guards the page table and is released before a reply, the
 * observer, a command or a script runs. A page has to be announced with page_opened first, or its
 * listen, unlisten and cancel messages are answered with an error.
 */
#include "shell/page_protocol.h"

#include <atomic>
#include <optional>
#include <vector>

#include "json_lookup.h"

namespace wordloom::shell {

using nlohmann::json;

namespace {

// A member the page must send as text; anything else (absent, a number, an object) reads as
// empty, so a malformed message is answered with an error instead of throwing.
// The `id` member as a whole number ≥ 0 (a request or listener id), or nothing.
std::optional<std::uint64_t> id_member(const json& message) {
  auto id = message.find("id");
  // A value such as 3.0 is refused as well, because the check looks at the stored type and not at
  // the fraction.
  if (id == message.end() || !id->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such, since one above the signed 64-bit maximum would turn
  // negative in the read below.
  if (id->is_number_unsigned()) return id->get<std::uint64_t>();
  const auto value = id->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::string answer_text(const json& value) {
  // The -1 asks for compact text, false leaves non-ASCII characters unescaped, and the replace
  // handler stands in for the default one, which throws on invalid UTF-8.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string event_script(std::string_view event, const json& payload) {
  // Name and payload go in as JSON text, so quotes and newlines in them are escaped and can't end
  // the literal early. The && makes the script do nothing on a page that has not defined the
  // dispatcher.
  return "window.__wordloomEvent && window.__wordloomEvent(" + answer_text(std::string(event)) + ", " +
         answer_text(payload) + ");";
}

std::string progress_script(std::uint64_t id, const json& piece) {
  return "window.__wordloomProgress && window.__wordloomProgress(" + std::to_string(id) + ", " +
         answer_text(piece) + ");";
}

// One running command that a page asked for with a request id.
class PageProtocol::PageCall final : public CallControl {
 public:
  PageCall(PageHost& host, PageId page, std::uint64_t id) : host_(host), page_(page), id_(id) {}

  void progress(const json& piece) override {
    if (!cancelled_.load()) host_.run_script(page_, progress_script(id_, piece));
  }
  bool cancelled() const override { return cancelled_.load(); }
  // Only sets a flag: the command has to ask cancelled() to stop early, and its outcome is still
  // reported through the reply.
  void cancel() { cancelled_.store(true); }

 private:
  PageHost& host_;
  const PageId page_;
  const std::uint64_t id_;
  // Atomic because cancel() runs under the protocol's mutex_ while progress() and cancelled() read
  // the flag without it.
  std::atomic<bool> cancelled_{false};
};

void PageProtocol::page_opened(PageId page) {
  std::lock_guard lock(mutex_);
  // An existing entry is left alone, so a repeated call keeps the page's listeners and running
  // calls.
  pages_.try_emplace(page);
}

void PageProtocol::page_closed(PageId page) {
  std::lock_guard lock(mutex_);
  auto found = pages_.find(page);
  if (found == pages_.end()) return;
  // The completion callback shares ownership of its call, so the flag outlives the entry erased
  // below.
  for (auto& [id, call] : found->second.calls) call->cancel();
  pages_.erase(found);
}

void PageProtocol::on_message(PageId page, const json& message, PageReply reply) {
  if (!message.is_object()) {
    reply(false, "malformed bridge message");
    return;
  }
  const std::string type = json_text_member(message, "type");
  if (type == "invoke") {
    invoke(page, message, std::move(reply));
    return;
  }

  const std::string event = json_text_member(message, "event");
  const std::optional<std::uint64_t> id = id_member(message);
  // `found` points into pages_, so the lock is held until each branch is done with it.
  std::unique_lock lock(mutex_);
  auto found = pages_.find(page);
  if (type == "listen" && found != pages_.end() && !event.empty()) {
    const std::uint64_t listener = next_listener_id_++;
    found->second.listeners[event].insert(listener);
    lock.unlock();
    reply(true, std::to_string(listener));
    // Called without the lock, so the observer may call emit, which takes the same non-recursive
    // mutex.
    if (listen_observer_) listen_observer_(page, event);
    return;
  }
  if (type == "unlisten" && found != pages_.end()) {
    auto listeners = found->second.listeners.find(event);
    // An unknown event or id gets the same "null" answer, so a page may unlisten twice.
    if (listeners != found->second.listeners.end() && id) listeners->second.erase(*id);
    lock.unlock();
    reply(true, "null");
    return;
  }
  if (type == "cancel" && found != pages_.end()) {
    if (id) {
      auto call = found->second.calls.find(*id);
      if (call != found->second.calls.end()) call->second->cancel();
    }
    lock.unlock();
    reply(true, "null");
    return;
  }
  lock.unlock();
  reply(false, "unknown bridge message \"" + type + "\"");
}

void PageProtocol::invoke(PageId page, const json& message, PageReply reply) {
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    reply(false, "invoke without a command name");
    return;
  }
  // Refused before the copy below, which would recurse as deep as the value goes.
  if (auto args = message.find("args");
      args != message.end() && nested_deeper_than(*args, kMaxArgumentNesting + 1)) {
    reply(false, "invalid args for command `" + command->get<std::string>() + "`: nested deeper than " +
                     std::to_string(kMaxArgumentNesting) + " levels");
    return;
  }
  json arguments = message.value("args", json::object());
  // message.value falls back only for a missing key, so an explicit null needs its own step.
  if (arguments.is_null()) arguments = json::object();

  // Only a call with a request id can take progress and be cancelled: the page names it.
  std::shared_ptr<PageCall> call;
  std::uint64_t request_id = 0;
  if (auto id = id_member(message)) {
    request_id = *id;
    std::lock_guard lock(mutex_);
    auto found = pages_.find(page);
    // For a page that is not open, `call` stays null: the command is still invoked, but without
    // progress or cancellation.
    if (found != pages_.end()) {
      call = std::make_shared<PageCall>(host_, page, request_id);
      found->second.calls[request_id] = call;
    }
  }

  commands_.invoke(
      command->get<std::string>(), std::move(arguments),
      [this, page, request_id, call, reply = std::move(reply)](CommandOutcome outcome) {
        // The entry goes before the reply, so a page that reuses the id on getting its answer
        // finds it free.
        if (call) finish_call(page, request_id, call.get());
        // Serialised here, on the worker; the host only hands the text over.
        if (outcome.ok)
          reply(true, answer_text(outcome.value));
        else
          reply(false, std::move(outcome.error));
      },
      call);
}

void PageProtocol::finish_call(PageId page, std::uint64_t request_id, const PageCall* call) {
  std::lock_guard lock(mutex_);
  auto found = pages_.find(page);
  if (found == pages_.end()) return;
  auto running = found->second.calls.find(request_id);
  // A page may reuse an id once its call finished: forget only this call.
  if (running != found->second.calls.end() && running->second.get() == call)
    found->second.calls.erase(running);
}

bool PageProtocol::emit(std::string_view event, const json& payload) {
  const std::string script = event_script(event, payload);
  // Ids are copied under the lock so that run_script can be called without it.
  std::vector<PageId> open;
  bool listened = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [page, state] : pages_) {
      open.push_back(page);
      auto listeners = state.listeners.find(event);
      // An event keeps an empty set after its last unlisten, so finding the key is not enough.
      listened = listened || (listeners != state.listeners.end() && !listeners->second.empty());
    }
  }
  for (PageId page : open) host_.run_script(page, script);
  return listened;
}

std::size_t PageProtocol::listener_count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [page, state] : pages_) {
    auto listeners = state.listeners.find(event);
    if (listeners != state.listeners.end()) count += listeners->second.size();
  }
  return count;
}

}  // namespace wordloom::shell
