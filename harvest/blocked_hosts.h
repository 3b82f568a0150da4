// harvest/blocked_hosts.h: the hosts that answered a run's product page with the
// marketplace's robot check. The marketplace blocks a client's whole address for some
// minutes and every further request prolongs it, so after the first block a run asks
// that host for no more product pages.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace harvest {

// Thread-safe: the items of a run record and ask from several pool threads at once.
class BlockedHosts {
 public:
  // Records that the product page of job-list line `line` (1-based) on `host` was the
  // robot check. Host names are compared without regard to ASCII case; an empty host is
  // not recorded.
  void Record(std::string_view host, std::size_t line);

  // True when a line before `line` was blocked on `host`. Only earlier lines hold a
  // line back: lines are started in ascending order, so the lines that follow a block
  // are the ones left out, whatever the threads' timing.
  bool HoldsBack(std::string_view host, std::size_t line) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> first_block_;  // lower-cased host -> earliest line
};

}  // namespace harvest
