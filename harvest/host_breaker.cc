/*
 * Counts failures in a row per host and reports a host as down once the count reaches the limit.
 * Requests feed Record, callers ask Down before the next one, and DownError supplies the error to
 * end with. The mutex guards the one map that Record and Down share.
 */
#include "harvest/host_breaker.h"

#include "harvest/page_pacer.h"

namespace harvest {

bool IsHostFailure(const RequestFailure& failure) {
  // An HTTP status decides alone: 503 counts, while 404 or 429 resets the count like a success.
  if (failure.status != 0) return failure.status >= 500;
  // A deadline is no reason to ask again, but a host that trickles past it is not
  // answering either.
  return failure.error.code == base::ErrorCode::kNetwork &&
         (IsTransient(failure) ||
          failure.error.cause.cause == base::Cause::kPastDeadline);
}

void HostBreaker::Record(std::string_view url, const RequestFailure* failure) {
  const std::string host = HostAndPortOfUrl(url);
  if (host.empty()) return;
  const std::lock_guard lock(mutex_);
  int& in_a_row = in_a_row_[host];
  // Leaving before the update keeps the host down, even when a request already under way succeeds
  // late.
  if (in_a_row >= failures_in_a_row_) return;
  in_a_row = failure != nullptr && IsHostFailure(*failure) ? in_a_row + 1 : 0;
}

void HostBreaker::Record(std::string_view url, const base::Result<void>& outcome) {
  if (outcome) return Record(url, nullptr);
  const RequestFailure failure = FailureOf(outcome.error());
  Record(url, &failure);
}

bool HostBreaker::Down(std::string_view url) const {
  const std::string host = HostAndPortOfUrl(url);
  if (host.empty()) return false;
  const std::lock_guard lock(mutex_);
  const auto found = in_a_row_.find(host);
  return found != in_a_row_.end() && found->second >= failures_in_a_row_;
}

base::Error HostBreaker::DownError(std::string_view url) {
  return base::Error{base::ErrorCode::kNetwork,
                     "the host does not answer: " + HostAndPortOfUrl(url),
                     base::Cause::kHostNotAnswering};
}

}  // namespace harvest
