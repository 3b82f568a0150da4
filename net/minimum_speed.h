// net/minimum_speed.h: the rule that ends a live trickle. A server that sends a byte now
// and then never stalls, so the stall rule alone lets it hold a worker for as long as it
// likes; this rule fails a transfer whose average speed over a window stays too low.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "base/result.h"

namespace net {

struct MinimumSpeed {
  // Off (the legacy mode), only the stall rule ends a slow transfer, as it did with the
  // system's internet clients.
  bool on = true;
  std::size_t bytes_per_second = 1024;
  std::chrono::milliseconds window{30'000};
};

// Watches one transfer: the bytes as they come, and the clock. Not thread-safe; it
// belongs to the call that makes the transfer.
class SpeedWatch {
 public:
  using Clock = std::chrono::steady_clock;

  SpeedWatch(const MinimumSpeed& rule, Clock::time_point start);

  // Bytes received (head and body alike).
  void Count(std::size_t bytes) { total_ += bytes; }

  // kNetwork once the transfer has lasted `rule.window` and fewer than
  // bytes_per_second × window bytes came within the last window (measured over at least
  // the window, never less); the detail names the rule and the bytes that came. Nothing
  // while the rule is off. `now` never goes back.
  std::optional<base::Error> Check(Clock::time_point now);

 private:
  MinimumSpeed rule_;
  std::size_t total_ = 0;
  // (time, total) samples, oldest first; the first is at or before now - window once
  // the window has passed. Taken at most about 64 times per window.
  std::deque<std::pair<Clock::time_point, std::size_t>> samples_;
};

}  // namespace net
