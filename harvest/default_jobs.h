// harvest/default_jobs.h: how many products a run harvests at once unless it is told.
#pragma once

#include <cstddef>

namespace harvest {

// Below this many products in flight a machine of few processors leaves a link's round
// trips unhidden: each product has only its own connections' downloads in flight.
inline constexpr std::size_t kMinDefaultJobs = 8;

// One per processor, at least kMinDefaultJobs. The stamping keeps to one thread per
// processor whatever this is, so that memory follows the processors, not the products.
// Any thread.
std::size_t DefaultJobs();

}  // namespace harvest
