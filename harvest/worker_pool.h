// harvest/worker_pool.h: the process-wide pool of worker threads that runs every run's
// job and the products of its parallel loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace harvest {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  // Starts `initial_threads` threads and grows to at most `max_threads`.
  WorkerPool(std::size_t initial_threads, std::size_t max_threads);
  // Lets the threads finish what is queued, then joins them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool: 2 threads at first, at most 2 × DefaultJobs() + 1 (a run's
  // products and those fetching their pages ahead, harvest/run.cc). Made on first
  // use and never torn down; the process ends around it.
  static WorkerPool& Instance();

  // Queues `job` behind every job already queued; a further thread starts when none is
  // idle and the pool is below its limit. The pool holds `data` until the job has
  // ended. Whatever the job throws is dropped. Any thread.
  void PostJob(Job job, std::shared_ptr<void> data = nullptr);

  std::size_t ThreadCount() const;

 private:
  struct Entry {
    Job job;
    std::shared_ptr<void> data;
  };
  void StartThreadLocked();
  void Work(bool permanent);

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_ended_;
  std::deque<Entry> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace harvest
