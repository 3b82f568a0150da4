/*
 * Turns one header line into a wait by matching the name, then reading the value as seconds if it
 * is all digits and as a date otherwise.
 */
#include "net/retry_after.h"

#include "net/cookie_date.h"
#include "text/ascii_case.h"
#include "text/trim_blanks.h"

namespace net {

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view header_line,
                                                    std::chrono::sys_seconds now) {
  constexpr std::string_view kName = "retry-after:";
  if (header_line.size() < kName.size() ||
      !text::EqualsIgnoringAsciiCase(header_line.substr(0, kName.size()), kName))
    return std::nullopt;
  const std::string_view value = text::TrimBlanks(header_line.substr(kName.size()));
  if (value.empty()) return std::nullopt;
  bool digits = true;
  for (const char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    long long seconds = 0;
    for (const char c : value) {
      seconds = seconds * 10 + (c - '0');
      // Checked after each digit, so a value of any length returns before seconds can overflow: a
      // row of nines stops at the fifth, 99999 being over 86400.
      if (seconds > kLongestRetryAfterRead.count()) return kLongestRetryAfterRead;
    }
    return std::chrono::seconds(seconds);
  }
  // A sign or a fraction also lands here, and gives no wait unless it parses as a date.
  const std::optional<std::chrono::sys_seconds> date = ParseCookieDate(value);
  if (!date) return std::nullopt;
  if (*date <= now) return std::chrono::seconds(0);
  if (*date - now > kLongestRetryAfterRead) return kLongestRetryAfterRead;
  return *date - now;
}

}  // namespace net
