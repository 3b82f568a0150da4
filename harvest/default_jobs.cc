/*
 * Takes the larger of the processor count and kMinDefaultJobs: 4 processors give 8 jobs, 16 give
 * 16.
 */
#include "harvest/default_jobs.h"

#include <algorithm>

#include "base/processor_count.h"

namespace harvest {

std::size_t DefaultJobs() {
  return std::max<std::size_t>(base::ProcessorCount(), kMinDefaultJobs);
}

}  // namespace harvest
