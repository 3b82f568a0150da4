/*
 * Checks the pool's job order, data lifetime, survival of a throwing job and growth, each on a
 * small pool of its own. Promises and shared futures hold jobs in place and report that they ran.
 * Where nothing signals a change, the test polls for up to two minutes.
 */
#include "harvest/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using std::chrono::milliseconds;

// Each test declares its pool last: the pool's end joins its threads, so it must come
// before the end of what its jobs touch.

TEST(WorkerPool, OneThreadRunsJobsFirstInFirstOut) {
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> all_done;
  // With a single thread no two jobs overlap, so `order` shows the order of the queue itself.
  harvest::WorkerPool pool(1, 1);
  for (int i = 0; i < 20; ++i) {
    pool.PostJob([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      if (i == 19) all_done.set_value();
    });
  }
  all_done.get_future().wait();
  std::vector<int> want(20);
  for (int i = 0; i < 20; ++i) want[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(order, want);
}

TEST(WorkerPool, HoldsTheDataUntilTheJobHasEnded) {
  auto data = std::make_shared<int>(7);
  std::weak_ptr<int> watch = data;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> alive_in_job;
  harvest::WorkerPool pool(2, 2);
  pool.PostJob(
      [&, released] {
        released.wait();
        alive_in_job.set_value(!watch.expired());
      },
      std::move(data));
  release.set_value();
  EXPECT_TRUE(alive_in_job.get_future().get());
  // The job sets its promise before it returns, and the pool drops the data only afterwards, so
  // the test can get here first and has to poll.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_TRUE(watch.expired()) << "released once the job has ended";
}

TEST(WorkerPool, ThrowingJobIsDroppedAndTheThreadGoesOn) {
  auto data = std::make_shared<int>(1);
  std::weak_ptr<int> watch = data;
  std::promise<void> next_ran;
  harvest::WorkerPool pool(1, 1);
  pool.PostJob([] { throw std::runtime_error("job failed"); }, std::move(data));
  pool.PostJob([&] { next_ran.set_value(); });
  EXPECT_EQ(next_ran.get_future().wait_for(std::chrono::minutes(2)),
            std::future_status::ready);
  // Needs no polling: the only thread clears the first job's entry before it takes the second job,
  // which set `next_ran`.
  EXPECT_TRUE(watch.expired());
}

TEST(WorkerPool, GrowsWhenBusyUpToItsLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  harvest::WorkerPool pool(2, 5);
  EXPECT_EQ(pool.ThreadCount(), 2u);
  for (int i = 0; i < 8; ++i) {
    pool.PostJob([&, released] {
      ++started;
      released.wait();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (started < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(started, 5) << "five threads busy, three jobs wait";
  EXPECT_EQ(pool.ThreadCount(), 5u);
  // Must come before the pool's destructor, which waits for the threads to end. The three queued
  // jobs then run too, and pass at once because `released` stays ready.
  release.set_value();
}
