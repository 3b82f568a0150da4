/*
 * Runs posted jobs on a fixed set of threads, through one bounded first-in, first-out deque under
 * a single mutex. Post() sleeps while the deque is full, workers sleep while it is empty, and each
 * side wakes the other after changing it. Destruction drains the deque before joining.
 */
#include "harvest/stamp_queue.h"

#include <algorithm>
#include <utility>

namespace harvest {

StampQueue::StampQueue(std::size_t threads, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
    workers_.emplace_back([this] { Work(); });
}

StampQueue::~StampQueue() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_job_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void StampQueue::Post(Job job) {
  {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [this] { return jobs_.size() < capacity_; });
    jobs_.push_back(std::move(job));
  }
  has_job_.notify_one();
}

void StampQueue::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      has_job_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a worker: with stopping_ set and two jobs left, both are still
      // taken first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Room appears when a job is taken, not when it ends, so running jobs do not count towards
    // capacity_.
    has_room_.notify_one();
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace harvest
