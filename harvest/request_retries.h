// harvest/request_retries.h: one page request of a product, made again as the run's
// retry policy says, each retry reported to the run's observer. The product page and
// the description page both go through here; pictures retry inside their flight.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "harvest/retry_policy.h"
#include "harvest/run_state.h"

namespace harvest {

// One attempt at the request: none when it succeeded, else how it failed.
using RequestAttempt = std::function<std::optional<RequestFailure>()>;

// Calls `attempt` until it succeeds, the failure is final, the retries are spent, the
// run is stopped or the address's host is down (run.host_breaker, which hears of each
// attempt; a host down before an attempt fails it without a request, with
// HostBreaker::DownError). Each attempt is reported as a RequestMade event as it
// starts. Before each retry it reports a RequestRetried event (`what`
// names the request, `line` the product) and waits the policy's delay; then
// `before_retry`, when given, may still end the tries by returning false (a page's
// host spacing). Returns the last attempt's failure, none once one succeeded. On the
// product's thread.
std::optional<RequestFailure> FetchWithRetries(
    const RunState& run, std::size_t line, const char* what, const std::string& address,
    const RequestAttempt& attempt, const std::function<bool()>& before_retry = {});

}  // namespace harvest
