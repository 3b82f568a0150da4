#include "imaging/decode_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {
namespace {

// Spins until `budget` has `count` requests waiting; the waiters block for good
// otherwise, so the test would time out rather than pass wrongly.
void AwaitWaiting(const DecodeBudget& budget, std::size_t count) {
  while (budget.Waiting() != count) std::this_thread::yield();
}

TEST(DecodeBudget, RequestWaitsUntilItFits) {
  DecodeBudget budget(100);
  DecodeBudget::Reservation first = budget.Reserve(80);
  EXPECT_EQ(budget.Held(), 80u);
  std::atomic<bool> served{false};
  std::thread second([&] {
    DecodeBudget::Reservation held = budget.Reserve(50);
    served = true;
    EXPECT_EQ(held.bytes(), 50u);
  });
  AwaitWaiting(budget, 1);
  EXPECT_FALSE(served);
  first = DecodeBudget::Reservation();  // released here
  second.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(DecodeBudget, RequestsAreServedInTheOrderTheyArrive) {
  DecodeBudget budget(100);
  DecodeBudget::Reservation first = budget.Reserve(80);
  std::mutex mutex;
  std::vector<int> order;
  // 50 waits for the 80 to go; the 10 behind it would fit at once but must not pass.
  std::thread large([&] {
    DecodeBudget::Reservation held = budget.Reserve(50);
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(50);
  });
  AwaitWaiting(budget, 1);
  std::thread small([&] {
    DecodeBudget::Reservation held = budget.Reserve(10);
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(10);
  });
  AwaitWaiting(budget, 2);
  EXPECT_EQ(budget.Held(), 80u) << "the small request did not overtake";
  first = DecodeBudget::Reservation();
  large.join();
  small.join();
  EXPECT_EQ(order.front(), 50);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(DecodeBudget, RequestBeyondTheCapacityRunsAlone) {
  DecodeBudget budget(100);
  DecodeBudget::Reservation small = budget.Reserve(1);
  std::atomic<bool> served{false};
  std::thread huge([&] {
    DecodeBudget::Reservation held = budget.Reserve(5000);
    EXPECT_EQ(held.bytes(), 100u) << "cut to the capacity";
    EXPECT_EQ(budget.Held(), 100u);
    served = true;
  });
  AwaitWaiting(budget, 1);
  EXPECT_FALSE(served);
  small = DecodeBudget::Reservation();
  huge.join();
  EXPECT_TRUE(served);
}

TEST(DecodeBudget, MovedReservationReleasesOnce) {
  DecodeBudget budget(100);
  {
    DecodeBudget::Reservation a = budget.Reserve(30);
    DecodeBudget::Reservation b = std::move(a);
    DecodeBudget::Reservation c;
    c = std::move(b);
    EXPECT_EQ(budget.Held(), 30u);
    c = budget.Reserve(20);  // gives back the 30
    EXPECT_EQ(budget.Held(), 20u);
  }
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(DecodeBudget, ManyThreadsNeverHoldMoreThanTheCapacity) {
  DecodeBudget budget(100);
  std::atomic<std::uint64_t> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        DecodeBudget::Reservation held = budget.Reserve(10 + 13 * ((t + i) % 7));
        std::uint64_t now = budget.Held(), seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most.load(), 100u);
  EXPECT_EQ(budget.Held(), 0u);
}

}  // namespace
}  // namespace imaging
