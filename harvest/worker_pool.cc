#include "harvest/worker_pool.h"

#include <chrono>
#include <thread>
#include <utility>

#include "harvest/default_jobs.h"

namespace harvest {
namespace {

// Threads beyond the first ones end after this long without a job.
constexpr auto kIdleLifetime = std::chrono::seconds(30);

}  // namespace

WorkerPool::WorkerPool(std::size_t initial_threads, std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(max_threads, 1)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < initial_threads && threads_ < max_threads_; ++i) {
    ++threads_;
    std::thread([this] { Work(true); }).detach();
  }
}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  all_ended_.wait(lock, [this] { return threads_ == 0; });
}

WorkerPool& WorkerPool::Instance() {
  // Never destroyed: the process ends with runs still going, and their threads must
  // not find the pool gone.
  static WorkerPool* const pool = new WorkerPool(2, 2 * DefaultJobs() + 1);
  return *pool;
}

void WorkerPool::PostJob(Job job, std::shared_ptr<void> data) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Entry{std::move(job), std::move(data)});
  if (idle_ < queue_.size() && threads_ < max_threads_) StartThreadLocked();
  wake_.notify_one();
}

std::size_t WorkerPool::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void WorkerPool::StartThreadLocked() {
  ++threads_;
  std::thread([this] { Work(false); }).detach();
}

void WorkerPool::Work(bool permanent) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const auto has_work = [this] { return stopping_ || !queue_.empty(); };
    const bool woken = permanent ? (wake_.wait(lock, has_work), true)
                                 : wake_.wait_for(lock, kIdleLifetime, has_work);
    --idle_;
    if (queue_.empty() && (stopping_ || !woken)) break;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      entry.job();
    } catch (...) {
      // A job's failure is its own; the thread goes on with the next job.
    }
    // The job's data is released here, after the job, outside the lock.
    entry = Entry{};
    lock.lock();
  }
  --threads_;
  all_ended_.notify_all();
}

}  // namespace harvest
