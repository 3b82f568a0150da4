// harvest/host_breaker.h: the hosts that stopped answering during a run. A host that
// accepts connections and never answers costs each request its stall time and each of
// its retries, for every product on it; one answering 5xx to everything costs all the
// retries. After a number of such failures in a row from one host, the run asks it
// nothing more: its products' and pictures' requests fail at once, and the products on
// other hosts go on.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "harvest/retry_policy.h"

namespace harvest {

// Failures in a row from one host after which a run asks it nothing more.
inline constexpr int kHostFailuresInARow = 8;

// True for a failure that says the host does not answer: no connection, a broken
// connection, a stall or a time-out, a 5xx answer. A 4xx, a 429 included, is an answer.
bool IsHostFailure(const RequestFailure& failure);

// Thread-safe: the products of a run record and ask from several threads at once, and
// the picture flights from theirs. A host is a name and a port, as the address gives
// them (compared without regard to ASCII case); an address without a host is never
// recorded nor down.
class HostBreaker {
 public:
  explicit HostBreaker(int failures_in_a_row = kHostFailuresInARow)
      : failures_in_a_row_(failures_in_a_row) {}

  // Records one request's outcome from the host of `url`: a failure that IsHostFailure
  // counts, or anything else (null for success), which starts the count afresh. Once
  // down, a host stays down for the run.
  void Record(std::string_view url, const RequestFailure* failure);
  // The same for a request's outcome as an Error, or success.
  void Record(std::string_view url, const base::Result<void>& outcome);

  // True once the host of `url` has failed failures_in_a_row times in a row.
  bool Down(std::string_view url) const;

  // The failure every request to a host that is down ends with (kNetwork, the detail
  // "the host does not answer: <host[:port]>", the cause kHostNotAnswering).
  static base::Error DownError(std::string_view url);

 private:
  const int failures_in_a_row_;
  mutable std::mutex mutex_;
  std::map<std::string, int> in_a_row_;  // lower-cased host[:port] -> failures in a row
};

}  // namespace harvest
