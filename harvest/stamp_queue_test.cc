#include "harvest/stamp_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/fixtures/overlap_gate.h"

namespace harvest {
namespace {

using namespace std::chrono_literals;

TEST(StampQueue, PostWaitsWhileTheQueueIsFull) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  std::promise<void> first_running;
  {
    StampQueue queue(1, 1);
    queue.Post([&] {
      first_running.set_value();
      released.wait();
      ++ran;
    });
    // Once the first job runs, the only worker is held and the deque is empty, so the next post
    // takes the single slot.
    first_running.get_future().wait();
    queue.Post([&] { ++ran; });  // waits in the queue: it is full now
    std::atomic<bool> third_posted{false};
    std::thread poster([&] {
      queue.Post([&] { ++ran; });
      third_posted = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(third_posted);
    // Ends the first job; the worker then takes the second, which frees the slot the poster waits
    // for.
    release.set_value();
    poster.join();
    EXPECT_TRUE(third_posted);
  }
  // The end ran what was queued.
  EXPECT_EQ(ran, 3);
}

TEST(StampQueue, JobsRunOnEveryWorkerAndAThrowIsDropped) {
  constexpr int kWorkers = 4;
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  // Each job holds its worker until all of them run at once.
  testing_support::OverlapGate all_at_once(kWorkers);
  {
    StampQueue queue(kWorkers, kWorkers);
    queue.Post([] { throw std::runtime_error("a job's fault"); });
    for (int i = 0; i < kWorkers; ++i) {
      queue.Post([&] {
        all_at_once.Pass();
        const std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }
  std::sort(threads.begin(), threads.end());
  EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), kWorkers);
}

// Ten slow pictures of one product once kept five ordinary products' pictures waiting
// behind them on every worker: a product runs on half the workers at most.
TEST(StampQueue, OneOwnerRunsOnHalfTheWorkersAndOthersPassItsQueuedJobs) {
  constexpr std::uint64_t kSlow = 1, kOrdinary = 2;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> slow_running{0}, slow_ran{0};
  std::promise<void> both_running, ordinary_ran;
  {
    StampQueue queue(4, 8);
    for (int i = 0; i < 3; ++i) {
      queue.Post(
          [&] {
            if (++slow_running == 2) both_running.set_value();
            released.wait();
            ++slow_ran;
          },
          kSlow);
    }
    both_running.get_future().wait();
    // Two workers are free, but the third slow job stays queued, and the ordinary job
    // posted after it runs at once.
    queue.Post([&] { ordinary_ran.set_value(); }, kOrdinary);
    ordinary_ran.get_future().wait();
    EXPECT_EQ(slow_running, 2) << "the slow owner's third job waited";
    release.set_value();
  }
  EXPECT_EQ(slow_ran, 3) << "the end ran what was queued";
}

// Each job taken wakes only the poster it makes room for: one waiting for its owner's
// places must not take the wake-up that a poster waiting for the queue's room needed,
// nor the reverse. Posters of many owners, and of none, on a queue of two places, so
// that nearly every post waits; a wake-up lost would leave a poster waiting for ever.
TEST(StampQueue, EveryWaitingPosterGetsItsTurn) {
  constexpr int kPosters = 6, kJobsEach = 300;
  std::atomic<int> ran{0};
  {
    StampQueue queue(2, 2);
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
      posters.emplace_back([&queue, &ran, poster] {
        // Poster 0 posts jobs of no product, which no share bounds.
        const std::uint64_t owner = static_cast<std::uint64_t>(poster);
        for (int job = 0; job < kJobsEach; ++job) queue.Post([&ran] { ++ran; }, owner);
      });
    }
    for (std::thread& poster : posters) poster.join();
  }
  EXPECT_EQ(ran, kPosters * kJobsEach);
}

}  // namespace
}  // namespace harvest
