/*
 * Checks the retry policy without a network: failures are built by hand and put to IsTransient and
 * RetryDelay in tables, with the jitter fixed so that the delays come out exact. Only the last
 * test uses the real wait, and its stop flag is already set, so it returns without sleeping.
 */
#include "harvest/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Puts the status both in the error's cause and in the failure itself, as for an answer that came
// from a server. The rows that go through FailureOf cover an error whose status stands in the
// cause only.
harvest::RequestFailure Status(int status, std::optional<seconds> retry_after = {}) {
  return {.error = {base::ErrorCode::kHttpStatus,
                    "status " + std::to_string(status),
                    {base::Cause::kHttpStatus, status}},
          .status = status,
          .retry_after = retry_after};
}

// The status stays 0, so IsTransient has to go by the cause. The detail text plays no part in its
// decision.
harvest::RequestFailure Network(base::Cause cause, const char* detail) {
  return {.error = {base::ErrorCode::kNetwork, detail, cause},
          .status = 0,
          .retry_after = {}};
}

TEST(RetryPolicy, WhatIsRetried) {
  struct Row {
    const char* name;
    harvest::RequestFailure failure;
    bool want;
  };
  // The statuses include both ends of the 5xx range, 500 and 599. The network causes are split
  // between those that may pass and those that are final, and the last two rows fail on their
  // error code before a cause is looked at.
  const Row kRows[] = {
      {"503", Status(503), true},
      {"500", Status(500), true},
      {"599", Status(599), true},
      {"429", Status(429), true},
      {"408", Status(408), true},
      {"404", Status(404), false},
      {"403", Status(403), false},
      {"400", Status(400), false},
      {"a status in the cause only",
       harvest::FailureOf(
           {base::ErrorCode::kHttpStatus, "", {base::Cause::kHttpStatus, 502}}),
       true},
      {"a 404 in the cause only",
       harvest::FailureOf(
           {base::ErrorCode::kHttpStatus, "", {base::Cause::kHttpStatus, 404}}),
       false},
      {"connection refused",
       Network(base::Cause::kConnectionRefused,
               "Couldn't connect to server: Failed to connect"),
       true},
      {"reset",
       Network(base::Cause::kConnectionReset,
               "Failure when receiving data from the peer: Connection reset by peer"),
       true},
      {"time-out",
       Network(base::Cause::kTimedOut, "Timeout was reached: Operation timed out"), true},
      {"nothing came",
       Network(base::Cause::kConnectionReset,
               "Server returned nothing (no headers, no data)"),
       true},
      {"cut short",
       Network(base::Cause::kCutShort, "Transferred a partial file: transfer closed"),
       true},
      {"the minimum speed",
       Network(base::Cause::kTooSlow,
               "slower than 1024 bytes/s averaged over 30 s (5 bytes)"),
       true},
      {"the stall rule", Network(base::Cause::kStalled, "stalled: no data for 30 s"),
       true},
      {"an unknown host", Network(base::Cause::kNoSuchHost, "Couldn't resolve host name"),
       false},
      {"a certificate that does not verify",
       Network(base::Cause::kTls, "SSL peer certificate or SSH remote key was not OK"),
       false},
      {"the run's stop", Network(base::Cause::kStopped, "interrupted"), false},
      {"the deadline",
       Network(base::Cause::kPastDeadline, "the transfer ran past its deadline of 60 s"),
       false},
      {"a scheme not spoken",
       {.error = {base::ErrorCode::kUnsupported, "ftp"}, .status = 0, .retry_after = {}},
       false},
      {"too large",
       {.error = {base::ErrorCode::kTooLarge, "a body over 64 MiB"},
        .status = 0,
        .retry_after = {}},
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::IsTransient(row.failure), row.want);
  }
}

TEST(RetryPolicy, BackoffDoublesWithJitterAndHonoursRetryAfter) {
  double jitter = 0.5;  // the middle: exactly the base delays
  harvest::RetryPolicy policy = harvest::RetriesOf(3);
  // Captures the variable by reference, so that the loop can give each row its own jitter through
  // one policy.
  policy.jitter = [&jitter] { return jitter; };
  struct Row {
    const char* name;
    double jitter;
    int failed_attempt;
    harvest::RequestFailure failure;
    std::optional<milliseconds> want;
  };
  // Least jitter on the second attempt: 2000 ms times 0.75 is 1500. Jitter 0.999 on the first:
  // 1000 times 1.2495 is 1249.5, cut to 1249. The Retry-After rows expect the server's time
  // unscaled, and 60 against 61 seconds marks the limit.
  const Row kRows[] = {
      {"first retry", 0.5, 1, Status(503), milliseconds(1000)},
      {"second retry", 0.5, 2, Status(503), milliseconds(2000)},
      {"third retry", 0.5, 3, Status(503), milliseconds(4000)},
      {"retries spent", 0.5, 4, Status(503), std::nullopt},
      {"least jitter", 0.0, 2, Status(503), milliseconds(1500)},
      {"most jitter", 0.999, 1, Status(503), milliseconds(1249)},
      {"Retry-After stands over the backoff", 0.5, 1, Status(429, seconds(7)),
       milliseconds(7000)},
      {"Retry-After of a minute", 0.5, 3, Status(503, seconds(60)), milliseconds(60'000)},
      {"Retry-After past a minute: not asked again", 0.5, 1, Status(503, seconds(61)),
       std::nullopt},
      {"final failures wait for nothing", 0.5, 1, Status(404), std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    jitter = row.jitter;
    EXPECT_EQ(harvest::RetryDelay(policy, row.failed_attempt, row.failure), row.want);
  }
  // With no retries even a 503 after the first attempt is final.
  policy.retries = 0;
  EXPECT_EQ(harvest::RetryDelay(policy, 1, Status(503)), std::nullopt);
}

TEST(RetryPolicy, TheRealWaitEndsAtTheStop) {
  const std::atomic<bool> stop{true};
  const auto start = std::chrono::steady_clock::now();
  // The default policy has no sleep function, so this runs the real loop.
  EXPECT_FALSE(harvest::WaitForRetry({}, seconds(60), &stop));
  // Half of the asked wait is a wide margin: a slow machine still passes, while a wait that
  // ignored the stop would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(30));
}

}  // namespace
