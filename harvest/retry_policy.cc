/*
 * Decides whether a failed request is made again and how long to wait first. RetryDelay asks
 * IsTransient, then takes the server's Retry-After or works out a backoff, and WaitForRetry spends
 * that time while watching the stop flag. Jitter, sleep and clock can each be replaced through the
 * policy.
 */
#include "harvest/retry_policy.h"

#include <algorithm>
#include <random>
#include <thread>

namespace harvest {

RequestFailure FailureOf(const base::Error& error) {
  return {
      .error = error,
      .status = error.cause.cause == base::Cause::kHttpStatus ? error.cause.status : 0,
      .retry_after = std::nullopt};
}

bool IsTransient(const RequestFailure& failure) {
  // Once a status is known it alone decides, whatever the error code says.
  if (failure.error.code == base::ErrorCode::kHttpStatus || failure.status != 0) {
    const int status = failure.status;
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
  }
  // The network's failures that may pass by themselves. A name that does not resolve,
  // a TLS failure, a refused redirect and the deadline are final: another attempt
  // would end the same way.
  if (failure.error.code != base::ErrorCode::kNetwork) return false;
  switch (failure.error.cause.cause) {
    case base::Cause::kConnectionRefused:
    case base::Cause::kConnectionReset:
    case base::Cause::kTimedOut:
    case base::Cause::kStalled:
    case base::Cause::kTooSlow:
    case base::Cause::kCutShort:
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::milliseconds> RetryDelay(const RetryPolicy& policy,
                                                    int failed_attempt,
                                                    const RequestFailure& failure) {
  if (failed_attempt < 1 || failed_attempt > policy.retries || !IsTransient(failure))
    return std::nullopt;
  if (failure.retry_after) {
    // Too long a Retry-After ends the retries; it is not shortened to the limit.
    if (*failure.retry_after > kLongestRetryAfter) return std::nullopt;
    return std::chrono::milliseconds(*failure.retry_after);
  }
  double jitter;
  if (policy.jitter) {
    jitter = policy.jitter();
  } else {
    // One generator per thread, so threads share no state and need no lock.
    thread_local std::minstd_rand random(std::random_device{}());
    jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random);
  }
  // The scale runs from 0.75 to 1.25; the clamp holds it there even if a supplied jitter strays.
  const double scale = 0.75 + std::clamp(jitter, 0.0, 1.0) / 2;
  // Doubles per attempt: 1000, 2000, 4000 ms. The cap of 20 keeps the shift within range for large
  // retry counts.
  const long long base = policy.first_delay.count() << std::min(failed_attempt - 1, 20);
  return std::chrono::milliseconds(
      static_cast<long long>(static_cast<double>(base) * scale));
}

bool WaitForRetry(const RetryPolicy& policy, std::chrono::milliseconds delay,
                  const std::atomic<bool>* stop) {
  if (policy.sleep) return policy.sleep(delay, stop);
  const auto end = std::chrono::steady_clock::now() + delay;
  for (;;) {
    // Looked at before the time, so a stop wins even over a wait that is already over.
    if (stop && stop->load()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(50)));
  }
}

std::chrono::steady_clock::time_point RetryNow(const RetryPolicy& policy) {
  return policy.now ? policy.now() : std::chrono::steady_clock::now();
}

}  // namespace harvest
