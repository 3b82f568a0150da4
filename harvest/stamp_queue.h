// harvest/stamp_queue.h: the processor work of a run's pictures (decoding, drawing the
// caption, encoding) on one thread per processor, fed by every product of the run at
// once, so that a product's pictures are stamped on all cores while its and other
// products' transfers wait on the network. The queue is bounded: a product that finds
// it full waits before it hands in more, so memory follows the queue's size, not the
// number of pictures in flight. Each product holds at most half the workers and half
// the queue's places, so that one product of slow pictures never keeps the others'
// waiting behind it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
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

  // Queues `job` of `owner` (any number the same for all of one product's jobs; 0 for
  // jobs of no product, which no share bounds), waiting while `capacity` jobs wait or
  // the owner's jobs fill half of the places (at least one). Jobs run in the order
  // posted, except that a job whose owner runs on half the workers (at least one)
  // already lets later jobs of other owners pass. Whatever a job throws is dropped, so
  // a job reports its own outcome. Any thread but the queue's workers (a worker waiting
  // for room in its own queue could wait for ever).
  void Post(Job job, std::uint64_t owner = 0);

 private:
  struct Queued {
    Job job;
    std::uint64_t owner;
  };
  // A thread in Post that waits for room, each on its own condition, so that a job
  // taken wakes the one poster it makes room for, not every poster.
  struct RoomWaiter {
    std::uint64_t owner = 0;
    std::condition_variable woken;
    bool called = false;  // set, and the waiter taken off room_waiters_, when woken
  };
  void Work();
  // The first job whose owner is within its share of the workers; with mutex_ held.
  std::deque<Queued>::iterator NextJob();
  // Whether a job of `owner` may be queued now; with mutex_ held.
  bool HasRoom(std::uint64_t owner) const;
  // Wakes the first waiting poster that now has room; with mutex_ held.
  void WakeOnePoster();

  const std::size_t capacity_;
  const std::size_t owner_threads_;
  const std::size_t owner_places_;
  std::mutex mutex_;
  std::condition_variable has_job_;
  std::deque<RoomWaiter*> room_waiters_;  // in the order they came; each on its stack
  std::deque<Queued> jobs_;
  std::unordered_map<std::uint64_t, std::size_t> running_;  // by owner, 0 absent
  std::unordered_map<std::uint64_t, std::size_t> queued_;   // by owner, 0 absent
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace harvest
