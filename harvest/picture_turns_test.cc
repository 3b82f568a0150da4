#include "harvest/picture_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harvest {
namespace {

TEST(PictureTurns, TurnsGoInLineOrderAndNoMoreAtOnceThanAllowed) {
  constexpr std::size_t kLines = 12;
  // With one turn the order the holders see is the order of the turns.
  for (const std::size_t allowed : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(std::to_string(allowed) + " turns");
    std::vector<std::size_t> lines;
    for (std::size_t line = 1; line <= kLines; ++line) lines.push_back(line);
    PictureTurns turns(lines, allowed, nullptr);
    std::mutex mutex;
    std::vector<std::size_t> order;
    std::atomic<int> in_hand{0};
    std::atomic<int> most{0};
    std::vector<std::thread> products;
    // The later lines ask first.
    for (std::size_t line = kLines; line >= 1; --line) {
      products.emplace_back([&, line] {
        PictureTurns::Turn turn = turns.Take(line);
        ASSERT_TRUE(turn);
        const int now = ++in_hand;
        int seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
          const std::lock_guard lock(mutex);
          order.push_back(line);
        }
        std::this_thread::yield();
        // Runs before `turn` is destroyed, so in_hand cannot exceed the turns held.
        --in_hand;
      });
    }
    for (std::thread& product : products) product.join();
    EXPECT_LE(most, static_cast<int>(allowed));
    // With 3 turns the holders can reach the mutex in another order than they took their turns, so
    // the order is checked for one turn only.
    if (allowed == 1) {
      std::vector<std::size_t> want;
      for (std::size_t line = 1; line <= kLines; ++line) want.push_back(line);
      EXPECT_EQ(order, want);
    }
  }
}

TEST(PictureTurns, TryTakeSucceedsOnlyWhereTakeWouldNotWait) {
  PictureTurns turns({1, 2}, 1, nullptr);
  EXPECT_FALSE(turns.TryTake(2)) << "line 1 has not taken its turn";
  PictureTurns::Turn first = turns.TryTake(1);
  EXPECT_TRUE(first);
  EXPECT_FALSE(turns.TryTake(2)) << "the only turn is held";
  first = PictureTurns::Turn();
  EXPECT_TRUE(turns.TryTake(2));
  EXPECT_FALSE(turns.TryTake(2)) << "a line takes one turn";
}

TEST(PictureTurns, StopReleasesAWaiterWithoutATurn) {
  std::atomic<bool> stop{false};
  PictureTurns turns({1, 2}, 1, &stop);
  // Line 1 never comes, as when the run was stopped before it began.
  std::future<bool> second =
      std::async(std::launch::async, [&] { return static_cast<bool>(turns.Take(2)); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(2 * PictureTurns::kStopPollMs)),
            std::future_status::timeout);
  stop = true;
  ASSERT_EQ(second.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_FALSE(second.get());
}

// Blank, hint and repeated lines are no products: the turns pass over them, and a line
// that is no product never waits.
TEST(PictureTurns, LinesThatAreNoProductsAreSkipped) {
  PictureTurns turns({2, 5, 6}, 1, nullptr);
  EXPECT_FALSE(turns.TryTake(5)) << "line 2 comes first";
  EXPECT_FALSE(turns.Take(3)) << "line 3 is no product";
  EXPECT_TRUE(turns.TryTake(2));  // given back at once
  std::future<bool> sixth =
      std::async(std::launch::async, [&] { return static_cast<bool>(turns.Take(6)); });
  EXPECT_EQ(sixth.wait_for(std::chrono::milliseconds(2 * PictureTurns::kStopPollMs)),
            std::future_status::timeout)
      << "line 5 has not taken its turn";
  EXPECT_TRUE(turns.Take(5));
  ASSERT_EQ(sixth.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_TRUE(sixth.get());
}

// Lines of one host keep their order; a line of another host waits for none of them.
TEST(PictureTurns, EachHostKeepsItsOwnOrder) {
  PictureTurns turns({1, 2, 3, 4}, 2, nullptr,
                     {"stalled:80", "a:80", "stalled:80", "a:80"});
  EXPECT_FALSE(turns.TryTake(3)) << "line 1 of its host has not taken its turn";
  EXPECT_FALSE(turns.TryTake(4)) << "line 2 of its host has not taken its turn";
  PictureTurns::Turn second = turns.TryTake(2);
  EXPECT_TRUE(second) << "line 1 is of another host";
  PictureTurns::Turn fourth = turns.TryTake(4);
  EXPECT_TRUE(fourth);
  EXPECT_FALSE(turns.TryTake(1)) << "both turns are held";
  fourth = PictureTurns::Turn();
  EXPECT_TRUE(turns.TryTake(1));
}

}  // namespace
}  // namespace harvest
