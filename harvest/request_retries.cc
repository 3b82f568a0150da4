/*
 * Runs one request in a loop where each step may end it: the host breaker before an attempt,
 * success after it, then the retry policy, the run's stop, the wait and before_retry. The breaker
 * hears of successes as well as failures, and is left out for the legacy reading.
 */
#include "harvest/request_retries.h"

#include <chrono>

#include "harvest/host_breaker.h"
#include "harvest/run_events.h"

namespace harvest {

std::optional<RequestFailure> FetchWithRetries(
    const RunState& run, std::size_t line, const char* what, const std::string& address,
    const RequestAttempt& attempt, const std::function<bool()>& before_retry) {
  // The legacy reading asks as it always did.
  HostBreaker* const breaker =
      run.reading == Reading::kCurrent ? run.host_breaker.get() : nullptr;
  // The loop has no bound of its own; RetryDelay ends it. With 3 retries, the failure of attempt 4
  // gets no delay and is returned.
  for (int number = 1;; ++number) {
    if (breaker && breaker->Down(address))
      return FailureOf(HostBreaker::DownError(address));
    run.observer->OnRequest(
        RequestMade{.line = line, .what = what, .address = address, .attempt = number});
    std::optional<RequestFailure> failure = attempt();
    if (breaker) breaker->Record(address, failure ? &*failure : nullptr);
    if (!failure) return std::nullopt;
    const std::optional<std::chrono::milliseconds> delay =
        RetryDelay(run.retry, number, *failure);
    if (!delay || run.Stopped()) return failure;
    // The event carries the number of the coming attempt, not of the failed one.
    run.observer->OnRetry(RequestRetried{.line = line,
                                         .what = what,
                                         .address = address,
                                         .attempt = number + 1,
                                         .delay_ms = static_cast<int>(delay->count()),
                                         .cause = failure->error.detail,
                                         .cause_code = failure->error.cause});
    if (!WaitForRetry(run.retry, *delay, run.stop)) return failure;
    if (before_retry && !before_retry()) return failure;
  }
}

}  // namespace harvest
