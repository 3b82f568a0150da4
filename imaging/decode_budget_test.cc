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
  // 95 waits for the 80 to go; the 10 behind it would fit beside the 80 at once but must
  // not pass. Beside the 95 it does not fit, so it is granted only once the 95 is
  // released, after its thread recorded it: the order below is the order of the grants.
  std::thread large([&] {
    DecodeBudget::Reservation held = budget.Reserve(95);
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(95);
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
  EXPECT_EQ(order.front(), 95);
  EXPECT_EQ(budget.Held(), 0u);
}

// Ten huge pictures of one product once held five ordinary products for 80 s: the
// turn went by arrival alone.
TEST(DecodeBudget, TheProductGrantedLeastTakesTheTurn) {
  constexpr std::uint64_t kHostile = 1, kOrdinary = 2;
  DecodeBudget budget(100);
  DecodeBudget::Reservation first_huge = budget.Reserve(100, kHostile);
  std::mutex mutex;
  std::vector<std::uint64_t> order;
  const auto reserve = [&](std::uint64_t bytes, std::uint64_t product) {
    DecodeBudget::Reservation held = budget.Reserve(bytes, product);
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(product);
  };
  std::vector<std::thread> threads;
  threads.emplace_back(reserve, 100, kHostile);
  AwaitWaiting(budget, 1);
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back(reserve, 10, kOrdinary);
    AwaitWaiting(budget, 2 + i);
  }
  first_huge = DecodeBudget::Reservation();
  for (std::thread& thread : threads) thread.join();
  // The second huge one needs the whole budget, so it is granted only once the
  // ordinary ones that went before it recorded their turn and let go.
  EXPECT_EQ(order,
            (std::vector<std::uint64_t>{kOrdinary, kOrdinary, kOrdinary, kHostile}));
  EXPECT_EQ(budget.Held(), 0u);
}

// A product of many large pictures once held every byte while ordinary products on
// another host waited: each product holds at most half, beside its other requests.
TEST(DecodeBudget, NoProductHoldsMoreThanItsShareBesideItsOwn) {
  constexpr std::uint64_t kHostile = 1, kOrdinary = 2;
  DecodeBudget budget(100);
  DecodeBudget::Reservation first = budget.Reserve(40, kHostile);
  std::atomic<bool> second_served{false};
  std::thread second([&] {
    DecodeBudget::Reservation held = budget.Reserve(20, kHostile);
    second_served = true;
  });
  AwaitWaiting(budget, 1);
  EXPECT_EQ(budget.Held(), 40u) << "60 would pass the product's half";
  // Arrived later, fits, and the hostile request waiting before it does not hold it.
  DecodeBudget::Reservation ordinary = budget.Reserve(50, kOrdinary);
  EXPECT_EQ(budget.Held(), 90u);
  EXPECT_FALSE(second_served);
  ordinary = DecodeBudget::Reservation();
  EXPECT_FALSE(second_served) << "room in the budget, none in the product's share";
  first = DecodeBudget::Reservation();
  second.join();
  EXPECT_TRUE(second_served);
  // Alone, a product may hold more than its share: a large picture is not refused.
  EXPECT_EQ(budget.Reserve(90, kHostile).bytes(), 90u);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(DecodeBudget, ARequestIsOvertakenABoundedNumberOfTimes) {
  constexpr std::uint64_t kLarge = 1, kOther = 2, kSmall = 3;
  DecodeBudget budget(100);
  // Held throughout, so the budget never idles and forgets what it granted.
  DecodeBudget::Reservation other = budget.Reserve(10, kOther);
  budget.Reserve(90, kLarge);  // granted and given back: kLarge has had 90
  std::atomic<bool> large_served{false};
  std::thread large([&] {
    DecodeBudget::Reservation held = budget.Reserve(100, kLarge);
    large_served = true;
  });
  AwaitWaiting(budget, 1);
  // kSmall has had less than kLarge all along, yet passes it kMaxOvertakes times only.
  for (int i = 0; i < kMaxOvertakes; ++i) budget.Reserve(1, kSmall);
  std::atomic<bool> small_served{false};
  std::thread small([&] {
    DecodeBudget::Reservation held = budget.Reserve(1, kSmall);
    EXPECT_TRUE(large_served) << "the large one's turn came first";
    small_served = true;
  });
  AwaitWaiting(budget, 2);
  EXPECT_FALSE(large_served);
  other = DecodeBudget::Reservation();
  large.join();
  small.join();
  EXPECT_TRUE(small_served);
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
