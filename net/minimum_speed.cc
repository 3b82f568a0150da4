#include "net/minimum_speed.h"

#include <string>

#include "net/span_text.h"

namespace net {

SpeedWatch::SpeedWatch(const MinimumSpeed& rule, Clock::time_point start) : rule_(rule) {
  samples_.emplace_back(start, 0);
}

std::optional<base::Error> SpeedWatch::Check(Clock::time_point now) {
  if (!rule_.on || rule_.window <= Clock::duration::zero()) return std::nullopt;
  if (now - samples_.back().first >= rule_.window / 64)
    samples_.emplace_back(now, total_);
  const Clock::time_point boundary = now - rule_.window;
  // Keep the newest sample at or before the boundary: the bytes since it came within a
  // span at least as long as the window.
  while (samples_.size() > 1 && samples_[1].first <= boundary) samples_.pop_front();
  if (samples_.front().first > boundary) return std::nullopt;
  const std::size_t came = total_ - samples_.front().second;
  const auto window_ms = static_cast<std::size_t>(rule_.window.count());
  if (came * 1000 >= rule_.bytes_per_second * window_ms) return std::nullopt;
  return base::Error{base::ErrorCode::kNetwork,
                     "slower than " + std::to_string(rule_.bytes_per_second) +
                         " bytes/s averaged over " + SpanText(rule_.window) + " (" +
                         std::to_string(came) + " bytes)",
                     base::Cause::kTooSlow};
}

}  // namespace net
