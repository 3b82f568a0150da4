#include "harvest/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace harvest {
namespace {

// Shared by the caller and the loop jobs it posts. A posted loop job may start after
// the loop has ended (it then finds no index left), so it holds the loop by a shared
// pointer and never touches the caller's frame.
struct Loop {
  std::ptrdiff_t last = 0;
  std::atomic<std::ptrdiff_t> next;
  std::atomic<int> live{0};
  std::function<void(std::ptrdiff_t)> body;
  std::mutex mutex;
  std::condition_variable done;
};

// Takes indexes until none is left. False when the body threw.
bool WorkIndexes(Loop& loop) {
  try {
    for (std::ptrdiff_t i = ++loop.next; i <= loop.last; i = ++loop.next) loop.body(i);
  } catch (...) {
    return false;
  }
  return true;
}

void LeaveLoop(Loop& loop) {
  if (--loop.live == 0) {
    std::lock_guard lock(loop.mutex);
    loop.done.notify_all();
  }
}

}  // namespace

void ParallelFor(WorkerPool& pool, std::ptrdiff_t first, std::ptrdiff_t last,
                 const std::function<void(std::ptrdiff_t)>& body, std::size_t workers) {
  if (last < first) return;
  const auto count = static_cast<std::size_t>(last - first) + 1;
  const std::size_t loop_jobs = std::max<std::size_t>(1, std::min(workers, count));

  auto loop = std::make_shared<Loop>();
  loop->last = last;
  loop->next = first - 1;
  loop->body = body;
  // The caller counts as live from the start; a posted job counts only once it runs,
  // so the caller never waits for a job that is still queued behind busy threads.
  loop->live = 1;
  for (std::size_t j = 1; j < loop_jobs; ++j) {
    pool.PostJob([loop] {
      ++loop->live;
      WorkIndexes(*loop);
      LeaveLoop(*loop);
    });
  }
  // The caller is a loop job too; unlike a posted one it goes on after a throw, so
  // that the loop cannot stall while its posted jobs wait in the queue.
  while (!WorkIndexes(*loop)) {
  }
  LeaveLoop(*loop);
  std::unique_lock lock(loop->mutex);
  loop->done.wait(lock, [&] { return loop->live == 0; });
}

}  // namespace harvest
