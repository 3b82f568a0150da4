/*
 * Checks ParseCookieDate against a table of texts, each paired with the seconds since 1970 it must
 * give, or with nullopt where it must be refused. SecondsOf turns the parsed instant into a plain
 * optional number, so one EXPECT_EQ compares accepted and refused dates alike. The rows cover
 * accepted spellings, calendar and clock limits, missing parts, and runs of digits too long to be
 * a number.
 */
#include "net/cookie_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace net {
namespace {

using std::chrono::sys_seconds;

// Seconds since 1970 as written out by hand, so the test does not compute them the way
// the parser does.
std::optional<long long> SecondsOf(std::string_view text) {
  const std::optional<sys_seconds> when = ParseCookieDate(text);
  // A refusal must stay apart from 0, since 0 is a real answer: the first row names the epoch
  // itself.
  if (!when) return std::nullopt;
  return when->time_since_epoch().count();
}

TEST(ParseCookieDate, Cases) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<long long> want;
  };
  const Row kRows[] = {
      {"RFC 1123", "Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"RFC 850 with a two-digit year", "Thursday, 01-Jan-70 00:00:01 GMT", 1},
      {"asctime order", "Sun Nov  6 08:49:37 1994", 784111777},
      {"two-digit year below 70 is 20xx", "Wed, 09 Jun 21 10:18:14 GMT", 1623233894},
      {"month name in any case, time with a suffix", "01 JANUARY 2000 00:00:00GMT",
       946684800},
      {"leap day", "Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
      {"no leap day in 1900", "Thu, 29 Feb 1900 12:00:00 GMT", std::nullopt},
      {"31 April does not exist", "31 Apr 2020 00:00:00", std::nullopt},
      {"no time", "Thu, 01 Jan 1970", std::nullopt},
      {"no month", "01 1970 00:00:00", std::nullopt},
      {"a year before 1601", "01 Jan 1600 00:00:00", std::nullopt},
      {"hour 24", "01 Jan 2000 24:00:00", std::nullopt},
      {"minute 60", "01 Jan 2000 00:60:00", std::nullopt},
      {"time of two parts is no time", "01 Jan 2000 12:30", std::nullopt},
      {"a long run of digits as the day is no day",
       "99999999999999999999 Jan 2000 00:00:00", std::nullopt},
      {"a long run of digits as the year is no year",
       "01 Jan 99999999999999999999999 00:00:00", std::nullopt},
      {"a long run of digits in the time is no time", "01 Jan 2000 4294967296:00:00",
       std::nullopt},
      {"a long run of digits after the day and year is left alone",
       "01 Jan 2000 123456789012345678901234567890 00:00:00", 946684800},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : kRows) {
    // All rows share one EXPECT_EQ, so the name in the trace tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SecondsOf(row.text), row.want);
  }
}

}  // namespace
}  // namespace net
