// The clipboard owner and reader. One thread owns the connection: it serves other programs'
// requests for what Wordloom offers (TARGETS, the text forms, text/html, any restored format;
// INCR for large data), and runs the calls of other threads one at a time as jobs. A job that
// waits for another program's answer keeps serving requests meanwhile. Every read is bounded in
// time and size, whatever the owner sends; at the end, what Wordloom offers is handed to the
// desktop's clipboard manager where one runs.

#include "x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "x11_connection.h"

namespace wordloom::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long another program may take to start answering a conversion. An owner that lets it
// pass is not asked again until the clipboard changes.
constexpr milliseconds kAnswerLimit{1000};
// An INCR transfer to a requestor that stops reading is dropped after this long.
constexpr milliseconds kTransferIdleLimit{5000};
// Answers up to this size are kept until the owner changes (text, lists of targets).
constexpr std::size_t kCachedAnswerLimit = 1u << 20;
// A caller gives up on a job that the clipboard thread has not finished by then.
constexpr milliseconds kJobLimit{10000};

constexpr const char* kUtf8Text = "text/plain;charset=utf-8";

// Targets that describe the selection rather than carry its contents, and text forms that are
// derived from UTF8_STRING: a snapshot leaves them out.
bool is_meta_target(const std::string& name) {
  static const char* const kMeta[] = {"TARGETS",         "MULTIPLE", "TIMESTAMP",
                                      "SAVE_TARGETS",    "DELETE",   "INSERT_SELECTION",
                                      "INSERT_PROPERTY", "TEXT",     "COMPOUND_TEXT"};
  return std::any_of(std::begin(kMeta), std::end(kMeta), [&](const char* meta) { return name == meta; });
}

// UTF-8 as ISO 8859-1, characters beyond it as "?".
std::string utf8_to_latin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 2 && i + 1 < text.size()) {
      const unsigned code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    } else {
      out.push_back(length == 1 ? static_cast<char>(lead) : '?');
    }
    i += length;
  }
  return out;
}

struct Format {
  Atom target = None;
  Atom type = None;
  std::shared_ptr<const std::string> data;
};

// What one read (the text, a snapshot) may still spend: one deadline for every conversion and INCR
// piece it waits for, and the bytes one answer may take in.
struct ReadLimits {
  Clock::time_point deadline;
  std::size_t bytes = kClipboardSnapshotLimit;
};

// How a conversion ended. What the owner did is remembered until the clipboard changes; a read
// that ran out of its own time or bytes is not.
enum class Outcome { answered, declined, misbehaved, over_limit };

struct OutgoingTransfer {
  Atom type = None;
  std::shared_ptr<const std::string> data;
  std::size_t offset = 0;
  Clock::time_point idle_deadline;
};

class X11Clipboard final : public Clipboard {
 public:
  explicit X11Clipboard(std::unique_ptr<x11::Connection> connection)
      : connection_(std::move(connection)), display_(connection_->display()) {
    window_ = XCreateSimpleWindow(display_, connection_->root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    reader_ = create_reader();
    clipboard_ = connection_->atom("CLIPBOARD");
    targets_ = connection_->atom("TARGETS");
    timestamp_ = connection_->atom("TIMESTAMP");
    incr_ = connection_->atom("INCR");
    utf8_string_ = connection_->atom("UTF8_STRING");
    text_ = connection_->atom("TEXT");
    transfer_property_ = connection_->atom("WORDLOOM_CLIPBOARD");
    time_property_ = connection_->atom("WORDLOOM_TIME");
    clipboard_manager_ = connection_->atom("CLIPBOARD_MANAGER");
    save_targets_ = connection_->atom("SAVE_TARGETS");
    save_property_ = connection_->atom("WORDLOOM_SAVE");

    int error_base = 0;
    if (XFixesQueryExtension(display_, &xfixes_event_base_, &error_base)) {
      XFixesSelectSelectionInput(display_, window_, clipboard_,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    } else {
      xfixes_event_base_ = -1;
    }
    // Pieces of an INCR transfer: a little below the largest request the server accepts.
    const long max_request_bytes = XMaxRequestSize(display_) * 4;
    chunk_bytes_ = static_cast<std::size_t>(std::clamp(max_request_bytes - 1024, 4096L, 256L * 1024));
    XFlush(display_);

    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { loop(); });
  }

  ~X11Clipboard() override {
    hand_over_at_exit();
    {
      std::lock_guard lock(jobs_mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    XDestroyWindow(display_, reader_);
    XDestroyWindow(display_, window_);
    XFlush(display_);
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  std::optional<std::string> read_text() override {
    return run<std::optional<std::string>>(
               [this] { return text_now(ReadLimits{Clock::now() + kClipboardReadTimeLimit}); })
        .value_or(std::nullopt);
  }

  std::optional<std::string> read_selection_text() override {
    return run<std::optional<std::string>>(
               [this] { return primary_text_now(ReadLimits{Clock::now() + kClipboardReadTimeLimit}); })
        .value_or(std::nullopt);
  }

  bool write_text(const std::string& text) override {
    return run<bool>([this, text] { return own(text_formats(text)); }).value_or(false);
  }

  bool write_html(const std::string& html, const std::string& text) override {
    return run<bool>([this, html, text] {
             std::vector<Format> formats = text_formats(text);
             formats.insert(formats.begin(), {connection_->atom("text/html"), connection_->atom("text/html"),
                                              std::make_shared<const std::string>(html)});
             return own(std::move(formats));
           })
        .value_or(false);
  }

  ClipboardSnapshot snapshot() override {
    return run<ClipboardSnapshot>([this] { return snapshot_now(); }).value_or(ClipboardSnapshot{});
  }

  const EventCount* changes_elsewhere() override {
    return xfixes_event_base_ >= 0 ? &changes_elsewhere_ : nullptr;
  }

  std::optional<std::uint64_t> reads_served() override {
    std::lock_guard lock(reads_mutex_);
    return reads_;
  }

  bool wait_for_read_after(std::uint64_t count, std::chrono::milliseconds limit) override {
    std::unique_lock lock(reads_mutex_);
    return read_cv_.wait_for(lock, limit, [&] { return reads_ > count; });
  }

  bool restore(const ClipboardSnapshot& snapshot) override {
    return run<bool>([this, snapshot] {
             if (snapshot.empty()) return release();
             return own(snapshot_formats(snapshot));
           })
        .value_or(false);
  }

  void hand_over_at_exit() override {
    run<bool>([this] { return hand_over(); });
  }

 private:
  // ---- jobs: calls of other threads, run one at a time on the clipboard thread ----

  template <class T>
  std::optional<T> run(std::function<T()> job) {
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
    std::future<T> result = task->get_future();
    {
      std::lock_guard lock(jobs_mutex_);
      if (stopping_) return std::nullopt;
      jobs_.push_back([task] { (*task)(); });
    }
    wake();
    if (result.wait_for(kJobLimit) != std::future_status::ready) return std::nullopt;
    try {
      return result.get();
    } catch (...) {
      return std::nullopt;
    }
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
  }

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(jobs_mutex_);
        if (!jobs_.empty()) {
          job = std::move(jobs_.front());
          jobs_.pop_front();
        } else if (stopping_) {
          return;
        }
      }
      if (job) {
        job();
        continue;
      }
      dispatch_pending();
      drop_idle_transfers();
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      ::poll(fds, 2, transfers_.empty() ? -1 : 500);
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(wake_fd_, &count, sizeof count);
      }
    }
  }

  // ---- events ----

  void dispatch_pending() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      dispatch(event);
    }
  }

  // Handles queued events until `wanted` matches one (returned) or the deadline passes.
  std::optional<XEvent> wait_for(Clock::time_point deadline,
                                 const std::function<bool(const XEvent&)>& wanted) {
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (wanted(event)) return event;
        dispatch(event);
      }
      const auto now = Clock::now();
      if (now >= deadline) return std::nullopt;
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
      ::poll(&fd, 1, static_cast<int>(std::max<long long>(1, left)));
    }
  }

  void dispatch(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        serve(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) {
          owned_ = false;
          offer_.clear();
        }
        break;
      case PropertyNotify:
        if (event.xproperty.state == PropertyDelete)
          continue_transfer(event.xproperty.window, event.xproperty.atom);
        break;
      default:
        if (xfixes_event_base_ >= 0 && event.type == xfixes_event_base_ + XFixesSelectionNotify) {
          ++owner_generation_;
          cache_.clear();
          cache_gave_up_ = false;
          if (reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner != window_)
            changes_elsewhere_.add();
        }
        break;
    }
  }

  // ---- serving what Wordloom offers ----

  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom property = request.property == None ? request.target : request.property;

    const bool current = request.time == CurrentTime || request.time >= owned_since_;
    if (request.selection == clipboard_ && owned_ && current) {
      if (request.target == targets_) {
        std::vector<Atom> atoms{targets_, timestamp_};
        for (const Format& format : offer_) atoms.push_back(format.target);
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.property = property;
      } else if (request.target == timestamp_) {
        const long time = static_cast<long>(owned_since_);
        XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        reply.property = property;
      } else if (const Format* format = find_offered(request.target)) {
        count_read();
        if (format->data->size() > chunk_bytes_)
          start_transfer(request.requestor, property, *format);
        else
          XChangeProperty(display_, request.requestor, property, format->type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(format->data->data()),
                          static_cast<int>(format->data->size()));
        reply.property = property;
      }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  // A program asked for the data itself (not only which formats there are): a paste reading it.
  void count_read() {
    {
      std::lock_guard lock(reads_mutex_);
      ++reads_;
    }
    read_cv_.notify_all();
  }

  const Format* find_offered(Atom target) const {
    for (const Format& format : offer_)
      if (format.target == target) return &format;
    return nullptr;
  }

  // INCR: announce the size; each time the requestor deletes the property, put the next piece
  // there, and a piece of length 0 at the end.
  void start_transfer(Window requestor, Atom property, const Format& format) {
    XSelectInput(display_, requestor, PropertyChangeMask);
    transfers_[{requestor, property}] = {format.type, format.data, 0, Clock::now() + kTransferIdleLimit};
    const long size = static_cast<long>(format.data->size());
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
  }

  void continue_transfer(Window requestor, Atom property) {
    auto it = transfers_.find({requestor, property});
    if (it == transfers_.end()) return;
    OutgoingTransfer& transfer = it->second;
    const std::size_t piece = std::min(chunk_bytes_, transfer.data->size() - transfer.offset);
    XChangeProperty(display_, requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.offset),
                    static_cast<int>(piece));
    transfer.offset += piece;
    transfer.idle_deadline = Clock::now() + kTransferIdleLimit;
    if (piece == 0) end_transfer(it);
    XFlush(display_);
  }

  void end_transfer(std::map<std::pair<Window, Atom>, OutgoingTransfer>::iterator it) {
    const Window requestor = it->first.first;
    transfers_.erase(it);
    const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const auto& entry) { return entry.first.first == requestor; });
    if (!more) XSelectInput(display_, requestor, NoEventMask);
  }

  void drop_idle_transfers() {
    const auto now = Clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      auto next = std::next(it);
      if (it->second.idle_deadline <= now) end_transfer(it);
      it = next;
    }
  }

  // ---- taking and leaving the clipboard ----

  // A server time stamp for XSetSelectionOwner: the time of a property change on our window.
  Time server_time() {
    XChangeProperty(display_, window_, time_property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(display_);
    auto event = wait_for(Clock::now() + kAnswerLimit, [this](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == time_property_;
    });
    return event ? event->xproperty.time : CurrentTime;
  }

  bool own(std::vector<Format> formats) {
    const Time time = server_time();
    XSetSelectionOwner(display_, clipboard_, window_, time);
    if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
    offer_ = std::move(formats);
    owned_ = true;
    owned_since_ = time;
    return true;
  }

  // Leaves the clipboard empty (used to restore an empty clipboard).
  bool release() {
    dispatch_pending();
    if (owned_ && XGetSelectionOwner(display_, clipboard_) == window_)
      XSetSelectionOwner(display_, clipboard_, None, server_time());
    owned_ = false;
    offer_.clear();
    XFlush(display_);
    return true;
  }

  std::vector<Format> text_formats(const std::string& text) {
    auto utf8 = std::make_shared<const std::string>(text);
    return {{utf8_string_, utf8_string_, utf8},
            {connection_->atom(kUtf8Text), connection_->atom(kUtf8Text), utf8},
            {connection_->atom("text/plain"), connection_->atom("text/plain"), utf8},
            {text_, utf8_string_, utf8},
            {XA_STRING, XA_STRING, std::make_shared<const std::string>(utf8_to_latin1(text))}};
  }

  std::vector<Format> snapshot_formats(const ClipboardSnapshot& snapshot) {
    std::vector<Format> formats;
    for (const auto& [name, data] : snapshot) {
      const Atom atom = connection_->atom(name.c_str());
      formats.push_back({atom, atom, std::make_shared<const std::string>(data)});
    }
    // TEXT is left out of snapshots; offer it again beside UTF8_STRING for older readers.
    if (snapshot.count("UTF8_STRING") && !snapshot.count("TEXT"))
      formats.push_back(
          {text_, utf8_string_, std::make_shared<const std::string>(snapshot.at("UTF8_STRING"))});
    return formats;
  }

  // ---- reading what another program offers ----

  // Reads go through a window of their own, so that a conversion given up on can be left
  // behind with it.
  Window create_reader() {
    Window reader = XCreateSimpleWindow(display_, connection_->root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, reader, PropertyChangeMask);
    return reader;
  }

  // A conversion given up on: its owner may still answer or go on sending pieces. Destroying the
  // window deletes what it holds and makes the owner's further writes fail on the owner's side;
  // a new window takes the reads from here on, so none of it lands in a later read.
  void abandon_reader() {
    XDestroyWindow(display_, reader_);
    reader_ = create_reader();
    XFlush(display_);
  }

  // The contents of `target`, from Wordloom's own offer or converted by the current owner.
  std::optional<x11::Property> convert(Atom target, const ReadLimits& limits) {
    dispatch_pending();  // a SelectionClear or owner change that already arrived
    if (!owned_) {
      const Window owner = XGetSelectionOwner(display_, clipboard_);
      // Events that came before the answer (an owner change) are in the queue now.
      while (XEventsQueued(display_, QueuedAlready)) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
      }
      if (owner == None) return std::nullopt;
      if (owner != window_) return convert_from(owner, target, limits);
    }
    if (!owned_) return std::nullopt;
    x11::Property own;
    if (target == targets_) {
      own.type = XA_ATOM;
      own.format = 32;
      own.items = {static_cast<long>(targets_), static_cast<long>(timestamp_)};
      for (const Format& format : offer_) own.items.push_back(static_cast<long>(format.target));
      return own;
    }
    const Format* format = find_offered(target);
    if (!format) return std::nullopt;
    own.type = format->type;
    own.format = 8;
    own.data.assign(format->data->begin(), format->data->end());
    return own;
  }

  std::optional<x11::Property> convert_from(Window owner, Atom target, const ReadLimits& limits) {
    // Answers stay valid until the owner changes, which the XFixes notifications tell.
    const bool cacheable = xfixes_event_base_ >= 0;
    const unsigned long generation = owner_generation_;
    if (cacheable && cache_owner_ == owner && cache_generation_ == generation) {
      if (cache_gave_up_) return std::nullopt;
      auto hit = cache_.find(target);
      if (hit != cache_.end()) return hit->second;
    }

    Outcome outcome = Outcome::over_limit;
    auto answer = request_conversion(target, limits, outcome);

    if (!cacheable || owner_generation_ != generation || outcome == Outcome::over_limit) return answer;
    if (cache_owner_ != owner || cache_generation_ != generation) {
      cache_.clear();
      cache_gave_up_ = false;
    }
    cache_owner_ = owner;
    cache_generation_ = generation;
    if (outcome == Outcome::misbehaved) {
      cache_gave_up_ = true;
    } else if (!answer || answer->data.size() + answer->items.size() * sizeof(long) <= kCachedAnswerLimit) {
      cache_[target] = answer;
    }
    return answer;
  }

  std::optional<x11::Property> request_conversion(Atom target, const ReadLimits& limits, Outcome& outcome) {
    return request_conversion_of(clipboard_, target, limits, outcome);
  }

  std::optional<x11::Property> request_conversion_of(Atom selection, Atom target, const ReadLimits& limits,
                                                     Outcome& outcome) {
    outcome = Outcome::over_limit;
    const auto now = Clock::now();
    if (now >= limits.deadline) return std::nullopt;
    const auto answer_deadline = std::min(limits.deadline, now + kAnswerLimit);
    XDeleteProperty(display_, reader_, transfer_property_);
    XConvertSelection(display_, selection, target, transfer_property_, reader_, CurrentTime);
    XFlush(display_);
    auto notice = wait_for(answer_deadline, [&](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == reader_ &&
             e.xselection.selection == selection && e.xselection.target == target;
    });
    if (!notice) {
      if (answer_deadline < limits.deadline) outcome = Outcome::misbehaved;  // silent for its whole limit
      abandon_reader();
      return std::nullopt;
    }
    if (notice->xselection.property == None) {
      outcome = Outcome::declined;
      return std::nullopt;
    }
    x11::ReadBound bound{limits.bytes};
    auto value = x11::read_property(display_, reader_, transfer_property_, /*remove=*/true, &bound);
    if (!value) {
      if (!bound.exceeded) outcome = Outcome::declined;  // no property where the answer said
      return std::nullopt;
    }
    if (value->type != incr_) {
      outcome = Outcome::answered;
      return value;
    }
    return receive_incremental(*value, limits, outcome);
  }

  // INCR: each piece arrives as a new value of the property; deleting it asks for the next one.
  // The transfer may bring no more than the size the owner announced (an owner that sends more
  // is cut off), and no more than this read's bytes; it ends at this read's deadline.
  std::optional<x11::Property> receive_incremental(const x11::Property& announcement,
                                                   const ReadLimits& limits, Outcome& outcome) {
    const long announced =
        announcement.format == 32 && !announcement.items.empty() ? announcement.items.front() : 0;
    const bool bounded_by_owner = announced > 0 && static_cast<std::size_t>(announced) <= limits.bytes;
    if (announced > 0 && !bounded_by_owner) {
      abandon_reader();  // more than this read may take in
      return std::nullopt;
    }
    const std::size_t most = bounded_by_owner ? static_cast<std::size_t>(announced) : limits.bytes;

    x11::Property whole;
    std::size_t received = 0;
    for (;;) {
      auto event = wait_for(limits.deadline, [this](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == reader_ &&
               e.xproperty.atom == transfer_property_ && e.xproperty.state == PropertyNewValue;
      });
      if (!event) {
        abandon_reader();
        return std::nullopt;
      }
      x11::ReadBound bound{most - received};
      auto piece = x11::read_property(display_, reader_, transfer_property_, /*remove=*/true, &bound);
      if (bound.exceeded) {
        if (bounded_by_owner) outcome = Outcome::misbehaved;
        abandon_reader();
        return std::nullopt;
      }
      if (!piece) continue;  // the notification of an earlier piece
      if (piece->data.empty() && piece->items.empty()) {
        outcome = Outcome::answered;
        return whole;
      }
      received += piece->data.size() + piece->items.size() * static_cast<std::size_t>(piece->format / 8);
      whole.type = piece->type;
      whole.format = piece->format;
      whole.data.insert(whole.data.end(), piece->data.begin(), piece->data.end());
      whole.items.insert(whole.items.end(), piece->items.begin(), piece->items.end());
    }
  }

  std::optional<std::string> text_now(const ReadLimits& limits) {
    return text_of([&](Atom target) { return convert(target, limits); });
  }

  // PRIMARY: what the user selected last, in whichever program. Wordloom never owns it, and reads
  // it uncached: a selection changes without anyone taking the clipboard.
  std::optional<std::string> primary_text_now(const ReadLimits& limits) {
    dispatch_pending();
    if (XGetSelectionOwner(display_, XA_PRIMARY) == None) return std::nullopt;
    return text_of([&](Atom target) {
      Outcome outcome = Outcome::over_limit;
      return request_conversion_of(XA_PRIMARY, target, limits, outcome);
    });
  }

  // The text a selection's owner offers, through `convert` (one target's answer).
  template <typename Convert>
  std::optional<std::string> text_of(Convert convert) {
    const Atom utf8_text = connection_->atom(kUtf8Text);
    const Atom plain_text = connection_->atom("text/plain");
    std::vector<Atom> candidates{utf8_string_, utf8_text, XA_STRING};
    // Ask only for the text forms the owner lists (its list is kept for a snapshot that follows):
    // some owners answer any target with what they hold, an image for instance.
    if (auto listed = convert(targets_); listed && listed->format == 32) {
      std::erase_if(candidates, [&](Atom target) {
        return std::find(listed->items.begin(), listed->items.end(), static_cast<long>(target)) ==
               listed->items.end();
      });
    }
    for (Atom target : candidates) {
      auto value = convert(target);
      if (!value || value->format != 8) continue;
      // Judge the answer by its type: some owners answer every target with what they hold.
      std::string bytes(value->data.begin(), value->data.end());
      if (value->type == utf8_string_ || value->type == utf8_text || value->type == plain_text) return bytes;
      if (value->type == XA_STRING) return x11::latin1_to_utf8(bytes);
    }
    return std::nullopt;
  }

  ClipboardSnapshot snapshot_now() {
    ReadLimits limits{Clock::now() + kClipboardReadTimeLimit};
    ClipboardSnapshot snapshot;
    auto listed = convert(targets_, limits);
    if (!listed || listed->format != 32) {
      // An owner without TARGETS: keep at least its text.
      if (auto text = text_now(limits)) snapshot.emplace("UTF8_STRING", *text);
      return snapshot;
    }

    std::vector<Atom> atoms(listed->items.begin(), listed->items.end());
    std::vector<char*> raw_names(atoms.size(), nullptr);
    if (atoms.empty() ||
        !XGetAtomNames(display_, atoms.data(), static_cast<int>(atoms.size()), raw_names.data()))
      return snapshot;
    std::vector<std::string> names;
    for (char* name : raw_names) {
      names.emplace_back(name ? name : "");
      if (name) XFree(name);
    }

    // One image format is enough to bring an image back (the owner encodes each one anew).
    std::string image;
    for (const std::string& name : names)
      if (name.rfind("image/", 0) == 0 && (image.empty() || name == "image/png")) image = name;

    for (std::size_t i = 0; i < atoms.size(); ++i) {
      const std::string& name = names[i];
      if (name.empty() || is_meta_target(name) || snapshot.count(name)) continue;
      if (name.rfind("image/", 0) == 0 && name != image) continue;
      if (name == "application/x-qt-image" && !image.empty()) continue;
      if (Clock::now() >= limits.deadline || limits.bytes == 0) break;
      auto value = convert(atoms[i], limits);
      if (!value || value->format != 8 || value->data.size() > limits.bytes) continue;
      limits.bytes -= value->data.size();
      snapshot.emplace(name, std::string(value->data.begin(), value->data.end()));
    }
    return snapshot;
  }

  // ---- handing over at the end ----

  // The freedesktop clipboard-manager convention: while Wordloom still owns the clipboard, ask
  // the manager to save it (SAVE_TARGETS on CLIPBOARD_MANAGER), and serve its reads until it
  // answers or the bound passes. Without a manager there is nothing to wait for.
  bool hand_over() {
    dispatch_pending();
    if (!owned_ || XGetSelectionOwner(display_, clipboard_) != window_) return false;
    if (XGetSelectionOwner(display_, clipboard_manager_) == None) return false;
    // No list of targets in the property: the manager asks for TARGETS and picks.
    XDeleteProperty(display_, window_, save_property_);
    XConvertSelection(display_, clipboard_manager_, save_targets_, save_property_, window_, CurrentTime);
    XFlush(display_);
    auto answer = wait_for(Clock::now() + kClipboardHandOverLimit, [this](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_ &&
             e.xselection.selection == clipboard_manager_;
    });
    return answer && answer->xselection.property != None;
  }

  std::unique_ptr<x11::Connection> connection_;
  Display* display_;
  Window window_ = None;  // owns the clipboard
  Window reader_ = None;  // receives what other programs send
  Atom clipboard_, targets_, timestamp_, incr_, utf8_string_, text_, transfer_property_, time_property_;
  Atom clipboard_manager_, save_targets_, save_property_;
  int xfixes_event_base_ = -1;
  std::size_t chunk_bytes_ = 0;

  // Clipboard thread only.
  std::vector<Format> offer_;
  bool owned_ = false;
  Time owned_since_ = CurrentTime;
  std::map<std::pair<Window, Atom>, OutgoingTransfer> transfers_;
  unsigned long owner_generation_ = 0;
  EventCount changes_elsewhere_;  // another program took the clipboard (or its owner went away)
  Window cache_owner_ = None;
  unsigned long cache_generation_ = 0;
  std::map<Atom, std::optional<x11::Property>> cache_;
  bool cache_gave_up_ = false;  // the cached owner misbehaved: it is not asked again

  // Reads served, for any thread.
  std::mutex reads_mutex_;
  std::condition_variable read_cv_;
  std::uint64_t reads_ = 0;

  int wake_fd_ = -1;
  std::mutex jobs_mutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Clipboard> open_x11_clipboard() {
  auto connection = x11::Connection::open();
  if (!connection) return nullptr;
  return std::make_unique<X11Clipboard>(std::move(connection));
}

}  // namespace wordloom::x11
