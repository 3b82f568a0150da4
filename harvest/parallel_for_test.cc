/*
 * Runs ParallelFor on real pools and checks how many loop jobs take part, that no index is left
 * out, and that throwing bodies and loops started from pool jobs do not stall it. Bodies record
 * what they see under a mutex or in atomics, and the records are compared once the loops have
 * ended. Polling for progress stops at a deadline, so too little of it shows as a failed check.
 */
#include "harvest/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct Observed {
  // Guards `taken` and `threads`; the counters are atomic since Observe polls the peak without the
  // lock.
  std::mutex mutex;
  std::vector<std::ptrdiff_t> taken;  // in the order the indexes were handed out
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
};

// Records `index`, then holds it until `together` items run at once (or the deadline
// passes), so that a loop with fewer loop jobs than that shows as a lower peak.
void Observe(Observed& seen, std::ptrdiff_t index, int together,
             std::chrono::steady_clock::time_point deadline) {
  {
    // Released before the wait below; held on, it would keep the other items from arriving and the
    // peak from rising.
    std::lock_guard lock(seen.mutex);
    seen.taken.push_back(index);
    seen.threads.insert(std::this_thread::get_id());
  }
  const int now = ++seen.running;
  int most = seen.most_running;
  // A failed exchange loads the current peak into `most`, so the loop tries again, or stops when
  // another item has already recorded as much.
  while (now > most && !seen.most_running.compare_exchange_weak(most, now)) {
  }
  // Waits on the peak, not on `running`: with 4 wanted, the first four items hold one another
  // until the peak is 4, and later ones pass straight through.
  while (seen.most_running < together && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  --seen.running;
}

}  // namespace

TEST(ParallelFor, LoopJobsAreTheSmallerOfWorkersAndCount) {
  struct Row {
    const char* name;
    std::ptrdiff_t count;
    std::size_t workers;
    int want_jobs;
  };
  const Row kRows[] = {
      {"10 lines on 4 processors", 10, 4, 4},
      {"2 lines on 4 processors", 2, 4, 2},
      {"1 line on 4 processors", 1, 4, 1},
      {"40 lines on 4 processors", 40, 4, 4},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Observed seen;
    harvest::WorkerPool pool(2, 2 * row.workers + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    harvest::ParallelFor(
        pool, 0, row.count - 1,
        [&](std::ptrdiff_t i) { Observe(seen, i, row.want_jobs, deadline); },
        row.workers);
    EXPECT_EQ(seen.most_running, row.want_jobs) << "items at once";
    EXPECT_EQ(seen.threads.size(), static_cast<std::size_t>(row.want_jobs));
    // The order across threads is up to the scheduler, so it is sorted first; a vector keeps a
    // duplicate that a set would hide.
    std::vector<std::ptrdiff_t> sorted = seen.taken;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::ptrdiff_t> every(static_cast<std::size_t>(row.count));
    for (std::ptrdiff_t i = 0; i < row.count; ++i) every[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(sorted, every) << "each index exactly once";
  }
}

TEST(ParallelFor, EachLoopJobTakesIndexesInAscendingOrder) {
  harvest::WorkerPool pool(2, 9);
  std::mutex mutex;
  std::map<std::thread::id, std::vector<std::ptrdiff_t>> per_thread;
  harvest::ParallelFor(
      pool, 5, 204,
      [&](std::ptrdiff_t i) {
        std::lock_guard lock(mutex);
        per_thread[std::this_thread::get_id()].push_back(i);
      },
      4);
  std::set<std::ptrdiff_t> all;
  for (const auto& [thread, taken] : per_thread) {
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    all.insert(taken.begin(), taken.end());
  }
  // 200 distinct numbers with 5 lowest and 204 highest leave no gap: 204 - 5 + 1 = 200.
  EXPECT_EQ(all.size(), 200u);
  EXPECT_EQ(*all.begin(), 5);
  EXPECT_EQ(*all.rbegin(), 204);
}

TEST(ParallelFor, EmptyRangeReturnsAtOnce) {
  harvest::WorkerPool pool(2, 5);
  int calls = 0;
  harvest::ParallelFor(
      pool, 0, -1, [&](std::ptrdiff_t) { ++calls; }, 2);
  EXPECT_EQ(calls, 0);
}

TEST(ParallelFor, ThrowingItemCostsOneLoopJobNotTheRun) {
  harvest::WorkerPool pool(2, 9);
  std::mutex mutex;
  std::set<std::ptrdiff_t> done;
  harvest::ParallelFor(
      pool, 0, 29,
      [&](std::ptrdiff_t i) {
        {
          std::lock_guard lock(mutex);
          done.insert(i);
        }
        // Throws at 3, 10, 17 and 24, after the index was recorded. A posted job stops at its
        // throw, but the caller goes on, so the rest is worked even with all three posted jobs
        // gone.
        if (i % 7 == 3) throw std::runtime_error("item failed");
        std::this_thread::sleep_for(milliseconds(1));
      },
      4);
  EXPECT_EQ(done.size(), 30u) << "every index is still handled once";
}

// Many loops whose callers are themselves pool jobs: more than the pool's thread limit
// of them at once must not lock the pool up with callers waiting for queued loop jobs.
TEST(ParallelFor, MoreWaitingRunsThanPoolThreadsAllFinish) {
  constexpr std::size_t kWorkers = 2;
  harvest::WorkerPool pool(2, 2 * kWorkers + 1);
  // 5 + 4 = 9 runs, each posting one more loop job to the same pool, and 9 * 6 = 54 items in the
  // end.
  constexpr int kRuns = 2 * kWorkers + 1 + 4;
  std::atomic<int> items{0};
  std::atomic<int> finished{0};
  for (int run = 0; run < kRuns; ++run) {
    pool.PostJob([&] {
      harvest::ParallelFor(
          pool, 0, 5,
          [&](std::ptrdiff_t) {
            std::this_thread::sleep_for(milliseconds(2));
            ++items;
          },
          kWorkers);
      ++finished;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (finished < kRuns && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_EQ(finished, kRuns);
  EXPECT_EQ(items, kRuns * 6);
}
