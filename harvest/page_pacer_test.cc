/*
 * Checks the pacer from the outside: first the two pure steps from address to host to wait, then
 * the blocking behaviour with real threads and a real clock. The threaded tests rely on waits
 * chosen for their purpose: 300 ms where the spacing itself is measured, and one hour where
 * nothing but a stop can end the wait within a test run. Reports collects what the pacer
 * announces, and serves both as evidence and as the signal that waiters are in place.
 */
#include "harvest/page_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace harvest {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The pacer only reads host names out of addresses and keeps time; the marketplace
// addresses below are never looked up or fetched.
TEST(PageWaitFor, Hosts) {
  struct Row {
    const char* name;
    const char* url;
    std::optional<milliseconds> wait_given;
    milliseconds want;
  };
  const Row kRows[] = {
      {"the marketplace, no --wait",
       "https://www.aliexpress.com/item/1.html",
       {},
       3000ms},
      {"a country host", "https://de.aliexpress.com/item/1.html", {}, 3000ms},
      {"the mobile host, upper case", "HTTPS://M.AliExpress.COM/item/1.html", {}, 3000ms},
      {"the bare domain with a port", "http://aliexpress.com:80/item/1.html", {}, 3000ms},
      {"the US marketplace", "https://www.aliexpress.us/item/1.html", {}, 3000ms},
      {"a user name before the host", "https://u@www.aliexpress.ru/x", {}, 3000ms},
      {"a lookalike name", "https://notaliexpress.com/item/1.html", {}, 0ms},
      {"the domain inside another", "https://aliexpress.com.example.net/x", {}, 0ms},
      {"the picture store", "https://ae01.alicdn.com/kf/a.jpg", {}, 0ms},
      {"a loopback server", "http://127.0.0.1:8080/item/1.html", {}, 0ms},
      {"no host at all", "www.aliexpress.com/item/1.html", {}, 0ms},
      {"--wait 5 on a loopback server", "http://127.0.0.1:8080/p", 5000ms, 5000ms},
      {"--wait 5 on the marketplace", "https://www.aliexpress.com/p", 5000ms, 5000ms},
      {"--wait 0 on the marketplace", "https://www.aliexpress.com/p", 0ms, 0ms},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Goes through HostOfUrl as AwaitTurn does, so an address without "://" yields an empty host,
    // which is no marketplace host and gets no wait.
    EXPECT_EQ(PageWaitFor(HostOfUrl(row.url), row.wait_given), row.want);
  }
}

TEST(HostOfUrl, Cases) {
  EXPECT_EQ(HostOfUrl("https://De.AliExpress.com:443/item/1.html?x#y"),
            "de.aliexpress.com");
  EXPECT_EQ(HostOfUrl("http://a.example?q=1"), "a.example");
  EXPECT_EQ(HostOfUrl("http://user:pw@a.example:81/"), "a.example");
  EXPECT_EQ(HostOfUrl("http://[::1]:8080/"), "[::1]");
  EXPECT_EQ(HostOfUrl("a.example/x"), "");
}

// Records every state the pacer reports.
struct Reports {
  // The pacer already reports one call at a time; the mutex is for a test that reads the states
  // while waiters may still be reporting.
  std::mutex mutex;
  std::vector<PaceState> states;
  std::function<void(const PaceState&)> Observer() {
    // The returned function keeps a pointer to this object, so a Reports must be declared before
    // the pacer that uses it and outlive it.
    return [this](const PaceState& state) {
      const std::lock_guard lock(mutex);
      states.push_back(state);
    };
  }
};

TEST(PagePacer, SpacesOneHostsPagesAcrossThreadsAndLeavesOthersAlone) {
  constexpr milliseconds kWait = 300ms;
  Reports reports;
  PagePacer pacer(kWait, reports.Observer());
  constexpr int kThreads = 4;
  // Sized before the threads start: each writes its own element, so no lock is needed and nothing
  // is reallocated under them.
  std::vector<PagePacer::Clock::time_point> released(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pacer, &released, t] {
      released[t] =
          pacer
              .AwaitTurn("https://www.aliexpress.com/item/" + std::to_string(t) + ".html")
              .value();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The threads reach the pacer in no fixed order, so the moments are sorted and only the gaps
  // between neighbours are checked.
  std::sort(released.begin(), released.end());
  for (int i = 1; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    // No tolerance is needed: AwaitTurn returns the same moment it stores as the host's last page,
    // and lets the next go only at that moment plus the wait.
    EXPECT_GE(released[i] - released[i - 1], kWait);
  }

  // Another host has a spacing of its own: its first page goes at once, however
  // recently the marketplace's last one went.
  const std::size_t reports_before = reports.states.size();
  ASSERT_TRUE(pacer.AwaitTurn("https://de.aliexpress.com/item/9.html"));
  EXPECT_EQ(reports.states.size(), reports_before);

  // Every page held back was reported, and released again.
  ASSERT_FALSE(reports.states.empty());
  EXPECT_EQ(reports.states.back().held_back, 0u);
  EXPECT_EQ(reports.states.back().host, "www.aliexpress.com");
  EXPECT_EQ(reports.states.back().wait, kWait);
  std::size_t most = 0;
  for (const PaceState& state : reports.states) most = std::max(most, state.held_back);
  EXPECT_GE(most, 1u);
  // The host's first ticket finds no earlier page and goes at once, so of four callers at most
  // three can be held back together.
  EXPECT_LE(most, static_cast<std::size_t>(kThreads - 1));
}

TEST(PagePacer, UnpacedHostsAreNeverHeldBack) {
  struct Row {
    const char* name;
    std::optional<milliseconds> wait_given;
    const char* url;
  };
  const Row kRows[] = {
      {"a loopback server without --wait", {}, "http://127.0.0.1:8080/item/1.html"},
      {"the marketplace with --wait 0", 0ms, "https://www.aliexpress.com/item/1.html"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Reports reports;
    PagePacer pacer(row.wait_given, reports.Observer());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pacer.AwaitTurn(row.url));
    EXPECT_TRUE(reports.states.empty());
  }
}

TEST(PagePacer, StopReleasesWaitersWithoutTheirPage) {
  Reports reports;
  PagePacer pacer(1h, reports.Observer());
  // Takes the one turn that is free, so that the three callers below have to wait.
  ASSERT_TRUE(pacer.AwaitTurn("https://www.aliexpress.com/item/1.html"));
  std::vector<std::optional<PagePacer::Clock::time_point>> turns(3);
  std::vector<std::thread> waiters;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    waiters.emplace_back([&pacer, &turns, i] {
      turns[i] = pacer.AwaitTurn("https://www.aliexpress.com/x");
    });
  }
  // Stop only once all three are held back, so that it releases waiters rather than
  // turning away late arrivals.
  while (true) {
    {
      const std::lock_guard lock(reports.mutex);
      if (!reports.states.empty() && reports.states.back().held_back == 3) break;
    }
    std::this_thread::sleep_for(1ms);
  }
  pacer.Stop();
  for (std::thread& waiter : waiters) waiter.join();
  for (const auto& turn : turns) EXPECT_FALSE(turn.has_value());
  EXPECT_EQ(reports.states.back().held_back, 0u);
  // A stop is checked before the wait is looked at, so even a host without spacing is refused.
  EXPECT_FALSE(pacer.AwaitTurn("http://127.0.0.1/"));
}

TEST(PagePacer, TheRunsStopFlagReleasesAWaiter) {
  std::atomic<bool> stop{false};
  PagePacer pacer(1h, {}, &stop);
  ASSERT_TRUE(pacer.AwaitTurn("https://www.aliexpress.com/item/1.html"));
  // Starts with a value, so that the empty result at the end can come only from AwaitTurn.
  std::optional<PagePacer::Clock::time_point> turn = PagePacer::Clock::now();
  std::thread waiter([&] { turn = pacer.AwaitTurn("https://www.aliexpress.com/x"); });
  // Nobody is notified here. The waiter either finds the flag set when it asks or sees it at its
  // next poll, so the test holds whichever thread is first.
  stop = true;
  waiter.join();
  EXPECT_FALSE(turn.has_value());
}

}  // namespace
}  // namespace harvest
