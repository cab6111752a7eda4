/*
 * Judges a streamed answer purely from the time points its caller passes in, so progressed and
 * overdue need times from the same clock as the start.
 */
#include "answer_watch.h"

#include <algorithm>

namespace wordloom {

AnswerWatch::AnswerWatch(AnswerLimits limits, Clock::time_point start)
    : limits_(limits), start_(start), last_progress_(start) {}

void AnswerWatch::progressed(Clock::time_point now, bool ended) {
  if (ended_) return;  // the grace after the end runs from the end
  last_progress_ = now;
  any_progress_ = true;
  ended_ = ended;
}

std::optional<std::string> AnswerWatch::overdue(Clock::time_point now) const {
  // Tested first, so the overall limit holds even while text keeps arriving or the grace runs.
  if (now - start_ >= limits_.whole)
    return "timed out: the answer took longer than " + duration_text(limits_.whole);
  if (ended_) {
    // The shorter limit wins: an idle limit of 300 ms leaves 300 ms here, not 2 s.
    if (now - last_progress_ >= std::min(limits_.idle, kAfterEndGrace))
      return "timed out: the connection stayed open after the answer's end";
    return std::nullopt;
  }
  if (now - last_progress_ >= limits_.idle) {
    return any_progress_ ? "timed out: no more of the answer within " + duration_text(limits_.idle)
                         : "timed out: no answer within " + duration_text(limits_.idle);
  }
  return std::nullopt;
}

std::string duration_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  // The largest unit that divides exactly is used: 120000 gives "2 min", 90000 "90 s", 1500 "1500
  // ms".
  if (ms % 60'000 == 0) return std::to_string(ms / 60'000) + " min";
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace wordloom
