// harvest/retry_policy.h: which failed requests are made again, and after how long.
// A failure that may pass by itself (no connection, a connection reset or cut short, a
// time-out or a stall, an HTTP 408, 429 or 5xx answer) is retried a few times with an
// exponential backoff (1, 2, 4 s, each with up to a quarter more or less at random), or
// after the server's Retry-After when it names one of at most a minute. Everything else
// (404 and the other 4xx, a certificate that does not verify, an unknown host, a robot
// check, the run's stop) is final at once. Product pages, description pages and
// pictures alike.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace harvest {

// Further attempts after the first, unless the run says otherwise.
inline constexpr int kDefaultRetries = 3;
// The longest Retry-After honoured; a server asking for more is not asked again.
inline constexpr std::chrono::seconds kLongestRetryAfter{60};

// The default policy retries nothing; RetriesOf gives one that retries.
struct RetryPolicy {
  int retries = 0;  // further attempts after the first; 0: every failure is final
  std::chrono::milliseconds first_delay{1000};
  // A number in [0, 1) per retry; the delay is scaled by 0.75 + jitter / 2. Empty: a
  // random one.
  std::function<double()> jitter;
  // Waits `delay`, or less when `stop` turns true (then returns false). Empty: the
  // thread sleeps, looking at `stop` every 50 ms. Tests pass one that only records.
  std::function<bool(std::chrono::milliseconds delay, const std::atomic<bool>* stop)>
      sleep;
  // The time the picture flight compares its retries' due times against. Empty: the
  // steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The policy with `retries` further attempts and the waits above.
inline RetryPolicy RetriesOf(int retries) {
  RetryPolicy policy;
  policy.retries = retries;
  return policy;
}

// One failed attempt as the policy judges it.
struct RequestFailure {
  base::Error error;
  int status = 0;  // the HTTP status when the server answered, else 0
  std::optional<std::chrono::seconds> retry_after;
};

// The failure an Error describes alone: a kHttpStatus cause gives the status.
RequestFailure FailureOf(const base::Error& error);

// True for a failure worth another request.
bool IsTransient(const RequestFailure& failure);

// The wait before attempt `failed_attempt` + 1, after attempt `failed_attempt` (1-based)
// failed; none when the failure is final or the retries are spent.
std::optional<std::chrono::milliseconds> RetryDelay(const RetryPolicy& policy,
                                                    int failed_attempt,
                                                    const RequestFailure& failure);

// The policy's wait, on the calling thread.
bool WaitForRetry(const RetryPolicy& policy, std::chrono::milliseconds delay,
                  const std::atomic<bool>* stop);

// The policy's clock.
std::chrono::steady_clock::time_point RetryNow(const RetryPolicy& policy);

}  // namespace harvest
