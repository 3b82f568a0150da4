#include "harvest/product_queue.h"

#include <algorithm>
#include <unordered_map>

namespace harvest {

ProductQueue::ProductQueue(const std::vector<std::string>& hosts, std::size_t share)
    : share_(std::max<std::size_t>(1, share)) {
  std::unordered_map<std::string, std::size_t> index;
  host_of_.reserve(hosts.size());
  for (std::size_t place = 0; place < hosts.size(); ++place) {
    const auto [found, added] = index.emplace(hosts[place], hosts_.size());
    if (added) hosts_.emplace_back();
    hosts_[found->second].waiting.push_back(place);
    host_of_.push_back(found->second);
  }
  for (std::size_t host = 0; host < hosts_.size(); ++host) File(host);
}

void ProductQueue::File(std::size_t host) {
  const Host& filed = hosts_[host];
  if (filed.waiting.empty()) return;
  (filed.in_hand < share_ ? under_share_ : at_share_)
      .emplace(filed.waiting.front(), host);
}

std::size_t ProductQueue::Next() {
  const std::lock_guard lock(mutex_);
  std::set<std::pair<std::size_t, std::size_t>>& from =
      under_share_.empty() ? at_share_ : under_share_;
  if (from.empty()) return host_of_.size();
  const auto [place, host] = *from.begin();
  from.erase(from.begin());
  hosts_[host].waiting.pop_front();
  ++hosts_[host].in_hand;
  File(host);
  return place;
}

void ProductQueue::Done(std::size_t place) {
  const std::lock_guard lock(mutex_);
  if (place >= host_of_.size()) return;
  const std::size_t host = host_of_[place];
  Host& done = hosts_[host];
  if (done.in_hand == 0) return;
  if (!done.waiting.empty()) {
    under_share_.erase({done.waiting.front(), host});
    at_share_.erase({done.waiting.front(), host});
  }
  --done.in_hand;
  File(host);
}

}  // namespace harvest
