// base/processor_count.h: how many logical processors the system reports.
#pragma once

namespace base {

// The number of logical processors, at least 1. Read once per process; any thread.
unsigned ProcessorCount();

}  // namespace base
