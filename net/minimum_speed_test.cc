/*
 * Runs SpeedWatch against scripted arrivals and compares the time and the detail of the first
 * failure. Time is simulated: FirstFailure steps a counter and passes it to Check, so two minutes
 * of transfer need no waiting. Bytes due at a step are counted before the check of that step,
 * which the expected byte totals depend on.
 */
#include "net/minimum_speed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace net {
namespace {

using namespace std::chrono_literals;
using Clock = SpeedWatch::Clock;

struct Arrival {
  std::chrono::milliseconds at;  // since the start
  std::size_t bytes;
};

// Feeds the arrivals in order, checking every 100 ms as curl's progress calls would,
// and returns the time of the first failure with its detail, or -1 ms.
std::pair<std::chrono::milliseconds, std::string> FirstFailure(
    const MinimumSpeed& rule, const std::vector<Arrival>& arrivals,
    std::chrono::milliseconds until) {
  const Clock::time_point start{};
  SpeedWatch watch(rule, start);
  std::size_t next = 0;
  for (std::chrono::milliseconds now = 0ms; now <= until; now += 100ms) {
    // The arrivals must be sorted by time, since one that is not yet due holds back those behind
    // it.
    while (next < arrivals.size() && arrivals[next].at <= now)
      watch.Count(arrivals[next++].bytes);
    if (const auto failure = watch.Check(start + now)) return {now, failure->detail};
  }
  // No check happens at a negative time, so -1 ms cannot be mistaken for a failure.
  return {-1ms, ""};
}

std::vector<Arrival> Every(std::chrono::milliseconds step, std::size_t bytes,
                           std::chrono::milliseconds until) {
  std::vector<Arrival> arrivals;
  // Both ends are included: one byte each second from 0 to 30 s makes the 31 bytes of the first
  // row.
  for (std::chrono::milliseconds at = 0ms; at <= until; at += step)
    arrivals.push_back({at, bytes});
  return arrivals;
}

TEST(SpeedWatch, Cases) {
  const MinimumSpeed rule;  // 1024 bytes/s over 30 s
  MinimumSpeed off;
  off.on = false;
  struct Row {
    const char* name;
    MinimumSpeed rule;
    std::vector<Arrival> arrivals;
    std::chrono::milliseconds want_at;
    std::string want_detail;
  };
  // Samples are at least 468 ms apart (30 s / 64), so with checks every 100 ms they fall every 500
  // ms. The fast start therefore leaves the measured span only at 30.5 s, when the sample at 0.5 s
  // becomes the oldest. The 30 s rule needs 30720 bytes: two bursts of 6 KiB give 12288, while a
  // single one of 31 KiB gives 31744.
  const Row kRows[] = {
      {"a trickle of 1 byte/s fails when 30 s have passed", rule, Every(1s, 1, 120s), 30s,
       "slower than 1024 bytes/s averaged over 30 s (31 bytes)"},
      {"nothing at all fails the same way",
       rule,
       {},
       30s,
       "slower than 1024 bytes/s averaged over 30 s (0 bytes)"},
      {"a steady 1100 bytes/s goes on", rule, Every(1s, 1100, 120s), -1ms, ""},
      {"a fast start does not pay for a later trickle", rule,
       [] {
         std::vector<Arrival> arrivals{{0ms, 10'000'000}};
         for (int s = 1; s <= 120; ++s) arrivals.push_back({std::chrono::seconds(s), 1});
         return arrivals;
       }(),
       30500ms, "slower than 1024 bytes/s averaged over 30 s (30 bytes)"},
      {"bursts of 6 KiB every 29 s average too low", rule, Every(29s, 6 * 1024, 120s),
       30s, "slower than 1024 bytes/s averaged over 30 s (12288 bytes)"},
      {"bursts of 31 KiB every 29 s are enough", rule, Every(29s, 31 * 1024, 120s), -1ms,
       ""},
      {"off: a trickle goes on", off, Every(1s, 1, 120s), -1ms, ""},
      {"a short window", MinimumSpeed{true, 100, 1500ms}, Every(100ms, 1, 10s), 1500ms,
       "slower than 100 bytes/s averaged over 1500 ms (16 bytes)"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const auto [at, detail] = FirstFailure(row.rule, row.arrivals, 120s);
    EXPECT_EQ(at, row.want_at);
    EXPECT_EQ(detail, row.want_detail);
  }
}

}  // namespace
}  // namespace net
