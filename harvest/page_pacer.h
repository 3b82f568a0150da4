// harvest/page_pacer.h: spaces a run's requests for product pages, host by host, so
// that the marketplace does not answer them with its robot check. Pictures and
// description pages are never paced. One pacer serves the whole run: the spacing holds
// across all its items and worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace harvest {

// The marketplace's own hosts: aliexpress.com, aliexpress.us and aliexpress.ru and
// every host under them (www., m., de., ...); compared without regard to ASCII case.
bool IsMarketplaceHost(std::string_view host);

// The host of `url` (scheme://[user@]host[:port]/...), lower case, without its port;
// empty when `url` names none.
std::string HostOfUrl(std::string_view url);
// The same with its port when `url` names one: "host:port".
std::string HostAndPortOfUrl(std::string_view url);

// The spacing of product pages for `host`. `wait_given` is the run's --wait: without it
// marketplace hosts get kDefaultPageWait and other hosts (the demo store, a loopback
// server) none; with it every host gets that spacing, 0 switching pacing off.
inline constexpr std::chrono::milliseconds kDefaultPageWait{3'000};
std::chrono::milliseconds PageWaitFor(
    std::string_view host, std::optional<std::chrono::milliseconds> wait_given);

// What the progress line shows: how many product pages are held back now, and the
// host and wait of the page whose arrival or release changed that number.
struct PaceState {
  std::size_t held_back = 0;
  std::string host;
  std::chrono::milliseconds wait{0};
};

class PagePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // `on_change`, when given, is called each time the number of held-back pages
  // changes, under the pacer's lock: calls come one at a time and in order, on the
  // waiting threads; it must be quick and must not call the pacer. `stop`, when given,
  // is the run's stop flag: once it is true the pacer acts as if Stop had been called,
  // within kStopPoll; it must outlive the pacer.
  explicit PagePacer(std::optional<std::chrono::milliseconds> wait_given,
                     std::function<void(const PaceState&)> on_change = {},
                     const std::atomic<bool>* stop = nullptr);

  static constexpr std::chrono::milliseconds kStopPoll{50};

  // Blocks until a product page of `url` may be requested, and returns the moment it
  // was let go: at least the host's wait after the host's previous page was let go.
  // Pages of one host are let go in the order they asked. nullopt once Stop has been
  // called, at once or as soon as it is, without waiting out the wait. Any thread.
  std::optional<Clock::time_point> AwaitTurn(std::string_view url);

  // Releases every waiting caller with nullopt, and every later one. Any thread.
  void Stop();

 private:
  struct HostTurns {
    std::optional<Clock::time_point> last;  // when its last page was let go
    unsigned long long next_ticket = 0;     // for the next caller to ask
    unsigned long long serving = 0;         // the ticket that goes next
  };

  void Report(const std::string& host, std::chrono::milliseconds wait);
  bool Stopped() const;

  const std::optional<std::chrono::milliseconds> wait_given_;
  const std::function<void(const PaceState&)> on_change_;
  const std::atomic<bool>* const stop_flag_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, HostTurns> hosts_;
  std::size_t held_back_ = 0;
  bool stopped_ = false;
};

}  // namespace harvest
