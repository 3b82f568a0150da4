// net/cookie_date.h: the instant a cookie's Expires attribute names.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace net {

// Read loosely the way browsers do: a day of one or two digits, a month name, a year of
// two or four digits and hh:mm:ss in any order, parted by blanks, commas or dashes, so
// both "Thu, 01 Jan 1970 00:00:00 GMT" and "Thursday, 01-Jan-70 00:00:00 GMT" work. A
// two-digit year below 70 is 20xx. Empty for a date that lacks one of the four, names a
// day its month does not have, a time past 23:59:59 or a year before 1601. Any text is
// safe, however long its runs of digits; nothing depends on the C locale.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text);

}  // namespace net
