#pragma once
// The protocol between the page and the core, whatever the web view: commands with an answer,
// event subscriptions, and for calls that carry a request id, progress before the answer and
// cancellation. A platform's page host hands each message here with a way to answer it, and runs
// the scripts this sends to a page.
//
// Messages from a page (JSON objects):
//   {type: "invoke", command, args, id?} -> the JSON text of the answer, or an error whose text is
//                                           exactly the rejection text. With an `id` (a whole
//                                           number the page chooses), progress pieces reach the
//                                           page as window.__wordloomProgress(id, piece) before
//                                           the answer, and {type: "cancel", id} cancels it.
//   {type: "cancel", id}                 -> "null"
//   {type: "listen", event}              -> the listener id as text
//   {type: "unlisten", event, id}        -> "null"
// Events reach a page as window.__wordloomEvent(event, payload).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "command_table.h"

namespace wordloom::shell {

// A page as the host names it (one per web view), never reused while the process runs.
using PageId = std::uint64_t;

// The answer to one message: ok and the JSON text, or not ok and the error text. Called once,
// from any thread; the host marshals it to its web view.
using PageReply = std::function<void(bool ok, std::string text)>;

// What a platform's page host does for the protocol.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Runs `script` in the page; a page that is gone ignores it. Any thread, returns at once.
  virtual void run_script(PageId page, const std::string& script) = 0;
};

class PageProtocol {
 public:
  PageProtocol(const CommandTable& commands, PageHost& host) : commands_(commands), host_(host) {}
  PageProtocol(const PageProtocol&) = delete;
  PageProtocol& operator=(const PageProtocol&) = delete;

  // A page was loaded into a view / its view went away (its running calls are cancelled).
  void page_opened(PageId page);
  void page_closed(PageId page);

  // One message from `page`; `reply` answers it (at once, or when the command finishes).
  void on_message(PageId page, const nlohmann::json& message, PageReply reply);

  // Delivers an event to every open page. Any thread. True when one of them listens for it.
  bool emit(std::string_view event, const nlohmann::json& payload);

  // Listeners the pages hold, for diagnostics and tests.
  std::size_t listener_count(std::string_view event) const;

  // Told whenever a page starts listening for an event: a page that listens has run its script
  // and rendered its view. Called on the thread that delivered the message.
  void set_listen_observer(std::function<void(PageId, std::string_view event)> observer) {
    listen_observer_ = std::move(observer);
  }

 private:
  class PageCall;
  struct Page {
    std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners;
    std::map<std::uint64_t, std::shared_ptr<PageCall>> calls;  // running calls by request id
  };

  void invoke(PageId page, const nlohmann::json& message, PageReply reply);
  void finish_call(PageId page, std::uint64_t request_id, const PageCall* call);

  const CommandTable& commands_;
  PageHost& host_;
  mutable std::mutex mutex_;  // guards pages_ and next_listener_id_
  std::map<PageId, Page> pages_;
  std::uint64_t next_listener_id_ = 1;
  std::function<void(PageId, std::string_view)> listen_observer_;
};

// The script that hands an event to a page's dispatcher.
std::string event_script(std::string_view event, const nlohmann::json& payload);

// The script that hands a piece of progress of request `id` to the page.
std::string progress_script(std::uint64_t id, const nlohmann::json& piece);

// Serialises an answer for the page (invalid UTF-8 replaced, never throws).
std::string answer_text(const nlohmann::json& value);

}  // namespace wordloom::shell
