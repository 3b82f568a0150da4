// harvest/stamp_queue.h: the processor work of a run's pictures (decoding, drawing the
// caption, encoding) on one thread per processor, fed by every product of the run at
// once, so that a product's pictures are stamped on all cores while its and other
// products' transfers wait on the network. The queue is bounded: a product that finds
// it full waits before it hands in more, so memory follows the queue's size, not the
// number of pictures in flight.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace harvest {

class StampQueue {
 public:
  using Job = std::function<void()>;

  // `threads` workers (at least 1); at most `capacity` jobs (at least 1) wait.
  StampQueue(std::size_t threads, std::size_t capacity);
  // Runs every job already posted, then joins the workers.
  ~StampQueue();
  StampQueue(const StampQueue&) = delete;
  StampQueue& operator=(const StampQueue&) = delete;

  // Queues `job`, waiting while `capacity` jobs wait. Jobs run in the order posted.
  // Whatever a job throws is dropped, so a job reports its own outcome. Any thread but
  // the queue's workers (a worker waiting for room in its own queue could wait for
  // ever).
  void Post(Job job);

 private:
  void Work();

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable has_job_;
  std::condition_variable has_room_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace harvest
