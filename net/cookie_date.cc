#include "net/cookie_date.h"

#include <array>
#include <cstddef>
#include <string>

#include "text/ascii_case.h"

namespace net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of 1 to `max_digits` digits that fills `token`; -1 otherwise. The
// bound on the digits keeps the value far from int's range.
int SmallNumber(std::string_view token, std::size_t max_digits) {
  if (token.empty() || token.size() > max_digits) return -1;
  int value = 0;
  for (char c : token) {
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// hh:mm:ss, each part one or two digits, and anything but a digit behind ("00:00:00GMT");
// false for any other token.
bool ReadTime(std::string_view token, int& hour, int& minute, int& second) {
  int parts[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == token.size() || token[at++] != ':')) return false;
    std::size_t digits = 0;
    while (at + digits < token.size() && IsDigit(token[at + digits])) ++digits;
    parts[i] = SmallNumber(token.substr(at, digits), 2);
    if (parts[i] < 0) return false;
    at += digits;
  }
  hour = parts[0], minute = parts[1], second = parts[2];
  return true;
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of(" ,-\t", pos);
    const std::string_view token = text.substr(
        pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (token.empty()) continue;
    if (hour < 0 && token.find(':') != std::string_view::npos) {
      ReadTime(token, hour, minute, second);
    } else if (month < 0 && token.size() >= 3 && !IsDigit(token.front())) {
      const std::string name = text::AsciiLowered(token.substr(0, 3));
      for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (name == kMonths[m]) month = static_cast<int>(m) + 1;
    } else if (IsDigit(token.front())) {
      // A number may carry letters behind it ("1st", "2024GMT"); only its digits count.
      std::size_t digits = 0;
      while (digits < token.size() && IsDigit(token[digits])) ++digits;
      const int value = SmallNumber(token.substr(0, digits), 4);
      if (day < 0 && digits <= 2) {
        day = value;
      } else if (year < 0 && (digits == 2 || digits == 4)) {
        year = digits == 4 ? value : (value >= 70 ? 1900 + value : 2000 + value);
      }
    }
  }
  if (day < 1 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second);
}

}  // namespace net
