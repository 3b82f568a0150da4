#include "harvest/stamp_queue.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace harvest {
namespace {

void CountDown(std::unordered_map<std::uint64_t, std::size_t>& counts,
               std::uint64_t owner) {
  if (const auto found = counts.find(owner);
      found != counts.end() && --found->second == 0)
    counts.erase(found);
}

}  // namespace

StampQueue::StampQueue(std::size_t threads, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)),
      owner_threads_(std::max<std::size_t>(1, threads / 2)),
      owner_places_(std::max<std::size_t>(1, capacity_ / 2)) {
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

bool StampQueue::HasRoom(std::uint64_t owner) const {
  if (jobs_.size() >= capacity_) return false;
  const auto queued = queued_.find(owner);
  return owner == 0 || queued == queued_.end() || queued->second < owner_places_;
}

void StampQueue::WakeOnePoster() {
  const auto waiter =
      std::find_if(room_waiters_.begin(), room_waiters_.end(),
                   [this](const RoomWaiter* waiting) { return HasRoom(waiting->owner); });
  if (waiter == room_waiters_.end()) return;
  // Under the lock: the waiter cannot leave, and end its condition, before this ends.
  (*waiter)->called = true;
  (*waiter)->woken.notify_one();
  room_waiters_.erase(waiter);
}

void StampQueue::Post(Job job, std::uint64_t owner) {
  {
    std::unique_lock lock(mutex_);
    // A poster woken finds the room taken when another came first: it waits again, at
    // the end of the line.
    while (!HasRoom(owner)) {
      RoomWaiter waiter;
      waiter.owner = owner;
      room_waiters_.push_back(&waiter);
      waiter.woken.wait(lock, [&waiter] { return waiter.called; });
    }
    jobs_.push_back({std::move(job), owner});
    if (owner != 0) ++queued_[owner];
  }
  // One job, one worker: a worker woken for a job that is past its owner's share finds
  // that no other could take it either. Waking them all for each job would have every
  // idle worker queue on the mutex only to wait again.
  has_job_.notify_one();
}

std::deque<StampQueue::Queued>::iterator StampQueue::NextJob() {
  return std::find_if(jobs_.begin(), jobs_.end(), [this](const Queued& queued) {
    const auto running = running_.find(queued.owner);
    return queued.owner == 0 || running == running_.end() ||
           running->second < owner_threads_;
  });
}

void StampQueue::Work() {
  std::optional<std::uint64_t> ended;  // the owner of the job this worker just ran
  for (;;) {
    Queued queued;
    {
      std::unique_lock lock(mutex_);
      // The end of a job is counted under the same lock as the next job is taken. It
      // wakes nobody: the job that it lets within its owner's share is this worker's
      // own next, taken here before the worker waits.
      if (ended) CountDown(running_, *ended);
      ended.reset();
      auto next = jobs_.end();
      // A job past its owner's share waits for one of the owner's running jobs to end;
      // the queue ends once nothing is left to run.
      has_job_.wait(lock, [&] {
        next = NextJob();
        return next != jobs_.end() || (stopping_ && jobs_.empty());
      });
      if (next == jobs_.end()) return;
      queued = std::move(*next);
      jobs_.erase(next);
      if (queued.owner != 0) {
        CountDown(queued_, queued.owner);
        ++running_[queued.owner];
        ended = queued.owner;
      }
      // A worker that waited past the end for a job held back to its owner's share
      // ends once the last job is taken.
      if (stopping_ && jobs_.empty()) has_job_.notify_all();
      // Waking every waiting poster for each job taken had them all contend for the
      // lock, and the worker wait for them, before it ran the job: a job's place goes
      // to one poster.
      WakeOnePoster();
    }
    try {
      queued.job();
    } catch (...) {
    }
  }
}

}  // namespace harvest
