#pragma once
// The time limits of one streamed answer. A provider may keep a connection busy for ever with
// bytes that are not the answer (comments, pings, a header line now and then), so the limits
// count only the answer itself:
//   - the first text (or the first byte of an answer sent in one piece) must come within the
//     idle limit of the start, the head of the answer included;
//   - each next piece within the idle limit of the previous one;
//   - once the answer's end arrived, the exchange has kAfterEndGrace to finish;
//   - the whole answer may take at most the overall limit.

#include <chrono>
#include <optional>
#include <string>

namespace wordloom {

// No answer of 1500 tokens takes this long; a stream that does is not ending.
inline constexpr std::chrono::milliseconds kMaxAnswerDuration{std::chrono::minutes(10)};
// After the answer's end, the server closes its body at once; longer is a server that trickles.
inline constexpr std::chrono::milliseconds kAfterEndGrace{std::chrono::seconds(2)};

struct AnswerLimits {
  std::chrono::milliseconds idle;
  std::chrono::milliseconds whole = kMaxAnswerDuration;
};

class AnswerWatch {
 public:
  using Clock = std::chrono::steady_clock;
  AnswerWatch(AnswerLimits limits, Clock::time_point start);

  // More of the answer arrived, or its end (`ended`: reading is done).
  void progressed(Clock::time_point now, bool ended = false);
  // Why the answer must end now ("timed out: …"), or nothing while it may go on.
  std::optional<std::string> overdue(Clock::time_point now) const;

 private:
  AnswerLimits limits_;
  Clock::time_point start_;
  Clock::time_point last_progress_;
  bool any_progress_ = false;
  bool ended_ = false;
};

// "300 ms", "60 s", "10 min": a limit as a message shows it.
std::string duration_text(std::chrono::milliseconds duration);

}  // namespace wordloom
