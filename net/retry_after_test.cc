/*
 * Runs ParseRetryAfter over a table of header lines against one fixed time, so that the date rows
 * give the same waits whenever the test runs.
 */
#include "net/retry_after.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

TEST(ParseRetryAfter, SecondsAndDates) {
  using std::chrono::seconds;
  // Thu, 01 Jan 2026 00:00:00 GMT.
  const std::chrono::sys_seconds now{seconds(1767225600)};
  struct Row {
    const char* name;
    const char* line;
    // nullopt (no wait named) is distinct from seconds(0), which a date gone by gives.
    std::optional<seconds> want;
  };
  // 86400 is returned as read and 86401 is cut to it, so the two rows hold both sides of the
  // bound. The row of leading zeros shows that the value counts, not the number of digits.
  const Row kRows[] = {
      {"seconds", "Retry-After: 1", seconds(1)},
      {"name in any case, blanks around", "retry-AFTER:\t 120 \r", seconds(120)},
      {"a date ten seconds ahead", "Retry-After: Thu, 01 Jan 2026 00:00:10 GMT",
       seconds(10)},
      {"a date gone by", "Retry-After: Wed, 31 Dec 2025 23:00:00 GMT", seconds(0)},
      {"another header", "Retry-Later: 5", std::nullopt},
      {"no value", "Retry-After:", std::nullopt},
      {"a sign", "Retry-After: -1", std::nullopt},
      {"a fraction", "Retry-After: 1.5", std::nullopt},
      {"a day", "Retry-After: 86400", seconds(86400)},
      {"past a day: a day, too long for any caller", "Retry-After: 86401",
       seconds(86400)},
      {"nine digits alike", "Retry-After: 999999999", seconds(86400)},
      {"endless digits alike", "Retry-After: 99999999999999999999", seconds(86400)},
      {"leading zeros are a small number", "Retry-After: 0000000000007", seconds(7)},
      {"a date years ahead alike", "Retry-After: Fri, 01 Jan 2100 00:00:00 GMT",
       seconds(86400)},
  };
  for (const Row& row : kRows) {
    // The rows share one expectation, so the trace tells which of them failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(net::ParseRetryAfter(row.line, now), row.want);
  }
}

}  // namespace
