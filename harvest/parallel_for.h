// harvest/parallel_for.h: a loop whose indexes are worked by several pool threads.
#pragma once

#include <cstddef>
#include <functional>

#include "harvest/worker_pool.h"

namespace harvest {

// Calls `body` once for every index from `first` to `last` (both included, none when
// last < first), handing the indexes out in ascending order through one atomic
// counter to min(workers, count) loop jobs, and returns when every index is done. The
// calling thread is one of the loop jobs, so a loop always advances even when every
// pool thread is busy waiting for loops of its own. A loop job whose body throws stops
// (its index counts as done); the caller's share goes on. `workers` is normally
// base::ProcessorCount().
void ParallelFor(WorkerPool& pool, std::ptrdiff_t first, std::ptrdiff_t last,
                 const std::function<void(std::ptrdiff_t)>& body, std::size_t workers);

}  // namespace harvest
