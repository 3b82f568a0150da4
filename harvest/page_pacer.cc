/*
 * Spaces product page requests host by host. A caller's URL is cut down to its host, the host
 * gives the wait, and AwaitTurn queues the caller by ticket until the host's previous release is
 * far enough back. The queues, the held-back count and Stop's flag share one mutex and one
 * condition variable, so waiters of different hosts wake together and each rechecks its own turn.
 */
#include "harvest/page_pacer.h"

#include <algorithm>
#include <array>

#include "text/ascii_case.h"

namespace harvest {

// Needs at least one character before the dot: ".aliexpress.com" is just one longer than its
// domain and is refused.
bool IsMarketplaceHost(std::string_view host) {
  const std::string lower = text::AsciiLowered(host);
  static constexpr std::array<std::string_view, 3> kDomains = {
      "aliexpress.com", "aliexpress.us", "aliexpress.ru"};
  for (const std::string_view domain : kDomains) {
    if (lower == domain) return true;
    // A whole label before the domain: "de.aliexpress.com", not "notaliexpress.com".
    if (lower.size() > domain.size() + 1 && lower.ends_with(domain) &&
        lower[lower.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

std::string HostAndPortOfUrl(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  // The path goes before the search for '@', or an '@' in a path would be taken for the end of a
  // user name.
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  return text::AsciiLowered(rest);
}

std::string HostOfUrl(std::string_view url) {
  const std::string host_and_port = HostAndPortOfUrl(url);
  std::string_view rest = host_and_port;
  // An IPv6 address has colons of its own: "[::1]:8080" must give "[::1]", where a cut at the
  // first colon would leave "[".
  if (rest.starts_with('[')) {
    rest = rest.substr(
        0, rest.find(']') == std::string_view::npos ? rest.size() : rest.find(']') + 1);
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  return std::string(rest);
}

std::chrono::milliseconds PageWaitFor(
    std::string_view host, std::optional<std::chrono::milliseconds> wait_given) {
  if (wait_given) return *wait_given;
  return IsMarketplaceHost(host) ? kDefaultPageWait : std::chrono::milliseconds{0};
}

PagePacer::PagePacer(std::optional<std::chrono::milliseconds> wait_given,
                     std::function<void(const PaceState&)> on_change,
                     const std::atomic<bool>* stop)
    : wait_given_(wait_given), on_change_(std::move(on_change)), stop_flag_(stop) {}

bool PagePacer::Stopped() const {
  return stopped_ || (stop_flag_ && stop_flag_->load(std::memory_order_relaxed));
}

void PagePacer::Report(const std::string& host, std::chrono::milliseconds wait) {
  if (on_change_) on_change_(PaceState{held_back_, host, wait});
}

std::optional<PagePacer::Clock::time_point> PagePacer::AwaitTurn(std::string_view url) {
  const std::string host = HostOfUrl(url);
  const std::chrono::milliseconds wait = PageWaitFor(host, wait_given_);
  std::unique_lock lock(mutex_);
  if (Stopped()) return std::nullopt;
  // Returns before a ticket is drawn: a ticket that is never served would block its host's queue.
  if (wait <= std::chrono::milliseconds{0}) return Clock::now();

  // The reference outlives the unlocking in each wait, as a std::map does not move its entries
  // when others are added.
  HostTurns& turns = hosts_[host];
  const unsigned long long ticket = turns.next_ticket++;
  bool held = false;
  // The run's stop flag comes without a notification: with one, waits are cut into
  // pieces short enough to notice it.
  const auto wake_by = [this](Clock::time_point due) {
    return stop_flag_ ? std::min(due, Clock::now() + kStopPoll) : due;
  };
  while (true) {
    if (Stopped()) break;
    const Clock::time_point now = Clock::now();
    if (turns.serving == ticket) {
      // Measured from the moment the previous page was let go, not from when it was
      // booked: a waiter that woke late must not shorten the next one's wait.
      const Clock::time_point due = turns.last ? *turns.last + wait : now;
      if (now >= due) {
        turns.last = now;
        ++turns.serving;
        if (held) {
          --held_back_;
          Report(host, wait);
        }
        // Wakes all, since a single wake-up could go to a waiter of another host or a later
        // ticket.
        changed_.notify_all();
        return now;
      }
      if (!held) {
        held = true;
        ++held_back_;
        Report(host, wait);
      }
      changed_.wait_until(lock, wake_by(due));
    } else {
      if (!held) {
        held = true;
        ++held_back_;
        Report(host, wait);
      }
      if (stop_flag_) {
        changed_.wait_for(lock, kStopPoll);
      } else {
        changed_.wait(lock);
      }
    }
  }
  // A stopped caller leaves the count but not the queue; its unserved ticket holds nobody up, as
  // later callers are stopped too.
  if (held) {
    --held_back_;
    Report(host, wait);
  }
  return std::nullopt;
}

void PagePacer::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace harvest
