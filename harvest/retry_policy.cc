#include "harvest/retry_policy.h"

#include <algorithm>
#include <random>
#include <string_view>
#include <thread>

namespace harvest {
namespace {

// curl's own texts (curl_easy_strerror) for the failures that may pass by themselves,
// as the transfers put them at the start of an Error's detail, and those of the
// minimum-speed and stall rules. A name that does not resolve, a TLS failure and a
// refused redirect are not among them: another attempt would end the same way.
constexpr std::string_view kTransientNetwork[] = {
    "Couldn't connect to server",                 // refused, unreachable
    "Timeout was reached",                        // connect time-out, stall
    "Failure when receiving data from the peer",  // reset while reading
    "Failure when sending data to the peer",      // reset while writing
    "Server returned nothing",                    // closed before any answer
    "Transferred a partial file",                 // cut short
    "Stream error in the HTTP/2 framing layer",   // a stream reset
    "slower than ",                               // the minimum speed
    "stalled: ",                                  // the stall rule
};

}  // namespace

RequestFailure FailureOf(const base::Error& error) {
  RequestFailure failure{.error = error, .status = 0, .retry_after = std::nullopt};
  constexpr std::string_view kStatus = "status ";
  const std::string_view detail = error.detail;
  if (error.code != base::ErrorCode::kHttpStatus || !detail.starts_with(kStatus))
    return failure;
  for (std::size_t i = kStatus.size(); i < detail.size() && i < kStatus.size() + 3; ++i) {
    if (detail[i] < '0' || detail[i] > '9') break;
    failure.status = failure.status * 10 + (detail[i] - '0');
  }
  return failure;
}

bool IsTransient(const RequestFailure& failure) {
  if (failure.error.code == base::ErrorCode::kHttpStatus || failure.status != 0) {
    const int status = failure.status;
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
  }
  if (failure.error.code != base::ErrorCode::kNetwork) return false;
  const std::string_view detail = failure.error.detail;
  return std::any_of(
      std::begin(kTransientNetwork), std::end(kTransientNetwork),
      [detail](std::string_view start) { return detail.starts_with(start); });
}

std::optional<std::chrono::milliseconds> RetryDelay(const RetryPolicy& policy,
                                                    int failed_attempt,
                                                    const RequestFailure& failure) {
  if (failed_attempt < 1 || failed_attempt > policy.retries || !IsTransient(failure))
    return std::nullopt;
  if (failure.retry_after) {
    if (*failure.retry_after > kLongestRetryAfter) return std::nullopt;
    return std::chrono::milliseconds(*failure.retry_after);
  }
  double jitter;
  if (policy.jitter) {
    jitter = policy.jitter();
  } else {
    thread_local std::minstd_rand random(std::random_device{}());
    jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random);
  }
  const double scale = 0.75 + std::clamp(jitter, 0.0, 1.0) / 2;
  const long long base = policy.first_delay.count() << std::min(failed_attempt - 1, 20);
  return std::chrono::milliseconds(
      static_cast<long long>(static_cast<double>(base) * scale));
}

bool WaitForRetry(const RetryPolicy& policy, std::chrono::milliseconds delay,
                  const std::atomic<bool>* stop) {
  if (policy.sleep) return policy.sleep(delay, stop);
  const auto end = std::chrono::steady_clock::now() + delay;
  for (;;) {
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
