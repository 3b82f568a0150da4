// net/retry_after.h: the wait a server asks for before the next request (the
// Retry-After header of a 429 or 503 answer).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace net {

inline constexpr std::chrono::seconds kLongestRetryAfterRead{24 * 60 * 60};

// The wait `header_line` names when it is a Retry-After line (name in any case): a
// number of seconds, or an HTTP date, counted from `now` (a date already past is no
// wait). A wait past a day, a number of any length or a date of any year, gives
// kLongestRetryAfterRead: one rule for every wait too long to be honoured. Empty for any
// other line and a value that reads as neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view header_line,
                                                    std::chrono::sys_seconds now);

}  // namespace net
