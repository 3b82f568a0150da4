/*
 * Turns a header line into a wait: the name is matched first, then an all-digit value is read as
 * seconds and anything else as a date relative to the given time.
 */
#include "net/retry_after.h"

#include "net/cookie_date.h"
#include "text/ascii_case.h"
#include "text/trim_blanks.h"

namespace net {
namespace {

constexpr std::chrono::seconds kLongest{24 * 60 * 60};

}  // namespace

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
    // Six digits hold the longest wait, 86400, and keep the sum small. Leading zeros count too, so
    // "0000001" is refused.
    if (value.size() > 6) return std::nullopt;
    long long seconds = 0;
    for (const char c : value) seconds = seconds * 10 + (c - '0');
    if (seconds > kLongest.count()) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::chrono::sys_seconds> date = ParseCookieDate(value);
  if (!date) return std::nullopt;
  // Handled before subtracting, so the result is never negative.
  if (*date <= now) return std::chrono::seconds(0);
  if (*date - now > kLongest) return std::nullopt;
  return *date - now;
}

}  // namespace net
