#include "harvest/stamp_queue.h"

#include <algorithm>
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

void StampQueue::Post(Job job, std::uint64_t owner) {
  {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] {
      if (jobs_.size() >= capacity_) return false;
      const auto queued = queued_.find(owner);
      return owner == 0 || queued == queued_.end() || queued->second < owner_places_;
    });
    jobs_.push_back({std::move(job), owner});
    if (owner != 0) ++queued_[owner];
  }
  has_job_.notify_all();
}

std::deque<StampQueue::Queued>::iterator StampQueue::NextJob() {
  return std::find_if(jobs_.begin(), jobs_.end(), [this](const Queued& queued) {
    const auto running = running_.find(queued.owner);
    return queued.owner == 0 || running == running_.end() ||
           running->second < owner_threads_;
  });
}

void StampQueue::Work() {
  for (;;) {
    Queued queued;
    {
      std::unique_lock lock(mutex_);
      auto next = jobs_.end();
      // A job past its owner's share waits for one of the owner's running jobs, whose
      // end wakes the workers; the queue ends once nothing is left to run.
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
      }
    }
    has_room_.notify_all();
    try {
      queued.job();
    } catch (...) {
    }
    if (queued.owner != 0) {
      {
        const std::lock_guard lock(mutex_);
        CountDown(running_, queued.owner);
      }
      has_job_.notify_all();
    }
  }
}

}  // namespace harvest
